#pragma once
// A scratch folder on the real disk for one test, removed afterwards.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path with a trailing "/".
  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

  void Write(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
  std::string Read(std::string_view name) const;
  void MakeFolder(std::string_view name) const;
  void MakeLink(std::string_view name, std::string_view target) const;
  // Every entry name in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// UTF-8 text in the drop files' code page; fails the test when it cannot be.
std::string Gbk(std::string_view utf8);

}  // namespace testing_support
