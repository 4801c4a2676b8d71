#pragma once
// The drop directory and the drop files in it: which files a command visits,
// and how their bytes are read, replaced and appended to. Content is raw
// bytes (GBK on the servers we serve); nothing is converted on the way.
//
// Loading cuts bytes into lines at CR, LF or CR LF; saving writes each line
// followed by CR LF into a temporary file beside the drop file and renames it
// over the old one, so a failure at any point leaves the old bytes in place.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/file_system.h"

namespace droptable {

// A drop file that cannot be read or written. what() is the text shown to the
// user: "Cannot open file "<absolute path>". <system message>",
// "Cannot create file "<absolute path>". <system message>" or "Stream write error".
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResolvedDropDir {
  std::string dropDir;
  bool tookProgramFolder = false;  // the field held no separator
};

// The drop directory for one command. A field text holding "/" or "\" anywhere
// is used trimmed, with "/" added when it names an existing folder without a
// trailing separator; any other text gives the program's folder.
ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder,
                               FileSystem& fs = SystemFileSystem());

// The folder part of a drop directory text, or of any path, up to and
// including its last "/"; empty for a text without one (the current folder).
std::string_view DropFolderOf(std::string_view dropDir);

// Names packed into one buffer: a folder may hold hundreds of thousands.
class NameList {
 public:
  void Add(std::string_view name);
  void SortByBytes();
  std::size_t size() const { return order_.size(); }
  std::string_view operator[](std::size_t i) const;

 private:
  std::string_view NameAt(std::uint32_t index) const;

  std::string bytes_;
  std::vector<std::uint32_t> starts_;  // where each name begins in bytes_, in the order added
  std::vector<std::uint32_t> order_;   // indexes into starts_, in list order
};

// Names (not paths) of the folder's entries that match dropDir + "*.txt", the
// extension in any letter case, directories included, sorted by their bytes.
// A folder that cannot be read gives no names.
NameList ListDropFileNames(std::string_view dropDir, FileSystem& fs = SystemFileSystem());
std::vector<std::string> ListDropFiles(std::string_view dropDir, FileSystem& fs = SystemFileSystem());

// True when something other than a directory exists at path (links followed).
bool FileExists(const std::string& path, FileSystem& fs = SystemFileSystem());
bool IsDirectory(const std::string& path, FileSystem& fs = SystemFileSystem());

// Calls onLine for every line of bytes, without its line break.
template <class OnLine>
void ForEachLine(std::string_view bytes, OnLine&& onLine) {
  std::size_t start = 0;
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    onLine(bytes.substr(start, i - start));
    if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < size) onLine(bytes.substr(start));
}

std::vector<std::string> SplitLines(std::string_view bytes);
// Every line followed by CR LF, the last one too.
std::string JoinLines(const std::vector<std::string>& lines);

std::string LoadBytes(const std::string& path, FileSystem& fs = SystemFileSystem());
std::vector<std::string> LoadLines(const std::string& path, FileSystem& fs = SystemFileSystem());

// Replaces the file's content with bytes. A symbolic link stays a link; its
// target is replaced, keeping its permission bits and, where allowed, its owner.
// A file whose owner may not write it is refused.
void SaveBytes(const std::string& path, std::string_view bytes, FileSystem& fs = SystemFileSystem());
void SaveLines(const std::string& path, const std::vector<std::string>& lines,
               FileSystem& fs = SystemFileSystem());

// Raises the error SaveBytes would raise before writing: a folder, or a file
// its owner may not write.
void CheckSavable(const std::string& path, FileSystem& fs = SystemFileSystem());

// Appends text and CR LF to an existing file, first ending its last line with
// CR LF when it has no break. Never creates a file. A write that fails is
// undone, so the file keeps its old bytes.
void AppendLine(const std::string& path, std::string_view text, FileSystem& fs = SystemFileSystem());

// Raises the error AppendLine would raise before writing: a missing file, a
// directory, or a file its owner may not write.
void CheckAppendable(const std::string& path, FileSystem& fs = SystemFileSystem());

// Flushes the file system that holds the drop directory to disk.
void SyncDropDir(std::string_view dropDir, FileSystem& fs = SystemFileSystem());

// The absolute, lexically normal form of a path, as error texts show it.
std::string AbsolutePath(const std::string& path, FileSystem& fs = SystemFileSystem());

// Saving writes "." + file name + "." + six random characters + this suffix
// first; the name never ends in ".txt", so no command ever visits it.
inline constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace droptable
