#pragma once
// Which drop files a command works on: every drop file of the directory, or
// the files of the monsters on the list. Each target is a path, the name the
// summary shows, or the reason it is passed over.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/drop_directory.h"
#include "droptable/file_system.h"
#include "droptable/inputs.h"
#include "droptable/summary.h"

namespace droprate::droptable {

// How many files whose names end in ".txt" stand in the folder's
// subfolders, at any depth: no command edits them. Links are not followed,
// the journal's folder is not counted, and a subfolder that cannot be
// listed counts for nothing.
std::size_t CountTxtInSubfolders(const DropDirectory& directory, FileSystem& fs);

class Targets {
 public:
  static Targets EveryDropFile(const DropDirectory& directory, FileSystem& fs);
  // A listed monster's file is its name + ".txt"; failing that, its name with
  // ".txt" in another letter case (the first in byte order).
  static Targets ListedMonsters(const DropDirectory& directory,
                                const std::vector<MonsterName>& monsters, FileSystem& fs);

  std::size_t size() const { return fileNames_.size(); }
  bool listed() const { return listed_; }
  std::string_view ShownName(std::size_t i) const { return listed_ ? shown_[i] : fileNames_[i]; }
  // Empty for a target that is passed over.
  std::string_view FileName(std::size_t i) const { return fileNames_[i]; }
  std::optional<SkipReason> Skip(std::size_t i) const {
    return skips_.empty() ? std::nullopt : skips_[i];
  }
  // The drop directory could not be listed: the targets are not known, and
  // no command may run on them.
  const std::optional<FileError>& ListingError() const { return listingError_; }

 private:
  NameList shown_;  // only for listed monsters; otherwise the file names
  NameList fileNames_;
  std::vector<std::optional<SkipReason>> skips_;  // empty when nothing is passed over
  bool listed_ = false;
  std::optional<FileError> listingError_;
};

}  // namespace droprate::droptable
