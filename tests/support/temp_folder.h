#pragma once
// A scratch folder on the real disk for one test, removed afterwards. Names
// and paths are bytes as the library sees them: UTF-8 on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace droprate::testing_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path with a trailing separator.
  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

  // Writes a file with the permission bits mode; without the owner's write
  // bit (0200) it is read-only (on Windows, by its attribute).
  void Write(std::string_view name, std::string_view bytes, int mode = 0644) const;
  std::string Read(std::string_view name) const;
  void MakeFolder(std::string_view name) const;
  void MakeLink(std::string_view name, std::string_view target) const;
  // A second name (a hard link) of the file existing, both within the folder.
  void MakeHardLink(std::string_view name, std::string_view existing) const;
  // Whether two names within the folder name one file.
  bool SameFile(std::string_view a, std::string_view b) const;
  // A named pipe (POSIX only).
  void MakePipe(std::string_view name) const;
  // Every entry name in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// UTF-8 text in the drop files' code page; fails the test when it cannot be.
std::string Gbk(std::string_view utf8);

// A file name as a folder of this platform holds it: the GBK bytes a Linux
// server copied from Windows has, or Unicode (UTF-8 here) on Windows.
std::string LocalName(std::string_view utf8);

// Whether the tests run on Windows, where some things a POSIX system has
// (links, pipes, permission bits, names in any bytes) are not there.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace droprate::testing_support

// Skips a test that needs what only a POSIX system has, saying what.
#define SKIP_ON_WINDOWS(why)                                        \
  do {                                                              \
    if (testing_support::kWindows) GTEST_SKIP() << "needs " << why; \
  } while (false)
