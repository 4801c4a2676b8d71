/*
 * Builds the list of drop files for a command, either from one folder listing or by looking up
 * each listed monster. For the lookup, ListedFileFinder tries the exact file name first and falls
 * back on a folder listing that it makes once and keeps. Targets holds the shown names, file names
 * and skip reasons in lists that share one index, so a monster without a file still takes a place.
 * A listing failure is carried along in the result, not returned apart. The count of .txt files in
 * subfolders is a separate walk that leaves Targets alone.
 */
#include "droptable/targets.h"

#include <algorithm>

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

// Finds the drop files of listed monsters, listing the folder only when a
// name is not found with ".txt" exactly.
class ListedFileFinder {
 public:
  ListedFileFinder(const DropDirectory& directory, FileSystem& fs)
      : directory_(directory), fs_(fs) {}

  std::optional<std::string> Find(std::string_view spelling) {
    std::string exact(spelling);
    exact.append(".txt");
    if (IsFileOrLinkToOne(fs_, directory_.PathOf(exact))) return exact;
    if (!listed_) {
      std::optional<SystemError> error;
      folderNames_ = directory_.ListDropFileNames(fs_, &error);
      // The search still goes through whatever names were gathered; the error is kept for the
      // caller to judge.
      if (error) listingError = ListingFailure(directory_, *error);
      // Set after a failure too, so a long monster list does not repeat a listing that failed.
      listed_ = true;
    }
    for (std::size_t i = 0; i < folderNames_.size(); ++i) {
      const std::string_view name = folderNames_[i];
      // The last four bytes are not compared, since the listing is relied on for names that end in
      // ".txt": "Deer" finds "Deer.TXT", 8 bytes long and with the same first 4. As the names are
      // sorted, the first hit is the first in byte order.
      if (name.size() == exact.size() && name.substr(0, spelling.size()) == spelling &&
          IsFileOrLinkToOne(fs_, directory_.PathOf(name)))
        return std::string(name);
    }
    return std::nullopt;
  }

  // The folder could not be listed: a name it holds may have been missed.
  std::optional<FileError> listingError;

 private:
  const DropDirectory& directory_;
  FileSystem& fs_;
  NameList folderNames_;  // sorted by bytes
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
