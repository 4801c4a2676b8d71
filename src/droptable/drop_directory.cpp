/*
 * Opens a drop folder as an absolute path ending in the separator, and lists its ".txt" entries as
 * names packed into one buffer. Names are added while the folder is read and sorted once at the
 * end, which moves only their indexes, not their bytes.
 */
#include "droptable/drop_directory.h"

#include <algorithm>

namespace droprate::droptable {

void NameList::Add(std::string_view name) {
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  order_.push_back(static_cast<std::uint32_t>(order_.size()));
  bytes_.append(name);
}

// A name ends where the next one added begins, the last at the buffer's end: "ab" then "c" gives
// starts 0 and 2. A later Add may move the buffer, so views must not be kept across it.
std::string_view NameList::NameAt(std::uint32_t index) const {
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
  return std::string_view(bytes_).substr(starts_[index], end - starts_[index]);
}

std::string_view NameList::operator[](std::size_t i) const { return NameAt(order_[i]); }

void NameList::SortByBytes() {
  std::sort(order_.begin(), order_.end(),
            [this](std::uint32_t a, std::uint32_t b) { return NameAt(a) < NameAt(b); });
}

bool EndsWithTxt(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  // Setting bit 0x20 turns "T" (0x54) into "t" (0x74) and leaves "t" as it is.
  return ending[0] == '.' && (ending[1] | 0x20) == 't' && (ending[2] | 0x20) == 'x' &&
         (ending[3] | 0x20) == 't';
}

std::optional<DropDirectory> DropDirectory::Open(std::string_view path, FileSystem& fs) {
  if (path.empty()) return std::nullopt;
  std::string absolute = fs.AbsolutePath(path);
  EntryInfo info;
  if (fs.Inspect(absolute, info, /*followLinks=*/true) || info.kind != EntryKind::Directory)
    return std::nullopt;
  // A root such as "/" already ends in the separator and must not get a second.
  if (!fs.IsSeparator(absolute.back())) absolute.push_back(fs.Separator());
  return DropDirectory(std::move(absolute));
}

bool DropDirectory::Holds(std::string_view absolutePath) const {
  // The final separator in path_ keeps "/drops2/a.txt" out of "/drops/"; the size test keeps out
  // the folder itself.
  return absolutePath.size() > path_.size() && absolutePath.substr(0, path_.size()) == path_;
}

NameList DropDirectory::ListDropFileNames(FileSystem& fs, std::optional<SystemError>* error) const {
  NameList names;
  auto failed = fs.ListFolder(path_, [&](std::string_view name, EntryKind) {
    if (EndsWithTxt(name)) names.Add(name);
  });
  if (error) *error = failed;
  if (failed) return {};
  names.SortByBytes();
  return names;
}

}  // namespace droprate::droptable
