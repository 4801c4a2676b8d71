#include "droptable/targets.h"

#include <algorithm>

#include "droptable/codepage.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

// A failed inspection counts as no file, so Find then goes on to the folder listing.
bool IsFileOrLinkToOne(FileSystem& fs, const std::string& path) {
  EntryInfo info;
  return !fs.Inspect(path, info, /*followLinks=*/true) && info.kind != EntryKind::Missing &&
         info.kind != EntryKind::Directory;
}

FileError ListingFailure(const DropDirectory& directory, const SystemError& error) {
  return FileErrorOf(FileErrorKind::Open, directory.path(), error);
}

// Finds the drop files of listed monsters by the names the folder lists
// them under, listing the folder only when a name is not found with ".txt"
// exactly, or where names ignore case (a file found as "boss.txt" is
// "Boss.txt" in what is shown and kept).
class ListedFileFinder {
 public:
  ListedFileFinder(const DropDirectory& directory, FileSystem& fs)
      : directory_(directory), fs_(fs) {}

  std::optional<std::string> Find(std::string_view spelling) {
    std::string exact(spelling);
    exact.append(".txt");
    const bool ignoreCase = fs_.NamesIgnoreCase();
    const bool found = IsFileOrLinkToOne(fs_, directory_.PathOf(exact));
    if (found && !ignoreCase) return exact;
    const NameList& names = FolderNames();
    if (!found && folderError_) listingError = ListingFailure(directory_, *folderError_);
    // The first name in byte order that is the monster's but for letter case:
    // of ".txt" only, or where names ignore case, of all of it.
    const FileEncoding encoding = IsValidUtf8(spelling) ? FileEncoding::Utf8 : FileEncoding::Gbk;
    std::optional<std::string> other;
    for (std::size_t i = 0; i < names.size() && (found || !other); ++i) {
      const std::string_view name = names[i];
      if (name.size() != exact.size()) continue;
      if (found && name == exact) return exact;
      const std::string_view base = name.substr(0, spelling.size());
      if (!other && (ignoreCase ? SameNameFolded(base, spelling, encoding) : base == spelling) &&
          (found || IsFileOrLinkToOne(fs_, directory_.PathOf(name))))
        other = name;
    }
    // Found where the system folds more than the ASCII letters: as typed.
    if (found && !other) return exact;
    return other;
  }

  // The folder could not be listed: a name it holds may have been missed.
  std::optional<FileError> listingError;

 private:
  const NameList& FolderNames() {
    if (!listed_) folderNames_ = directory_.ListDropFileNames(fs_, &folderError_);
    listed_ = true;
    return folderNames_;
  }

  const DropDirectory& directory_;
  FileSystem& fs_;
  NameList folderNames_;  // sorted by bytes
  std::optional<SystemError> folderError_;
  bool listed_ = false;
};

}  // namespace

namespace {

// Deeper than this, a folder tree is no server's: counting stops there.
constexpr int kDeepestSubfolder = 64;

void CountTxtBelow(FileSystem& fs, const std::string& folder, int depth, std::size_t& count) {
  // Subfolders are gathered here and entered after the listing ends, so no listing runs inside
  // another.
  std::vector<std::string> subfolders;
  const auto error = fs.ListFolder(folder, [&](std::string_view name, EntryKind kind) {
    // Depth 0 is the drop folder itself: its own .txt files are not counted, and the journal's
    // folder is passed over only there.
    if (kind == EntryKind::Directory && (depth > 0 || name != kJournalFolderName))
      subfolders.emplace_back(name);
    else if (depth > 0 && kind == EntryKind::File && EndsWithTxt(name))
      ++count;
  });
  // Files at depth 64 are still counted, but the folders below them are not entered.
  if (error || depth >= kDeepestSubfolder) return;
  for (const std::string& name : subfolders)
    CountTxtBelow(fs, folder + name + fs.Separator(), depth + 1, count);
}

}  // namespace

std::size_t CountTxtInSubfolders(const DropDirectory& directory, FileSystem& fs) {
  std::size_t count = 0;
  CountTxtBelow(fs, directory.path(), 0, count);
  return count;
}

Targets Targets::EveryDropFile(const DropDirectory& directory, FileSystem& fs) {
  Targets targets;
  std::optional<SystemError> error;
  targets.fileNames_ = directory.ListDropFileNames(fs, &error);
  if (error) targets.listingError_ = ListingFailure(directory, *error);
  return targets;
}

Targets Targets::ListedMonsters(const DropDirectory& directory,
                                const std::vector<MonsterName>& monsters, FileSystem& fs) {
  Targets targets;
  targets.listed_ = true;
  ListedFileFinder finder(directory, fs);
  for (const MonsterName& monster : monsters) {
    targets.shown_.Add(monster.shown);
    bool anySafe = false, anyReserved = false;
    std::optional<std::string> found;
    for (const std::string& spelling : monster.spellings) {
      if (!fs.IsPlainName(spelling)) {
        // Not a path, not "." or "..": a name the system keeps for itself.
        anyReserved = anyReserved || (spelling != "." && spelling != ".." &&
                                      spelling.find(':') == std::string::npos &&
                                      std::none_of(spelling.begin(), spelling.end(), [&](char c) {
                                        return fs.IsSeparator(c) || c == '\0';
                                      }));
        continue;
      }
      anySafe = true;
      if ((found = finder.Find(spelling))) break;
    }
    // The empty name keeps fileNames_ in step with shown_.
    targets.fileNames_.Add(found ? *found : std::string());
    if (!found) {
      // The list grows only at a skip: if the third monster is the first without a file, it goes
      // from 0 to 3 places, the first two empty and the last set below.
      targets.skips_.resize(targets.shown_.size());
      // One spelling that could be looked up is enough for NoDropFile, whatever was wrong with the
      // others.
      targets.skips_.back() = anySafe       ? SkipReason::NoDropFile
                              : anyReserved ? SkipReason::ReservedName
                                            : SkipReason::UnsafeName;
    }
  }
  // Covers the monsters found after the last skip; Skip indexes this list for each target once it
  // is not empty.
  if (!targets.skips_.empty()) targets.skips_.resize(targets.shown_.size());
  // Stays empty when each lookup succeeded by exact name, because the folder was then never
  // listed.
  targets.listingError_ = finder.listingError;
  return targets;
}

}  // namespace droprate::droptable
