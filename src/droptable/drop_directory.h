#pragma once
// The drop directory: an existing folder whose "*.txt" entries are the drop
// files, one per monster. Its path is absolute and ends in the separator, so
// a drop file's path is the folder's path followed by the file's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/file_system.h"

namespace droprate::droptable {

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

// The folder inside a drop directory where its journal is kept.
inline constexpr std::string_view kJournalFolderName = ".droprate";

class DropDirectory {
 public:
  // The folder at path (links followed), or nothing when no folder is there.
  static std::optional<DropDirectory> Open(std::string_view path, FileSystem& fs);

  // Absolute, lexically normal, ending in the separator.
  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view fileName) const { return path_ + std::string(fileName); }
  // Whether an absolute, lexically normal path lies inside the folder.
  bool Holds(std::string_view absolutePath) const;

  // Names (not paths) of the entries whose names end in ".txt" in any letter
  // case, directories included, sorted by their bytes. A folder that cannot
  // be read gives no names, and the error when asked for.
  NameList ListDropFileNames(FileSystem& fs, std::optional<SystemError>* error = nullptr) const;

 private:
  explicit DropDirectory(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Whether a name ends in ".txt", the extension in any letter case.
bool EndsWithTxt(std::string_view name);

}  // namespace droprate::droptable
