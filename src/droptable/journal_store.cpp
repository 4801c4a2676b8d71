#include "droptable/journal_store.h"

#include <algorithm>

#include "droptable/journal.h"

namespace droprate::droptable {

std::string JournalStore::EntryPath(std::uint64_t number) const {
  return folder_ + EntryFolderName(number) + fs_->Separator();
}

std::optional<FileError> JournalStore::EntryNumbers(std::vector<std::uint64_t>& numbers) const {
  numbers.clear();
  const auto error = fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    std::uint64_t number = 0;
    if (ParseEntryFolderName(name, number)) numbers.push_back(number);
  });
  if (error) return FileErrorOf(FileErrorKind::Open, folder_, *error);
  std::sort(numbers.begin(), numbers.end());
  return std::nullopt;
}

namespace {

// A manifest names each file a command may change, and the inputs as typed:
// no command of ours writes one larger than this.
constexpr std::uint64_t kLargestManifest = std::uint64_t{256} << 20;

}  // namespace

std::optional<FileError> JournalStore::ReadEntry(std::uint64_t number,
                                                 std::optional<StoredCommand>& read) const {
  read.reset();
  StoredCommand entry;
  entry.number = number;
  entry.facts.number = number;
  entry.path = EntryPath(number);
  // A manifest is put in place whole, in one step, and the commit record
  // after it: one that is there but cannot be understood did not come from a
  // command of ours that was cut short. One that cannot be read is an error
  // like any other: nothing is guessed from it.
  const auto damaged = [&] {
    return FileError{FileErrorKind::Open, entry.path, 0, {}, FileErrorCause::JournalDamaged};
  };
  // Whether a record is there; a check that fails is an error, never "not
  // there". A record larger than its entry can need is damage, found before
  // it is read: no record is ever read that could not have been written.
  const auto present = [&](std::string_view name, bool& there,
                           std::uint64_t largest) -> std::optional<FileError> {
    EntryInfo info;
    const std::string path = entry.path + std::string(name);
    if (auto error = fs_->Inspect(path, info))
      return FileErrorOf(FileErrorKind::Open, path, *error);
    if (info.kind != EntryKind::Missing && info.kind != EntryKind::File) return damaged();
    there = info.kind == EntryKind::File;
    if (there && info.size > largest) return damaged();
    return std::nullopt;
  };
  std::string text;
  bool there = false;
  if (auto error = present(kManifestRecord, there, kLargestManifest)) return error;
  if (!there) return std::nullopt;
  if (auto error = fs_->ReadFile(entry.path + std::string(kManifestRecord), text)) return error;
  if (!ParseManifest(text, entry, *fs_)) return damaged();
  // A line a file and the counts; an undo record a line a file and, for an
  // append, what it appended, escaped.
  constexpr std::uint64_t kRecordLines = 4096, kLineBytes = 256;
  const std::uint64_t files = entry.files.size();
  if (auto error = present(kCommittedRecord, there, kRecordLines + files * kLineBytes))
    return error;
  if (there) {
    if (auto error = fs_->ReadFile(entry.path + std::string(kCommittedRecord), text)) return error;
    if (!ParseCommitted(text, entry)) return damaged();
    entry.committed = true;
  }
  std::uint64_t undoing = kRecordLines + files * kLineBytes;
  for (const auto& [n, file] : entry.files)
    if (file.append && file.size > file.oldSize) undoing += 4 * (file.size - file.oldSize);
  if (auto error = present(kUndoingRecord, there, undoing)) return error;
  if (there) {
    if (auto error = fs_->ReadFile(entry.path + std::string(kUndoingRecord), text)) return error;
    if (!ParseUndoing(text, entry) || !entry.committed) return damaged();
    entry.undoing = true;
  }
  read = std::move(entry);
  return std::nullopt;
}

std::optional<FileError> JournalStore::CreateEntry(StoredCommand& entry) {
  // Above every entry, and every set-aside one too: a name the journal has
  // just deleted may not be free yet (on Windows, while any program still
  // has the folder open).
  std::uint64_t highest = 0;
  const auto listed = fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    std::uint64_t number = 0;
    if (ParseEntryFolderName(name, number) || ParseSetAsideName(name, number))
      highest = std::max(highest, number);
  });
  if (listed) return FileErrorOf(FileErrorKind::Open, folder_, *listed);
  // A folder that cannot be made under a free number may be one still on
  // its way out: the next numbers are tried, a few.
  constexpr int kTries = 4;
  std::optional<FileError> failed;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    entry.number = highest + static_cast<std::uint64_t>(attempt);
    entry.path = EntryPath(entry.number);
    // A number longer than an entry's name holds would never be read back:
    // its command could not be undone, nor put right after a kill. Only a
    // journal someone made by hand gets there.
    if (std::uint64_t readBack = 0;
        !ParseEntryFolderName(EntryFolderName(entry.number), readBack) || readBack != entry.number)
      return FileError{FileErrorKind::Create, folder_, 0, {}, FileErrorCause::JournalDamaged};
    const std::string folder = entry.path.substr(0, entry.path.size() - 1);
    const auto error = fs_->MakeFolder(folder, {.hidden = false, .mustBeNew = true});
    if (!error) return std::nullopt;
    if (!failed)
      failed = FileErrorOf(FileErrorKind::Create, entry.path, *error, FileErrorCause::Journal);
  }
  return failed;
}

std::string JournalStore::TrashPath(std::uint64_t number) const {
  // A name of its own each time: a folder set aside earlier may still be on
  // its way out when an entry of the same number is dropped.
  return folder_ + SetAsideName(number, NewMark());
}

std::optional<SystemError> JournalStore::SetAside(std::uint64_t number, std::string& name) {
  const std::string path = EntryPath(number);
  const std::string trash = TrashPath(number);
  name = trash.substr(folder_.size());
  return fs_->Move(path.substr(0, path.size() - 1), trash);
}

std::optional<SystemError> JournalStore::Drop(std::uint64_t number) {
  SetAsideFolders trash{folder_, {std::string()}};
  if (auto error = SetAside(number, trash.names[0])) return error;
  DeleteSetAside(*fs_, trash);
  return std::nullopt;
}

std::optional<SystemError> JournalStore::CheckCanDrop(std::uint64_t number) {
  const std::string trash = TrashPath(number);
  if (auto error = fs_->MakeFolder(trash, {})) return error;
  return fs_->RemoveFolder(trash);
}

std::vector<std::string> JournalStore::SetAsideNames() const {
  std::vector<std::string> names;
  // Unlisted, they are deleted by a later command instead.
  (void)fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    if (IsSetAsideName(name)) names.emplace_back(name);
  });
  return names;
}

void DeleteSetAside(FileSystem& fs, const SetAsideFolders& folders) {
  // The names may come from another process's command line: only folders
  // set aside in a journal's folder are touched, never what a link leads to.
  std::string_view journal = folders.journalFolder;
  while (!journal.empty() && fs.IsSeparator(journal.back())) journal.remove_suffix(1);
  const std::string journalFolder = std::string(journal) + fs.Separator();
  if (!journal.ends_with(kJournalFolderName)) return;
  journal.remove_suffix(kJournalFolderName.size());
  if (!journal.empty() && !fs.IsSeparator(journal.back())) return;
  // The journal's folder and each set-aside folder are entered from the
  // drop folder without following a link: one swapped for a link while
  // this runs fails every call through it.
  std::unique_ptr<HeldFolder> held;
  if (journal.empty() || fs.HoldFolder(std::string(journal), held)) return;
  for (const std::string& name : folders.names) {
    if (!IsSetAsideName(name)) continue;
    const std::string folder = journalFolder + name;
    EntryInfo info;
    if (fs.Inspect(folder, info, /*followLinks=*/false) || info.kind != EntryKind::Directory)
      continue;
    // Whoever holds a folder's lock is deleting it; one that cannot be
    // locked is left for a later command.
    const std::string lockPath = folder + fs.Separator() + std::string(kLockFileName);
    // A lock that is no plain file is not ours: nothing here is touched.
    if (fs.Inspect(lockPath, info, /*followLinks=*/false) ||
        (info.kind != EntryKind::Missing && info.kind != EntryKind::File))
      continue;
    std::unique_ptr<HeldLock> lock;
    if (fs.TryLock(lockPath, lock) || !lock) continue;
    std::vector<std::string> names;
    // Whatever cannot be deleted now stays set aside, for a later command.
    (void)fs.ListFolder(folder, [&](std::string_view entry, EntryKind) {
      if (entry != kLockFileName) names.emplace_back(entry);
    });
    for (const std::string& entry : names) (void)fs.RemoveFile(folder + fs.Separator() + entry);
    lock.reset();
    (void)fs.RemoveFile(lockPath);
    (void)fs.RemoveFolder(folder);
  }
}

}  // namespace droprate::droptable
