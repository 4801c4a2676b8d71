#include "droptable/journal.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <thread>

#include "droptable/called_tables.h"
#include "droptable/drop_files.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/journal_format.h"
#include "droptable/journal_store.h"
#include "droptable/temporary_names.h"

namespace droprate::droptable {

namespace {

// A table's path under QuestDiary as the journal's records name it: its
// names joined by "/".
std::string TableRecordName(std::string_view underTables, const FileSystem& fs) {
  std::string name(underTables);
  std::replace_if(
      name.begin(), name.end(), [&](char c) { return fs.IsSeparator(c); }, '/');
  return name;
}

// A planned file as the plan found it, or as the command last left it.
struct Stamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
};

// Each file the edit may write, by its number in the manifest: found by its
// path, with the state it was found in, for the check right before each
// write. Kept small, as a folder may hold hundreds of thousands: the names
// are the manifest's own (views of entry.files, which outlives this).
class PlannedFiles {
 public:
  PlannedFiles() = default;
  PlannedFiles(const PlannedFiles&) = delete;
  PlannedFiles& operator=(const PlannedFiles&) = delete;

  // Every file of files, each with its stamp (in the order of files),
  // under the drop folder or, a table, under tablesFolder; names are found
  // as fs forms paths.
  void Take(const std::map<std::size_t, StoredCommand::File>& files, std::vector<Stamp> stamps,
            std::string dropFolder, std::string tablesFolder, const FileSystem& fs) {
    stamps_ = std::move(stamps);
    dropFolder_ = std::move(dropFolder);
    tablesFolder_ = std::move(tablesFolder);
    fs_ = &fs;
    for (const auto& [n, file] : files) (file.table ? tables_ : drops_).emplace_back(file.name, n);
    std::sort(drops_.begin(), drops_.end());
    std::sort(tables_.begin(), tables_.end());
  }

  // The number of the file path names, if it is planned.
  std::optional<std::size_t> Find(std::string_view path) const {
    if (fs_ && path.starts_with(dropFolder_)) {
      const std::string_view name = path.substr(dropFolder_.size());
      if (std::none_of(name.begin(), name.end(), [&](char c) { return fs_->IsSeparator(c); }))
        return In(drops_, name);
    }
    if (fs_ && !tablesFolder_.empty() && path.starts_with(tablesFolder_))
      return In(tables_, TableRecordName(path.substr(tablesFolder_.size()), *fs_));
    return std::nullopt;
  }
  Stamp& StampOf(std::size_t n) { return stamps_[n]; }

 private:
  using Names = std::vector<std::pair<std::string_view, std::size_t>>;
  static std::optional<std::size_t> In(const Names& names, std::string_view name) {
    const auto found = std::lower_bound(names.begin(), names.end(), name,
                                        [](const std::pair<std::string_view, std::size_t>& a,
                                           std::string_view b) { return a.first < b; });
    if (found == names.end() || found->first != name) return std::nullopt;
    return found->second;
  }

  std::vector<Stamp> stamps_;
  std::string dropFolder_, tablesFolder_;
  const FileSystem* fs_ = nullptr;
  Names drops_, tables_;
};

// What the edit wrote, by the file's number: the hash of a file's new
// bytes, or what was appended to it (the few different lines an add
// appends, each held once).
class WrittenFiles {
 public:
  explicit WrittenFiles(std::size_t files)
      : hashes_(files), appended_(files, kNone), wrote_(files, false) {}

  bool Wrote(std::size_t n) const { return wrote_[n]; }
  std::size_t count() const { return count_; }
  std::uint64_t HashOf(std::size_t n) const { return hashes_[n]; }
  std::string_view AppendedTo(std::size_t n) const {
    return appended_[n] == kNone ? std::string_view() : std::string_view(pool_[appended_[n]]);
  }

  // A file about to be written: noted before the write, so that nothing
  // that can fail comes between a write and its note.
  void Note(std::size_t n) {
    if (!wrote_[n]) ++count_;
    wrote_[n] = true;
  }
  void Forget(std::size_t n) {
    if (Wrote(n)) --count_;
    wrote_[n] = false;
  }
  void NoteHash(std::size_t n, std::uint64_t hash) { hashes_[n] = hash; }
  // Where bytes will be appended to file n: what it will then hold
  // appended, made ready now, so that noting it after the write (Appended)
  // cannot fail.
  std::uint32_t MakeRoom(std::size_t n, std::string_view bytes) {
    Note(n);
    std::string whole(AppendedTo(n));
    whole.append(bytes);
    const auto [found, isNew] =
        pooled_.try_emplace(whole, static_cast<std::uint32_t>(pool_.size()));
    if (isNew) {
      try {
        pool_.push_back(std::move(whole));
      } catch (...) {
        pooled_.erase(found);
        throw;
      }
    }
    return found->second;
  }
  void Appended(std::size_t n, std::uint32_t room) noexcept { appended_[n] = room; }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> appended_;
  std::vector<bool> wrote_;
  std::size_t count_ = 0;
  std::vector<std::string> pool_;
  std::map<std::string, std::uint32_t, std::less<>> pooled_;
};

// Writes through to the disk, but only to the files the journal planned for,
// and notes what each write left. A planned file with other names (hard
// links) is written in place, so that it stays one file under all of them.
class RecordingFileSystem final : public ForwardingFileSystem {
 public:
  RecordingFileSystem(FileSystem& disk, PlannedFiles& planned, std::set<std::size_t> inPlace,
                      std::size_t files)
      : ForwardingFileSystem(disk),
        planned_(planned),
        inPlace_(std::move(inPlace)),
        written_(files) {}

  const WrittenFiles& written() const { return written_; }

  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    const auto n = planned_.Find(path);
    if (!n) return Unplanned(FileErrorKind::Create, path);
    Stamp& stamp = planned_.StampOf(*n);
    if (auto error = CheckAsPlanned(FileErrorKind::Create, path, stamp)) return error;
    // Noted before the write: a file written is a file the roll back puts back.
    const bool isNew = !written_.Wrote(*n);
    written_.Note(*n);
    written_.NoteHash(*n, ContentHashOf(bytes));
    const bool inPlace = inPlace_.count(*n) > 0;
    if (auto error =
            inPlace ? disk().OverwriteFile(path, bytes) : disk().ReplaceFile(path, bytes)) {
      // A failed replace left the file as it was, and so did a write in
      // place that could not open it; one that failed writing may have left
      // part of the new bytes, for the roll back to put right.
      if (isNew && (!inPlace || error->kind == FileErrorKind::Open)) written_.Forget(*n);
      return error;
    }
    return Restamp(FileErrorKind::Create, path, stamp);
  }
  std::optional<FileError> OverwriteFile(const std::string& path, std::string_view bytes) override {
    return ReplaceFile(path, bytes);
  }
  std::optional<FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                              const AppendChooser& choose) override {
    const auto n = planned_.Find(path);
    if (!n) return Unplanned(FileErrorKind::Open, path);
    Stamp& stamp = planned_.StampOf(*n);
    if (auto error = CheckAsPlanned(FileErrorKind::Open, path, stamp)) return error;
    // Noted once the bytes are chosen, before they are written.
    std::optional<std::uint32_t> room;
    const auto noting = [&](std::string_view content, bool whole, bool& wantWhole,
                            std::string& bytes) -> std::optional<FileError> {
      if (auto error = choose(content, whole, wantWhole, bytes)) return error;
      if (bytes.empty() || (wantWhole && !whole)) return std::nullopt;  // not written
      room = written_.MakeRoom(*n, bytes);
      return std::nullopt;
    };
    if (auto error = disk().AppendAfterLooking(path, limit, noting)) return error;
    if (!room) return std::nullopt;
    written_.Appended(*n, *room);
    return Restamp(FileErrorKind::Open, path, stamp);
  }
  // The edit's appends look first (AppendAfterLooking); one that does not
  // is not what the journal planned for.
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view, std::string_view,
                                        Appended&) override {
    return Unplanned(FileErrorKind::Open, path);
  }

 private:
  // Right before a write: the file is still the one the plan found, as it
  // found it (or as this command left it), and no link. Another program's
  // save since would otherwise be edited, and its undo would throw it away.
  std::optional<FileError> CheckAsPlanned(FileErrorKind kind, const std::string& path,
                                          const Stamp& stamp) {
    EntryInfo info;
    if (auto error = disk().Inspect(path, info)) return FileErrorOf(kind, path, *error);
    FileIdentity identity;
    if (info.kind == EntryKind::File) {
      if (auto error = disk().IdentifyInspected(path, info, identity))
        return FileErrorOf(kind, path, *error);
    }
    if (info.kind != EntryKind::File || !(identity == stamp.identity) || info.size != stamp.size ||
        info.modifiedNs != stamp.modifiedNs)
      return FileError{kind, path, 0, {}, FileErrorCause::ChangedMeanwhile};
    return std::nullopt;
  }
  // After a write: what the file is now, for the next write to it.
  std::optional<FileError> Restamp(FileErrorKind kind, const std::string& path, Stamp& stamp) {
    EntryInfo info;
    if (auto error = disk().Inspect(path, info)) return FileErrorOf(kind, path, *error);
    if (auto error = disk().IdentifyInspected(path, info, stamp.identity))
      return FileErrorOf(kind, path, *error);
    stamp.size = info.size;
    stamp.modifiedNs = info.modifiedNs;
    return std::nullopt;
  }

  // Nothing is written that the journal could not take back.
  FileError Unplanned(FileErrorKind kind, const std::string& path) const {
    const SystemError denied = ErrorFor(Condition::AccessDenied);
    return {kind, path, denied.code, denied.message, FileErrorCause::System, denied.reason};
  }

  PlannedFiles& planned_;
  const std::set<std::size_t> inPlace_;
  WrittenFiles written_;
};

// The journal's folder, ending in the separator.
std::string JournalFolderOf(const DropDirectory& directory, const FileSystem& fs) {
  return directory.PathOf(kJournalFolderName) + fs.Separator();
}

// A journal entry that is not as this session read it under its lock: only
// a hand from outside could have changed it, and nothing is guessed.
FileError ChangedSince(const std::string& entryPath) {
  return {FileErrorKind::Open, entryPath, 0, {}, FileErrorCause::JournalDamaged};
}

std::size_t EntriesOf(const OperationSummary& summary) {
  return summary.entriesChanged + summary.entriesAdded + summary.entriesRemoved +
         summary.tableEntriesChanged;
}

// The lock of the shared tables' folder, which other drop folders, and the
// server's own scripts, may reach too.
constexpr std::string_view kTablesLockName = ".droprate-lock";
// Beside it while a command has the tables changed and not yet committed or
// taken back: the drop folder that did it. A command of another folder
// leaves the tables alone until that folder's next command put them right;
// its roll back would otherwise put old bytes over the newer ones.
constexpr std::string_view kTablesPendingName = ".droprate-pending";

}  // namespace

namespace {

// Why the journal's folder cannot be used as it stands, found by looking
// only: something else in its place, or a folder this user cannot change.
std::optional<FileError> JournalFolderProblem(const DropDirectory& directory, FileSystem& fs) {
  const std::string folder = directory.PathOf(kJournalFolderName);
  EntryInfo info;
  if (auto error = fs.Inspect(folder, info))
    return FileErrorOf(FileErrorKind::Open, folder, *error);
  if (info.kind == EntryKind::Missing) {
    if (auto error = fs.CheckWritable(directory.path()))
      return FileErrorOf(FileErrorKind::Create, folder, *error, FileErrorCause::Journal);
    return std::nullopt;
  }
  if (info.kind != EntryKind::Directory) {
    const SystemError exists = fs.ErrorFor(Condition::AlreadyExists);
    return FileError{FileErrorKind::Create,           folder,       exists.code, exists.message,
                     FileErrorCause::JournalInTheWay, exists.reason};
  }
  // The lock is a plain file of the journal's own: a link there (shipped in
  // a pack) would have the lock made or taken elsewhere.
  const std::string lock = folder + fs.Separator() + std::string(kLockFileName);
  if (auto error = fs.Inspect(lock, info)) return FileErrorOf(FileErrorKind::Open, lock, *error);
  if (info.kind != EntryKind::Missing && info.kind != EntryKind::File)
    return FileError{FileErrorKind::Open, lock, 0, {}, FileErrorCause::JournalDamaged};
  return std::nullopt;
}

// Marks the temporary files of the saves made while it lives.
class MarkedTemporaries {
 public:
  MarkedTemporaries(FileSystem& fs, std::string_view mark) : fs_(fs) { fs_.MarkTemporaries(mark); }
  ~MarkedTemporaries() { fs_.MarkTemporaries({}); }
  MarkedTemporaries(const MarkedTemporaries&) = delete;
  MarkedTemporaries& operator=(const MarkedTemporaries&) = delete;

 private:
  FileSystem& fs_;
};

// Appends again what an undo cut off a file: all of it, or what a put-back
// cut short did not write. A file the undo had not cut yet is left as it is,
// and so is one that holds anything else after its old size: it changed
// since, and the next undo leaves it alone as it leaves any file changed since.
std::optional<FileError> PutBackCutOff(FileSystem& fs, const std::string& path,
                                       const StoredCommand::File& file) {
  EntryInfo info;
  if (auto error = fs.Inspect(path, info)) return FileErrorOf(FileErrorKind::Open, path, *error);
  const std::string& cutOff = file.cutOff;
  if (info.kind != EntryKind::File || info.size < file.oldSize ||
      info.size - file.oldSize > cutOff.size())
    return std::nullopt;
  std::string there;
  if (info.size > file.oldSize)
    if (auto error = fs.ReadFileFrom(path, file.oldSize, there)) return error;
  if (there.size() != info.size - file.oldSize || cutOff.compare(0, there.size(), there) != 0)
    return std::nullopt;
  if (there.size() == cutOff.size()) return std::nullopt;
  Appended appended;
  return fs.AppendToFile(path, std::string_view(cutOff).substr(there.size()), {}, appended);
}

// The first of the things a roll back could not do, which it names: the
// file or folder it waits for.
class FirstFailure {
 public:
  void Note(std::optional<FileError> error) {
    if (error) ++count_;
    if (error && !first_) {
      first_ = std::move(error);
      first_->cause = FileErrorCause::NotTakenBack;
    }
  }
  void Note(FileErrorKind kind, const std::string& path, const std::optional<SystemError>& error) {
    if (error) Note(FileErrorOf(kind, path, *error));
  }
  bool any() const { return first_.has_value(); }
  // How many things failed so far.
  std::size_t count() const { return count_; }
  std::optional<FileError> Take() { return std::move(first_); }

 private:
  std::optional<FileError> first_;
  std::size_t count_ = 0;
};

}  // namespace

JournalSession::JournalSession(FileSystem& fs, DropDirectory directory,
                               std::unique_ptr<HeldFolder> held, std::unique_ptr<HeldLock> lock)
    : fs_(&fs),
      directory_(std::move(directory)),
      store_(std::make_unique<JournalStore>(fs, JournalFolderOf(directory_, fs))),
      held_(std::move(held)),
      lock_(std::move(lock)) {}
JournalSession::JournalSession(JournalSession&&) noexcept = default;
JournalSession& JournalSession::operator=(JournalSession&&) noexcept = default;
JournalSession::~JournalSession() = default;

std::variant<JournalSession, JournalRefusal> JournalSession::Open(const DropDirectory& directory,
                                                                  FileSystem& fs,
                                                                  std::chrono::milliseconds wait,
                                                                  const ProgressReport& progress) {
  const std::string folder = JournalFolderOf(directory, fs);
  // From here on, the journal and every drop file are reached from the
  // folder as it is now, never through a link put on the way.
  std::unique_ptr<HeldFolder> held;
  if (auto error = fs.HoldFolder(directory.path(), held))
    return JournalRefusal{false, FileErrorOf(FileErrorKind::Open, directory.path(), *error)};
  if (auto error = JournalFolderProblem(directory, fs)) return JournalRefusal{false, error};
  if (auto error = fs.MakeFolder(folder.substr(0, folder.size() - 1), {.hidden = true}))
    return JournalRefusal{
        false, FileErrorOf(FileErrorKind::Create, folder, *error, FileErrorCause::Journal)};

  std::unique_ptr<HeldLock> lock;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string lockPath = folder + std::string(kLockFileName);
  for (;;) {
    if (auto error = fs.TryLock(lockPath, lock))
      return JournalRefusal{
          false, FileErrorOf(FileErrorKind::Create, lockPath, *error, FileErrorCause::Journal)};
    if (lock) break;
    if (std::chrono::steady_clock::now() >= deadline) return JournalRefusal{true, std::nullopt};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  JournalSession session(fs, directory, std::move(held), std::move(lock));
  session.wait_ = wait;
  if (auto error = session.Recover(progress)) return JournalRefusal{false, std::move(error)};
  return session;
}

std::optional<FileError> JournalSession::Flush() {
  if (auto error = fs_->FlushFileSystem(directory_.path()))
    return FileErrorOf(FileErrorKind::Write, directory_.path(), *error);
  if (tablesLock_) {
    if (auto error = fs_->FlushFileSystem(tablesFolder_))
      return FileErrorOf(FileErrorKind::Write, tablesFolder_, *error);
  }
  return std::nullopt;
}

std::optional<FileError> JournalSession::TakeTables(bool& found) {
  found = true;
  if (tablesLock_) return std::nullopt;
  std::optional<QuestDiary> questDiary;
  if (auto error = FindQuestDiary(directory_, *fs_, questDiary)) return error;
  if (!questDiary) {
    found = false;
    return std::nullopt;
  }
  std::unique_ptr<HeldFolder> held;
  if (auto error = fs_->HoldFolder(questDiary->path, held))
    return FileErrorOf(FileErrorKind::Open, questDiary->path, *error);
  const std::string lockPath = questDiary->path + std::string(kTablesLockName);
  std::unique_ptr<HeldLock> lock;
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  for (;;) {
    if (auto error = fs_->TryLock(lockPath, lock))
      return FileErrorOf(FileErrorKind::Create, lockPath, *error, FileErrorCause::Journal);
    if (lock) break;
    if (std::chrono::steady_clock::now() >= deadline)
      return FileError{FileErrorKind::Open, lockPath, 0, {}, FileErrorCause::TablesBusy};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string own;
  if (auto error = RealFolderPath(*fs_, directory_.path(), own)) return error;
  const std::string pending = questDiary->path + std::string(kTablesPendingName);
  EntryInfo info;
  if (auto error = fs_->Inspect(pending, info))
    return FileErrorOf(FileErrorKind::Open, pending, *error);
  if (info.kind != EntryKind::Missing) {
    std::string other;
    if (info.kind != EntryKind::File || info.size > 64 * 1024)
      return FileError{FileErrorKind::Open, pending, 0, {}, FileErrorCause::JournalDamaged};
    if (auto error = fs_->ReadFile(pending, other)) return error;
    if (other != own)
      return FileError{FileErrorKind::Open, other, 0, {}, FileErrorCause::TablesPending};
  }
  tablesFolder_ = questDiary->path;
  tablesShown_ = questDiary->shown;
  tablesOwner_ = std::move(own);
  tablesHeld_ = std::move(held);
  tablesLock_ = std::move(lock);
  return std::nullopt;
}

std::optional<FileError> JournalSession::MarkTablesPending(bool pending) {
  const std::string path = tablesFolder_ + std::string(kTablesPendingName);
  if (pending) return fs_->ReplaceFile(path, tablesOwner_);
  if (auto error = fs_->RemoveFile(path)) return FileErrorOf(FileErrorKind::Create, path, *error);
  return std::nullopt;
}

std::optional<FileError> JournalSession::TakeTablesFor(const StoredCommand& entry) {
  if (std::none_of(entry.files.begin(), entry.files.end(),
                   [](const auto& file) { return file.second.table; }))
    return std::nullopt;
  bool found = true;
  if (auto error = TakeTables(found)) return error;
  if (!found)
    return FileError{FileErrorKind::Open, entry.path, 0, {}, FileErrorCause::TablesFolderGone};
  return std::nullopt;
}

namespace {

// A table's record path (names joined by "/") below folder, with the
// system's separators.
std::string Below(const std::string& folder, const std::string& name, char separator) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '/', separator);
  return folder + path;
}

}  // namespace

std::string JournalSession::PathOf(bool table, const std::string& name) const {
  return table ? Below(tablesFolder_, name, fs_->Separator()) : directory_.PathOf(name);
}

std::string JournalSession::ShownNameOf(bool table, const std::string& name) const {
  return table ? Below(tablesShown_, name, fs_->Separator()) : name;
}

std::optional<FileError> JournalSession::CheckStillHeld(bool& held) const {
  held = true;
  if (!lock_) return std::nullopt;
  if (auto error = lock_->CheckInPlace(held)) {
    held = true;  // not known to be gone: the error stops the command instead
    return FileErrorOf(FileErrorKind::Open, store_->folder() + std::string(kLockFileName), *error);
  }
  return std::nullopt;
}

std::optional<SystemError> JournalSession::KeepOldVersion(bool inPlace, const std::string& path,
                                                          const std::string& kept) {
  return inPlace ? fs_->CopyVersion(path, kept) : fs_->KeepVersion(path, kept);
}

std::optional<FileError> JournalSession::PutBackInPlace(const std::string& path,
                                                        const std::string& version,
                                                        const std::string& copy) {
  EntryInfo info;
  if (auto error = fs_->Inspect(path, info)) return FileErrorOf(FileErrorKind::Open, path, *error);
  // Gone meanwhile, or something else in its place: its bytes come back
  // under its name, from a copy of the version, which stays for a repeat.
  if (info.kind != EntryKind::File) {
    (void)fs_->RemoveFile(copy);  // a leftover of a repeat; the copy's error says more
    if (auto error = fs_->CopyVersion(version, copy))
      return FileErrorOf(FileErrorKind::Create, copy, *error);
    if (auto error = fs_->Move(copy, path)) return FileErrorOf(FileErrorKind::Create, path, *error);
    return std::nullopt;
  }
  std::string bytes, now;
  if (auto error = fs_->ReadFile(version, bytes)) return error;
  if (auto error = fs_->ReadFile(path, now)) return error;
  if (now == bytes) return std::nullopt;  // never changed, or put back already
  return fs_->OverwriteFile(path, bytes);
}

// Every file gets the bytes it had before the command. Safe to repeat: a kill
// part-way leaves it for the next session to finish. Whatever cannot be
// looked at is not guessed at: the roll back is then not whole.
std::optional<FileError> JournalSession::RollBack(const StoredCommand& entry,
                                                  const std::function<void()>& fileDone,
                                                  std::optional<std::size_t>* notPutBack) {
  FirstFailure failed;
  // Without its commit record the entry can never be undone, nor mistaken
  // for a command that finished.
  if (entry.committed) {
    const std::string record = entry.path + std::string(kCommittedRecord);
    failed.Note(FileErrorKind::Create, record, fs_->RemoveFile(record));
    if (failed.any()) return failed.Take();
  }
  const auto putBack = [&](std::size_t n, const StoredCommand::File& file) {
    const std::string path = PathOf(file.table, file.name);
    if (file.append) {
      EntryInfo info;
      if (auto error = fs_->Inspect(path, info))
        return failed.Note(FileErrorKind::Open, path, error);
      if (info.kind != EntryKind::File || info.size <= file.oldSize) return;
      return failed.Note(fs_->CutFile(path, file.oldSize));
    }
    const std::string keptPath = entry.path + KeptName(n);
    EntryInfo kept;
    if (auto error = fs_->Inspect(keptPath, kept))
      return failed.Note(FileErrorKind::Open, keptPath, error);
    if (kept.kind == EntryKind::Missing) return;  // put back already
    if (file.inPlace)
      return failed.Note(PutBackInPlace(path, keptPath, entry.path + RestoreName(n)));
    // A file that is still its kept version was never changed: left alone.
    FileIdentity keptFile, nowFile;
    if (auto error = fs_->Identify(keptPath, keptFile))
      return failed.Note(FileErrorKind::Open, keptPath, error);
    const auto now = fs_->Identify(path, nowFile);
    if (!now && nowFile == keptFile) return;
    if (now && now->reason != ErrorReason::NotFound)
      return failed.Note(FileErrorKind::Open, path, now);
    failed.Note(FileErrorKind::Create, path, fs_->Move(keptPath, path));
  };
  std::size_t left = 0;
  for (const auto& [n, file] : entry.files) {
    if (fileDone) fileDone();
    const std::size_t before = failed.count();
    putBack(n, file);
    // Not put back, or not known to be: still new, for all anyone can tell.
    if (failed.count() > before) ++left;
  }
  if (notPutBack) *notPutBack = left;
  if (!failed.any()) failed.Note(Flush());
  if (failed.any()) return failed.Take();
  RemoveTemporaries(entry);
  failed.Note(DropUnfinished(entry));
  return failed.Take();
}

// Without its manifest the entry is never rolled back again: a folder that
// cannot be deleted yet (on Windows, while another program still has
// something in it open) holds up nothing, and a later command deletes it.
// Its name is never given again (JournalStore::CreateEntry).
std::optional<FileError> JournalSession::DropUnfinished(const StoredCommand& entry) {
  if (!store_->Drop(entry.number)) return std::nullopt;
  const std::string manifest = entry.path + std::string(kManifestRecord);
  if (auto error = fs_->RemoveFile(manifest))
    return FileErrorOf(FileErrorKind::Create, manifest, *error);
  return Flush();
}

// Puts back the versions an undo was replacing, and ends the undo.
std::optional<FileError> JournalSession::RollBackUndo(const StoredCommand& entry,
                                                      const std::function<void()>& fileDone) {
  FirstFailure failed;
  for (const std::size_t n : entry.undoingFiles) {
    if (fileDone) fileDone();
    const auto file = entry.files.find(n);
    if (file == entry.files.end()) continue;
    const std::string path = PathOf(file->second.table, file->second.name);
    if (!file->second.cutOff.empty()) {
      failed.Note(PutBackCutOff(*fs_, path, file->second));
      continue;
    }
    const std::string nowPath = entry.path + NowName(n);
    EntryInfo now;
    if (auto error = fs_->Inspect(nowPath, now)) {
      failed.Note(FileErrorKind::Open, nowPath, error);
      continue;
    }
    if (now.kind == EntryKind::Missing) continue;
    if (file->second.inPlace) {
      failed.Note(PutBackInPlace(path, nowPath, entry.path + RestoreName(n)));
      continue;
    }
    failed.Note(FileErrorKind::Create, path, fs_->Move(nowPath, path));
  }
  if (!failed.any()) failed.Note(Flush());
  if (failed.any()) return failed.Take();
  for (const std::size_t n : entry.undoingFiles) {
    (void)fs_->RemoveFile(entry.path + NowName(n));  // left over: harmless, deleted with the entry
    (void)fs_->RemoveFile(entry.path + RestoreName(n));
  }
  RemoveTemporaries(entry);
  const std::string record = entry.path + std::string(kUndoingRecord);
  failed.Note(FileErrorKind::Create, record, fs_->RemoveFile(record));
  return failed.Take();
}

// The temporary files of saves that a kill cut short, and only those this
// entry's saves made: each folder that holds one of its files is looked at
// for names the entry's mark shows to be its own.
void JournalSession::RemoveTemporaries(const StoredCommand& entry) {
  if (!IsMark(entry.mark)) return;
  std::map<std::string, std::vector<std::string>> names;  // by folder
  for (const auto& [n, file] : entry.files) {
    const std::string path = PathOf(file.table, file.name);
    std::size_t cut = path.size();
    while (cut > 0 && !fs_->IsSeparator(path[cut - 1])) --cut;
    names[path.substr(0, cut)].push_back(path.substr(cut));
  }
  for (const auto& inFolder : names) {
    const std::string& folder = inFolder.first;
    const std::vector<std::string>& files = inFolder.second;
    std::vector<std::string> found;
    // Leftovers: what cannot be listed or removed now stays until a later
    // command's recovery, and harms nothing meanwhile.
    (void)fs_->ListFolder(folder, [&](std::string_view name, EntryKind kind) {
      if (kind != EntryKind::File) return;
      for (const std::string& file : files)
        if (IsTemporaryOf(name, file, entry.mark)) {
          found.emplace_back(name);
          return;
        }
    });
    for (const std::string& name : found) (void)fs_->RemoveFile(folder + name);
  }
}

std::optional<FileError> JournalSession::CheckForDryRun(const DropDirectory& directory,
                                                        FileSystem& fs, bool& recoveryPending) {
  recoveryPending = false;
  if (auto error = JournalFolderProblem(directory, fs)) return error;
  const std::string folder = directory.PathOf(kJournalFolderName);
  EntryInfo info;
  if (auto error = fs.Inspect(folder, info))
    return FileErrorOf(FileErrorKind::Open, folder, *error);
  if (info.kind == EntryKind::Missing) return std::nullopt;
  for (const std::string& path : {folder, folder + fs.Separator() + std::string(kLockFileName)}) {
    EntryInfo entry;
    if (auto error = fs.Inspect(path, entry)) return FileErrorOf(FileErrorKind::Open, path, *error);
    if (entry.kind == EntryKind::Missing) continue;
    if (auto error = fs.CheckWritable(path))
      return FileErrorOf(FileErrorKind::Create, path, *error, FileErrorCause::Journal);
  }
  const JournalStore store(fs, folder + fs.Separator());
  std::vector<std::uint64_t> numbers;
  if (auto error = store.EntryNumbers(numbers)) return error;
  for (const std::uint64_t number : numbers) {
    std::optional<StoredCommand> entry;
    if (auto error = store.ReadEntry(number, entry)) return error;
    if (entry && (!entry->committed || entry->undoing)) recoveryPending = true;
  }
  return std::nullopt;
}

std::optional<FileError> JournalSession::Recover(const ProgressReport& progress) {
  // Nothing is done on a journal that cannot be read whole: a guess could
  // put old bytes over new ones, or write where no command of ours did.
  // Each entry is read and let go, so that the memory a read takes is one
  // command's; the few a kill left unfinished are read again to be put right.
  enum class State { NoManifest, Kept, Unfinished };
  struct Found {
    std::uint64_t number;
    State state;
    JournalEntry facts;     // of a kept command
    std::size_t files = 0;  // of an unfinished one: the files to put right
  };
  std::vector<Found> found;
  bool anyTables = false;  // an entry keeps a shared table
  // Putting right what a kill left costs about as much as reading an entry
  // for each of its files; weighed once it is known, and told file by file:
  // a killed command of thousands of files takes a while to take back.
  WorkMeter meter(progress, {{Phase::Reading, 0}, {Phase::Restoring, 0}});
  {
    std::vector<std::uint64_t> numbers;
    if (auto error = store_->EntryNumbers(numbers)) return error;
    meter.Weigh(Phase::Reading, static_cast<double>(numbers.size()));
    for (const std::uint64_t number : numbers) {
      meter.Step(Phase::Reading, found.size(), numbers.size());
      std::optional<StoredCommand> entry;
      if (auto error = store_->ReadEntry(number, entry)) return error;
      if (entry && std::any_of(entry->files.begin(), entry->files.end(),
                               [](const auto& file) { return file.second.table; }))
        anyTables = true;
      if (!entry)
        found.push_back({number, State::NoManifest, {}});
      else if (entry->committed && !entry->undoing)
        found.push_back({number, State::Kept, std::move(entry->facts)});
      else
        found.push_back({number,
                         State::Unfinished,
                         {},
                         entry->committed ? entry->undoingFiles.size() : entry->files.size()});
    }
  }
  // One command at most is under way, the newest: none starts before the
  // last one is put right. An entry under way before another is no journal
  // this program wrote, and nothing is guessed from it.
  for (std::size_t i = 0; i + 1 < found.size(); ++i)
    if (found[i].state == State::Unfinished)
      return FileError{FileErrorKind::Open,
                       store_->EntryPath(found[i].number),
                       0,
                       {},
                       FileErrorCause::JournalDamaged};
  // Left over from earlier commands, it is deleted with what this session
  // sets aside, once the lock is let go (SetAsideOldest).
  setAside_ = store_->SetAsideNames();
  // An entry is read again, then each of its files put right.
  std::size_t toPutRight = 0;
  for (const Found& each : found)
    if (each.state != State::Kept) toPutRight += 1 + each.files;
  meter.Weigh(Phase::Restoring, static_cast<double>(toPutRight));
  meter.Finish(Phase::Reading);
  std::size_t putRight = 0;   // steps done
  std::size_t nextEntry = 0;  // where the next entry's steps begin
  const auto fileDone = [&] {
    putRight = std::min(putRight + 1, nextEntry);
    meter.Step(Phase::Restoring, putRight, toPutRight);
  };

  kept_.clear();
  for (Found& each : found) {
    const std::uint64_t number = each.number;
    if (each.state == State::Kept) {
      kept_.push_back(std::move(each.facts));
      continue;
    }
    meter.Step(Phase::Restoring, nextEntry, toPutRight);
    putRight = nextEntry + 1;
    nextEntry += 1 + each.files;
    std::optional<StoredCommand> entry;
    if (each.state == State::Unfinished) {
      if (auto error = store_->ReadEntry(number, entry)) return error;
      if (!entry) return ChangedSince(store_->EntryPath(number));
    }
    if (!entry) {
      // Its manifest never became whole, so no drop file was touched.
      EntryInfo committed;
      const std::string path = store_->EntryPath(number) + std::string(kCommittedRecord);
      if (auto error = fs_->Inspect(path, committed))
        return FileErrorOf(FileErrorKind::Open, path, *error);
      // A folder that cannot go yet is tried again by the next session.
      if (committed.kind == EntryKind::Missing) (void)store_->Drop(number);
      continue;
    }
    if (auto error = TakeTablesFor(*entry)) return error;
    if (!entry->committed) {
      if (auto error = RollBack(*entry, fileDone)) return error;
      ++recovery_.commandsRolledBack;
      recovery_.takenBack.push_back(entry->facts);
    } else if (entry->undoing) {
      if (auto error = RollBackUndo(*entry, fileDone)) return error;
      ++recovery_.undosRolledBack;
      kept_.push_back(std::move(entry->facts));
    }
  }
  meter.Finish(Phase::Restoring);
  // Everything this folder did to the tables is committed or taken back:
  // other folders may change them again.
  // Only its own note is taken away: while it stands, no other folder
  // writes one, so no lock is needed for that.
  if (anyTables) {
    std::optional<QuestDiary> questDiary;
    if (auto error = FindQuestDiary(directory_, *fs_, questDiary)) return error;
    std::string own;
    if (auto error = RealFolderPath(*fs_, directory_.path(), own)) return error;
    const std::string pending =
        questDiary ? questDiary->path + std::string(kTablesPendingName) : std::string();
    EntryInfo info;
    if (questDiary) {
      if (auto error = fs_->Inspect(pending, info))
        return FileErrorOf(FileErrorKind::Open, pending, *error);
    }
    std::string owner;
    if (questDiary && info.kind == EntryKind::File && info.size <= 64 * 1024) {
      // A note that cannot be read is not taken for another folder's.
      if (auto error = fs_->ReadFile(pending, owner)) return error;
      if (owner == own) {
        if (auto error = fs_->RemoveFile(pending))
          return FileErrorOf(FileErrorKind::Create, pending, *error);
      }
    }
  }
  return std::nullopt;
}

// After a stop this session could not take back whole, or with its journal
// gone, it does nothing more: what it knows of the journal may no longer be
// so. The next session puts right what is there.
void JournalSession::Unsettle() {
  settled_ = false;
  kept_.clear();
}

FileError JournalSession::Unsettled() const {
  return {FileErrorKind::Open, store_->folder(), 0, {}, FileErrorCause::Journal};
}

std::optional<FileError> JournalSession::ReadKept(std::uint64_t number,
                                                  std::optional<StoredCommand>& entry) const {
  if (auto error = store_->ReadEntry(number, entry)) return error;
  if (!entry || !entry->committed || entry->undoing) return ChangedSince(store_->EntryPath(number));
  return std::nullopt;
}

namespace {

FileError OutOfMemory(const std::string& folder) {
  return {FileErrorKind::Write, folder, 0, {}, FileErrorCause::OutOfMemory};
}

}  // namespace

OperationSummary JournalSession::Run(const Targets& targets, const Edit& edit, Command command,
                                     const CommandFields& typed, const RunOptions& options) {
  try {
    return RunGuarded(targets, edit, command, typed, options);
  } catch (const std::bad_alloc&) {
    // Out of memory outside the edit itself, where its changes are taken
    // back at once: this session does nothing more, and the next one puts
    // back whatever a command that had begun had changed.
    Unsettle();
    OperationSummary summary;
    summary.kind = KindOf(edit);
    summary.stoppedBy = OutOfMemory(directory_.path());
    return summary;
  }
}

// One command on its way through the journal: what the plan found, the
// entry written for it, and what the edit wrote.
struct JournalSession::CommandRun {
  CommandRun(const Targets& targets, const Edit& edit, const ProgressReport& progress)
      : targets(targets),
        edit(edit),
        appending(std::holds_alternative<AddEntry>(edit.action)),
        meter(CommandMeter(progress, targets.size(), appending)) {}

  const Targets& targets;
  const Edit& edit;
  const bool appending;
  WorkMeter meter;
  // The plan: each file the edit may write, by its real path, numbered as
  // in the manifest (entry.files, below, holds what the manifest says of
  // it), with the state it was found in, for the check right before each
  // write; one identity for each file, whatever its names.
  std::vector<Stamp> stamps;  // by number, until the plan is whole
  PlannedFiles planned;
  std::set<FileIdentity> identities;
  // Which file each target leads to, handed to the edit.
  std::vector<std::optional<FileIdentity>> reached;
  // The shared tables the edit reaches, when it reaches any.
  bool reachesTables = false;
  ReachedTables tables;
  bool writesTables = false;
  // The entry, once it is on disk, and the history line it will make.
  JournalEntry facts;
  StoredCommand entry;
  bool markedPending = false;
  // What the edit wrote, through it.
  std::optional<RecordingFileSystem> recording;

  OperationSummary Stopped(FileError error) const {
    return StoppedBeforeChanging(edit, std::move(error));
  }
};

OperationSummary JournalSession::RunGuarded(const Targets& targets, const Edit& edit,
                                            Command command, const CommandFields& typed,
                                            const RunOptions& options) {
  if (!settled_) return StoppedBeforeChanging(edit, Unsettled());
  CommandRun run(targets, edit, options.progress);
  run.meter.Step(Phase::Checking, 0, kChecksPerTarget * targets.size());
  if (auto stopped = Plan(run)) return std::move(*stopped);
  if (auto stopped = WriteEntry(run, command, typed)) return std::move(*stopped);
  OperationSummary summary = EditFiles(run, options);

  // The journal's folder went while the edit ran: the kept versions went
  // with it, so the files stay as the edit left them, and the report says so.
  bool held = true;
  if (auto error = CheckStillHeld(held); error && !summary.stoppedBy) summary.stoppedBy = error;
  if (!held) {
    summary.stoppedBy =
        FileError{FileErrorKind::Write, store_->folder(), 0, {}, FileErrorCause::JournalGone};
    summary.rolledBack = false;
    Unsettle();
    setAside_.clear();  // they were in the journal that went
    return summary;
  }
  if (summary.stoppedBy) return RollBackStopped(run, std::move(summary));
  if (run.recording->written().count() == 0) {
    // Nothing to record: the work is over all the same.
    if (DropUnfinished(run.entry)) Unsettle();
    if (run.writesTables) static_cast<void>(MarkTablesPending(false));
    run.meter.Finish(Phase::Recording);
    return summary;
  }
  return Commit(run, std::move(summary));
}

std::optional<OperationSummary> JournalSession::Plan(CommandRun& run) {
  const Targets& targets = run.targets;
  const Edit& edit = run.edit;
  const std::size_t checks = kChecksPerTarget * targets.size();
  const auto checkedFrom = [&](std::size_t before) {
    return [&meter = run.meter, before, checks](std::size_t done, std::size_t) {
      meter.Step(Phase::Checking, before + done, checks);
    };
  };
  if (auto error = targets.ListingError()) return run.Stopped(std::move(*error));
  if (auto refused = CheckEncodings(directory_, targets, edit, *fs_, checkedFrom(0)))
    return RefusedBeforeChanging(edit, std::move(*refused));
  if (auto error =
          CheckBeforeChanging(directory_, targets, edit, *fs_, checkedFrom(targets.size())))
    return run.Stopped(std::move(*error));
  if (auto stopped = PlanDropFiles(run)) return stopped;
  run.reachesTables = ReachesTables(edit, targets);
  if (!run.reachesTables) return std::nullopt;
  try {
    if (auto error = FollowCalls(directory_, targets, edit, *fs_, run.tables))
      return run.Stopped(std::move(*error));
  } catch (const std::bad_alloc&) {
    return run.Stopped(OutOfMemory(directory_.path()));
  }
  return PlanTables(run);
}

std::optional<OperationSummary> JournalSession::PlanDropFiles(CommandRun& run) {
  const DropFiles files(*fs_, directory_);
  const Targets& targets = run.targets;
  run.reached.assign(targets.size(), std::nullopt);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    run.meter.Step(Phase::Checking, 3 * targets.size() + i, kChecksPerTarget * targets.size());
    if (targets.Skip(i)) continue;
    const std::string path = directory_.PathOf(targets.FileName(i));
    std::string real;
    EntryInfo info;
    if (auto error = files.RealPathOf(path, real, info)) {
      // What our own checks refuse, the edit passes over or stops at; a call
      // that failed leaves the file unknown, so nothing starts.
      if (error->cause == FileErrorCause::System) return run.Stopped(*error);
      continue;
    }
    // Which file it is, for the edit too. What is not a file the edit
    // passes over or stops at; it is not planned.
    FileIdentity identity;
    if (auto error = fs_->IdentifyInspected(real, info, identity)) {
      if (info.kind == EntryKind::File)
        return run.Stopped(FileErrorOf(FileErrorKind::Open, real, *error));
      continue;
    }
    run.reached[i] = identity;
    // A file reached again under another name has the same identity, below.
    if (!directory_.Holds(real)) continue;
    StoredCommand::File file;
    file.append = run.appending;
    file.name = real.substr(directory_.path().size());
    if (info.kind != EntryKind::File) continue;
    // One file under several names is one file: the edit works on it once.
    if (!run.identities.insert(identity).second) continue;
    // A file with other names is written in place, so that every name of
    // it holds the new bytes; its old version is kept as a copy. An append
    // is in place anyway.
    if (file.append) file.oldSize = info.size;
    file.inPlace = !file.append && identity.links > 1;
    // A read-only file passed the check only because the edit leaves it as it
    // is: nothing to keep, and nothing of it for a roll back to replace.
    if (!file.append && info.readOnly) continue;
    run.stamps.push_back({identity, info.size, info.modifiedNs});
    run.entry.files.emplace_hint(run.entry.files.end(), run.entry.files.size(), std::move(file));
  }
  return std::nullopt;
}

std::optional<OperationSummary> JournalSession::PlanTables(CommandRun& run) {
  // Files of the plan like the drop files, found with the folder's lock
  // taken, checked as they are.
  const auto changedMeanwhile = [&](const std::string& path) {
    return run.Stopped(
        FileError{FileErrorKind::Open, path, 0, {}, FileErrorCause::ChangedMeanwhile});
  };
  for (const auto& table : run.tables.tables->tables()) {
    if (run.tables.EditedIn(run.edit, *table).empty()) continue;
    bool found = true;
    if (auto error = TakeTables(found)) return run.Stopped(std::move(*error));
    // Found by the same rule a moment ago: a QuestDiary gone or moved
    // since is another program's doing.
    if (!found || !table->path.starts_with(tablesFolder_)) return changedMeanwhile(table->path);
    EntryInfo info;
    if (auto error = fs_->Inspect(table->path, info))
      return run.Stopped(FileErrorOf(FileErrorKind::Open, table->path, *error));
    if (info.kind != EntryKind::File) return changedMeanwhile(table->path);
    FileIdentity identity;
    if (auto error = fs_->IdentifyInspected(table->path, info, identity))
      return run.Stopped(FileErrorOf(FileErrorKind::Open, table->path, *error));
    // A table that is a drop file too is edited once, as the drop file.
    if (!run.identities.insert(identity).second) {
      run.tables.left.insert(table->path);
      continue;
    }
    if (auto error = fs_->CheckNotInUse(table->path))
      return run.Stopped(FileErrorOf(FileErrorKind::Open, table->path, *error));
    // Its old version is put back by a rename from the journal, which
    // cannot cross from one disk to another.
    if (run.identities.begin()->volume != identity.volume)
      return run.Stopped(
          FileError{FileErrorKind::Open, table->path, 0, {}, FileErrorCause::TablesOnOtherDisk});
    if (info.readOnly)
      return run.Stopped(FileErrorOf(FileErrorKind::Create, table->path,
                                     fs_->ErrorFor(Condition::AccessDenied),
                                     FileErrorCause::ReadOnly));
    // Its path under QuestDiary, names joined by "/" as the record has it.
    StoredCommand::File file;
    file.table = true;
    file.inPlace = identity.links > 1;
    file.name = TableRecordName(std::string_view(table->path).substr(tablesFolder_.size()), *fs_);
    file.oldSize = info.size;
    run.stamps.push_back({identity, info.size, info.modifiedNs});
    run.entry.files.emplace_hint(run.entry.files.end(), run.entry.files.size(), std::move(file));
  }
  return std::nullopt;
}

OperationSummary JournalSession::StopBeforeStart(CommandRun& run, FileError error) {
  // Nothing was changed; an entry that cannot be let go is the next
  // session's to put right, as after a kill.
  if (DropUnfinished(run.entry)) Unsettle();
  if (run.markedPending) static_cast<void>(MarkTablesPending(false));
  return run.Stopped(std::move(error));
}

std::optional<OperationSummary> JournalSession::WriteEntry(CommandRun& run, Command command,
                                                           const CommandFields& typed) {
  // Whole on disk before the first drop file changes: the manifest, the
  // tables' pending note, the old versions, flushed.
  run.facts.time = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  run.facts.command = command;
  run.facts.typed = typed;
  run.facts.encoding = run.edit.encoding;
  run.entry.mark = NewMark();
  // Room for the command's history line, made before anything changes: once
  // its commit record is on disk the command is done, and nothing may
  // report it stopped.
  kept_.reserve(kept_.size() + 1);
  if (auto error = store_->CreateEntry(run.entry)) return run.Stopped(std::move(*error));
  const std::string manifest = run.entry.path + std::string(kManifestRecord);
  if (auto error =
          fs_->ReplaceFile(manifest, ManifestText(run.facts, run.entry.mark, run.entry.files)))
    return StopBeforeStart(run, std::move(*error));
  run.meter.Finish(Phase::Checking);
  run.writesTables = std::any_of(run.entry.files.begin(), run.entry.files.end(),
                                 [](const auto& file) { return file.second.table; });
  if (run.writesTables) {
    if (auto error = MarkTablesPending(true)) return StopBeforeStart(run, std::move(*error));
    run.markedPending = true;
  }
  for (const auto& [n, file] : run.entry.files) {
    run.meter.Step(Phase::Keeping, n, run.entry.files.size());
    if (file.append) continue;
    const std::string kept = run.entry.path + KeptName(n);
    if (auto error = KeepOldVersion(file.inPlace, PathOf(file.table, file.name), kept))
      return StopBeforeStart(run, FileErrorOf(FileErrorKind::Create, kept, *error));
  }
  if (auto error = Flush()) return StopBeforeStart(run, std::move(*error));
  run.meter.Finish(Phase::Keeping);
  return std::nullopt;
}

OperationSummary JournalSession::EditFiles(CommandRun& run, const RunOptions& options) {
  std::set<std::size_t> inPlace;
  for (const auto& [n, file] : run.entry.files)
    if (file.inPlace) inPlace.insert(n);
  run.planned.Take(run.entry.files, std::move(run.stamps), directory_.path(), tablesFolder_, *fs_);
  run.recording.emplace(*fs_, run.planned, std::move(inPlace), run.entry.files.size());
  MarkedTemporaries marked(*fs_, run.entry.mark);
  RunOptions editing = options;
  if (run.reachesTables) editing.tables = &run.tables;
  editing.identities = &run.reached;
  if (run.meter.active())
    editing.progress = [&](const Progress& edited) { run.meter.Edited(edited); };
  try {
    return RunEdit(directory_, run.targets, run.edit, *run.recording, editing);
  } catch (const std::bad_alloc&) {
    // Taken back as any stop is.
    OperationSummary summary;
    summary.kind = KindOf(run.edit);
    summary.stoppedBy = OutOfMemory(directory_.path());
    return summary;
  }
}

OperationSummary JournalSession::RollBackStopped(CommandRun& run, OperationSummary stopped) {
  // Only what this command changed is touched: a file it never wrote may
  // be held by another program.
  StoredCommand changed = run.entry;
  std::erase_if(changed.files, [&](const auto& file) {
    return !file.second.append && !run.recording->written().Wrote(file.first);
  });
  // Unknown where the roll back could not even begin (its commit record
  // stays, and the command with it): the report then says what the edit did.
  std::optional<std::size_t> notPutBack;
  stopped.rolledBack = !RollBack(changed, {}, &notPutBack);
  if (stopped.rolledBack && run.writesTables) stopped.rolledBack = !MarkTablesPending(false);
  // Not taken back whole, it is a command under way, for the next session.
  if (!stopped.rolledBack) {
    Unsettle();
    stopped.leftForRecovery = notPutBack;
  }
  if (stopped.rolledBack) {
    stopped.filesWritten = stopped.entriesChanged = stopped.entriesAdded = stopped.entriesRemoved =
        stopped.tablesWritten = stopped.tableEntriesChanged = stopped.tableCallers = 0;
    stopped.skipped.clear();
  }
  return stopped;
}

OperationSummary JournalSession::Commit(CommandRun& run, OperationSummary summary) {
  // The commit record: what each changed file holds now, to know at undo
  // whether anything changed it since; as the file was looked at right
  // after the command's last write to it.
  const auto& written = run.recording->written();
  CommittedRecord record(written.count(), EntriesOf(summary));
  std::size_t looked = 0;
  for (const auto& [n, file] : run.entry.files) {
    if (!written.Wrote(n)) continue;
    run.meter.Step(Phase::Recording, looked++, written.count() + 1);
    const Stamp& now = run.planned.StampOf(n);
    record.Add({n, now.size, now.modifiedNs,
                file.append ? ContentHash(written.AppendedTo(n)) : HashText(written.HashOf(n))});
  }
  std::optional<FileError> error =
      fs_->ReplaceFile(run.entry.path + std::string(kCommittedRecord), std::move(record).Text());
  if (!error) error = Flush();
  if (error) {
    run.entry.committed = true;  // the record may be there: roll back removes it first
    summary.stoppedBy = std::move(error);
    return RollBackStopped(run, std::move(summary));
  }
  run.facts.number = run.entry.number;
  run.facts.filesChanged = written.count();
  run.facts.entriesChanged = EntriesOf(summary);
  kept_.push_back(std::move(run.facts));  // into the room made in WriteEntry
  try {
    run.meter.Finish(Phase::Recording);
    // Old versions of files the edit left as they were are not needed; any
    // left go when the entry is pruned.
    for (const auto& [n, file] : run.entry.files)
      if (!file.append && !written.Wrote(n))
        (void)fs_->RemoveFile(run.entry.path + KeptName(n));  // else pruned with the entry
    // Left by a kill here, the next session of this folder removes it.
    if (run.writesTables) static_cast<void>(MarkTablesPending(false));
  } catch (const std::bad_alloc&) {
    // Tidying only: the command is done and recorded.
  }
  return summary;
}

std::optional<FileError> JournalSession::History(std::vector<JournalEntry>& history) {
  history.assign(kept_.rbegin(), kept_.rend());
  return std::nullopt;
}

// Files changed or deleted since the command are left alone; the others must
// all be restorable before any is restored. A file that cannot be looked at
// or read stops the undo: it is not known to have changed.
std::optional<FileError> JournalSession::CheckUndo(StoredCommand& entry,
                                                   std::vector<std::size_t>& restore,
                                                   UndoSummary& result, WorkMeter& meter) {
  const DropFiles files(*fs_, directory_);
  std::size_t looked = 0;
  for (const auto& [n, file] : entry.files) {
    meter.Step(Phase::Checking, looked++, entry.files.size());
    if (!file.changed) continue;
    const std::string path = PathOf(file.table, file.name);
    EntryInfo info;
    if (auto error = fs_->Inspect(path, info))
      return FileErrorOf(FileErrorKind::Open, path, *error);
    // The bytes decide, not the time: undoing a later command puts back the
    // same bytes under a new modification time. Of an append only what it
    // appended is read: the undo cuts that off and leaves the rest.
    const std::uint64_t from = file.append ? file.oldSize : 0;
    const bool sized = info.kind == EntryKind::File && info.size == file.size && info.size >= from;
    std::string bytes;
    if (sized) {
      if (auto error = fs_->ReadFileFrom(path, from, bytes)) return error;
    }
    const bool same = sized && bytes.size() == info.size - from && ContentHash(bytes) == file.hash;
    if (!same) {
      result.setAside.push_back(ShownNameOf(file.table, file.name));
      if (info.kind == EntryKind::Missing)
        result.deleted.push_back(ShownNameOf(file.table, file.name));
      continue;
    }
    if (file.append) entry.files[n].cutOff = std::move(bytes);
    // A file that has other names now (a backup made with links since the
    // command) is put back in place, so that it stays one file.
    if (!file.append && !file.inPlace) {
      FileIdentity identity;
      if (auto error = fs_->IdentifyInspected(path, info, identity))
        return FileErrorOf(FileErrorKind::Open, path, *error);
      entry.files[n].inPlace = identity.links > 1;
    }
    if (auto error = files.CheckSavable(path)) return error;
    if (auto error = fs_->CheckNotInUse(path))
      return FileErrorOf(FileErrorKind::Open, path, *error);
    if (!file.append) {
      EntryInfo kept;
      const std::string keptPath = entry.path + KeptName(n);
      if (auto error = fs_->Inspect(keptPath, kept))
        return FileErrorOf(FileErrorKind::Open, keptPath, *error);
      if (kept.kind != EntryKind::File)
        return FileErrorOf(FileErrorKind::Open, keptPath, fs_->ErrorFor(Condition::NotFound));
    }
    restore.push_back(n);
  }
  meter.Finish(Phase::Checking);
  return std::nullopt;
}

UndoSummary JournalSession::PreviewUndo(const ProgressReport& progress) {
  UndoSummary preview;
  if (!settled_) {
    preview.stoppedBy = Unsettled();
    preview.rolledBack = true;
    return preview;
  }
  if (kept_.empty()) return preview;
  std::optional<StoredCommand> entry;
  std::vector<std::size_t> restore;
  std::optional<FileError> error = ReadKept(kept_.back().number, entry);
  if (!error) error = TakeTablesFor(*entry);
  if (!error) {
    WorkMeter meter(progress, {{Phase::Checking, 1}});
    error = CheckUndo(*entry, restore, preview, meter);
  }
  if (error) {
    preview.stoppedBy = std::move(error);
    preview.rolledBack = true;
    return preview;
  }
  preview.undone = entry->facts;
  preview.filesRestored = restore.size();
  return preview;
}

UndoSummary JournalSession::UndoLast(const ProgressReport& progress) {
  UndoSummary result;
  const auto stopBeforeStart = [&](FileError error) {
    result.stoppedBy = std::move(error);
    result.rolledBack = true;
    return result;
  };
  if (!settled_) return stopBeforeStart(Unsettled());
  if (kept_.empty()) return result;
  std::optional<StoredCommand> entry;
  if (auto error = ReadKept(kept_.back().number, entry)) return stopBeforeStart(std::move(*error));
  result.undone = entry->facts;
  if (auto error = TakeTablesFor(*entry)) return stopBeforeStart(std::move(*error));
  WorkMeter meter = UndoMeter(progress, entry->files.size());
  std::vector<std::size_t> restore;
  if (auto error = CheckUndo(*entry, restore, result, meter))
    return stopBeforeStart(std::move(*error));
  // The undo ends by dropping its entry from the journal's folder: a folder
  // that cannot take that would leave the undo to be reversed by the next
  // command, so it does not start.
  if (auto error = store_->CheckCanDrop(entry->number))
    return stopBeforeStart(
        FileErrorOf(FileErrorKind::Create, store_->folder(), *error, FileErrorCause::Journal));

  // The versions the undo replaces are kept first, so that a stop or a kill
  // can put them back.
  entry->undoing = true;
  entry->undoingFiles = restore;
  const auto stop = [&](FileError error) {
    result.rolledBack = !RollBackUndo(*entry);
    // Not taken back whole, it is an undo under way, for the next session.
    if (!result.rolledBack) Unsettle();
    result.stoppedBy = std::move(error);
    return result;
  };
  for (std::size_t i = 0; i < restore.size(); ++i) {
    const std::size_t n = restore[i];
    meter.Step(Phase::Keeping, i, restore.size());
    // What an append's undo cuts off is kept in the undo record.
    if (entry->files[n].append) continue;
    // An undo killed before it wrote its list may have left these behind;
    // one that cannot go makes the keeping below fail, which says why.
    (void)fs_->RemoveFile(entry->path + NowName(n));
    (void)fs_->RemoveFile(entry->path + RestoreName(n));
    if (auto error = KeepOldVersion(entry->files[n].inPlace,
                                    PathOf(entry->files[n].table, entry->files[n].name),
                                    entry->path + NowName(n)))
      return stop(FileErrorOf(FileErrorKind::Create, entry->path + NowName(n), *error));
  }
  const std::string undoing = UndoingText(*entry);
  if (auto error = fs_->ReplaceFile(entry->path + std::string(kUndoingRecord), undoing))
    return stop(std::move(*error));
  if (auto error = Flush()) return stop(std::move(*error));

  meter.Finish(Phase::Keeping);

  {
    MarkedTemporaries marked(*fs_, entry->mark);
    for (std::size_t i = 0; i < restore.size(); ++i) {
      const std::size_t n = restore[i];
      meter.Step(Phase::Restoring, i, restore.size());
      const StoredCommand::File& file = entry->files[n];
      const std::string path = PathOf(file.table, file.name);
      if (file.append) {
        if (auto error = fs_->CutFile(path, file.oldSize)) return stop(std::move(*error));
        continue;
      }
      // The kept version stays in the entry until the undo is complete.
      if (file.inPlace) {
        if (auto error =
                PutBackInPlace(path, entry->path + KeptName(n), entry->path + RestoreName(n)))
          return stop(std::move(*error));
        continue;
      }
      const std::string restoring = entry->path + RestoreName(n);
      if (auto error = fs_->KeepVersion(entry->path + KeptName(n), restoring))
        return stop(FileErrorOf(FileErrorKind::Create, path, *error));
      if (auto error = fs_->Move(restoring, path))
        return stop(FileErrorOf(FileErrorKind::Create, path, *error));
    }
  }
  if (auto error = Flush()) return stop(std::move(*error));
  bool held = true;
  if (auto error = CheckStillHeld(held)) return stop(std::move(*error));
  if (!held) {
    // Nothing is left to put the files back from: they stay restored.
    result.stoppedBy =
        FileError{FileErrorKind::Write, store_->folder(), 0, {}, FileErrorCause::JournalGone};
    result.filesRestored = restore.size();
    Unsettle();
    setAside_.clear();  // they were in the journal that went
    return result;
  }
  // Set aside, the entry has left the journal; its files are deleted later,
  // with those pruning sets aside (SetAsideOldest).
  std::string setAside;
  if (auto error = store_->SetAside(entry->number, setAside))
    return stop(
        FileErrorOf(FileErrorKind::Create, store_->folder(), *error, FileErrorCause::Journal));
  // The old versions just renamed back into place are the restored files
  // themselves: their names in the set-aside folder go now, so that no
  // later command takes the journal's link for a second name of the file.
  for (const std::size_t n : restore)
    if (!entry->files[n].append && !entry->files[n].inPlace)
      (void)fs_->RemoveFile(store_->folder() + setAside + fs_->Separator() +
                            KeptName(n));  // else deleted with the folder
  setAside_.push_back(std::move(setAside));
  kept_.pop_back();
  // The undo is whole: should the drop not reach the disk, the entry comes
  // back as an undo under way, and the next session takes the whole undo back.
  static_cast<void>(Flush());
  meter.Finish(Phase::Restoring);
  result.filesRestored = restore.size();
  return result;
}

SetAsideFolders JournalSession::TakeSetAside() {
  SetAsideFolders setAside{store_->folder(), std::move(setAside_)};
  setAside_.clear();
  return setAside;
}

SetAsideFolders JournalSession::SetAsideOldest(std::size_t keep) {
  SetAsideFolders setAside = TakeSetAside();
  if (!settled_) return setAside;
  // Pruning only tidies up: an entry that cannot be set aside is left as it is.
  const std::size_t oldest = kept_.size() > keep ? kept_.size() - keep : 0;
  std::size_t gone = 0;
  for (std::size_t i = 0; i < oldest; ++i) {
    std::string name;
    if (store_->SetAside(kept_[i].number, name)) {
      if (gone != i) kept_[gone] = std::move(kept_[i]);
      ++gone;
      continue;
    }
    setAside.names.push_back(std::move(name));
  }
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(gone),
              kept_.begin() + static_cast<std::ptrdiff_t>(oldest));
  return setAside;
}

void JournalSession::Prune(std::size_t keep) { DeleteSetAside(*fs_, SetAsideOldest(keep)); }

bool NeedsJournal(const PreparedCommand& prepared, FileSystem& fs) {
  EntryInfo info;
  if (fs.Inspect(prepared.directory.PathOf(kJournalFolderName), info) ||
      info.kind != EntryKind::Missing)
    return true;
  const Targets targets = TargetsOf(prepared, fs);
  if (targets.ListingError()) return true;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!targets.Skip(i)) return true;
  return false;
}

std::optional<OperationSummary> RunWithoutJournal(const PreparedCommand& prepared, FileSystem& fs,
                                                  const RunOptions& options) {
  if (NeedsJournal(prepared, fs)) return std::nullopt;
  OperationSummary summary = PreviewCommand(prepared, fs, options);
  // A drop file came since NeedsJournal looked: the journal's after all.
  if (summary.filesVisited > 0 || summary.filesWritten > 0 || summary.stoppedBy)
    return std::nullopt;
  return summary;
}

OperationSummary RunCommand(const PreparedCommand& prepared, JournalSession& journal,
                            const RunOptions& options) {
  return journal.Run(TargetsOf(prepared, journal.fs()), prepared.edit, prepared.command,
                     prepared.typed, options);
}

}  // namespace droprate::droptable
