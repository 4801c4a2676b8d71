#include "droptable/journal.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "droptable/drop_files.h"
#include "droptable/forwarding_file_system.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace droprate::droptable {

namespace {

constexpr std::string_view kManifest = "manifest";
constexpr std::string_view kCommitted = "committed";
constexpr std::string_view kUndoing = "undoing";
constexpr std::string_view kLockFile = "lock";
constexpr std::string_view kTrash = ".trash";
constexpr std::string_view kHeader = "droprate journal 1";
constexpr std::string_view kEnd = "end";
constexpr int kNumberDigits = 8;

// Bytes in a form that holds no blank and no line break: "%XX" for those and
// for anything outside printable ASCII.
std::string Escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && c != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Hash(std::string_view bytes) {
  const XXH64_hash_t hash = XXH3_64bits(bytes.data(), bytes.size());
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The words of a line, split at blanks; empty words kept.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    words.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) return words;
    start = blank + 1;
  }
}

std::string NumberName(std::uint64_t number) {
  std::string name = std::to_string(number);
  return std::string(static_cast<std::size_t>(std::max(0, kNumberDigits - int(name.size()))), '0') +
         name;
}

// Eight hex digits no other file name in the folder is likely to hold.
std::string NewMark() {
  std::random_device random;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
  return text;
}

bool IsMark(std::string_view mark) {
  return mark.size() == 8 && std::all_of(mark.begin(), mark.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Whether name is that of a temporary file a save of file made while the
// mark was set: "." + the file's name (or its start, as long names are cut)
// + "." + the mark + six letters + ".tmp".
bool IsTemporaryOf(std::string_view name, std::string_view file, std::string_view mark) {
  const std::size_t tail = 1 + mark.size() + 6 + 4;
  if (!name.starts_with('.') || !name.ends_with(".tmp") || name.size() < 1 + 1 + tail) return false;
  const std::string_view start = name.substr(1, name.size() - 1 - tail);
  const std::string_view marked = name.substr(name.size() - tail, 1 + mark.size());
  return file.starts_with(start) && marked[0] == '.' && marked.substr(1) == mark;
}

}  // namespace

// One command's folder as read back.
struct StoredCommand {
  struct File {
    bool append = false;
    std::string name;  // within the drop directory
    std::uint64_t oldSize = 0;
    // From the commit record:
    bool changed = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::string hash;  // of the whole file, or for an append of what was appended
  };
  std::uint64_t number = 0;
  std::string path;  // ending in the separator
  // What the names of the temporary files of its saves hold.
  std::string mark;
  JournalEntry facts;
  std::map<std::size_t, File> files;
  bool committed = false;
  bool undoing = false;
  std::vector<std::size_t> undoingFiles;
};

namespace {

// Writes through to the disk, but only to the files the journal planned for,
// and notes what each write left.
class RecordingFileSystem final : public ForwardingFileSystem {
 public:
  struct Written {
    std::string hash;
    std::string appended;
  };

  RecordingFileSystem(FileSystem& disk, const std::map<std::string, std::size_t>& planned)
      : ForwardingFileSystem(disk), planned_(planned) {}

  const std::map<std::size_t, Written>& written() const { return written_; }

  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    const auto found = planned_.find(path);
    if (found == planned_.end()) return Unplanned(FileErrorKind::Create, path);
    if (auto error = disk().ReplaceFile(path, bytes)) return error;
    written_[found->second].hash = Hash(bytes);
    return std::nullopt;
  }
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd) override {
    const auto found = planned_.find(path);
    if (found == planned_.end()) return Unplanned(FileErrorKind::Open, path);
    EntryInfo before, after;
    if (auto error = disk().Inspect(path, before, false))
      return FileErrorOf(FileErrorKind::Open, path, *error);
    if (auto error = disk().AppendToFile(path, bytes, lineEnd)) return error;
    if (auto error = disk().Inspect(path, after, false)) {
      // What was appended is not known: it is taken back, and the file is
      // passed over like one that could not be appended to.
      disk().CutFile(path, before.size);
      return FileErrorOf(FileErrorKind::Open, path, *error);
    }
    std::string& appended = written_[found->second].appended;
    if (after.size - before.size > bytes.size()) appended.append(lineEnd);
    appended.append(bytes);
    return std::nullopt;
  }

 private:
  // Nothing is written that the journal could not take back.
  FileError Unplanned(FileErrorKind kind, const std::string& path) const {
    const SystemError denied = ErrorFor(Condition::AccessDenied);
    return {kind, path, denied.code, denied.message, FileErrorCause::System, denied.reason};
  }

  const std::map<std::string, std::size_t>& planned_;
  std::map<std::size_t, Written> written_;
};

std::string ManifestText(const JournalEntry& facts, std::string_view mark,
                         const std::vector<std::pair<std::size_t, StoredCommand::File>>& files) {
  std::string text(kHeader);
  text += "\ntime " + std::to_string(facts.time);
  text += "\ncommand " + std::to_string(static_cast<int>(facts.command));
  text += "\ntemporaries ";
  text += mark;
  text += "\nfactor " + Escape(facts.typed.factor);
  text += "\nitem " + Escape(facts.typed.item);
  text += "\nrate " + Escape(facts.typed.rate);
  for (const std::string& monster : facts.typed.monsters) text += "\nmonster " + Escape(monster);
  for (const auto& [n, file] : files) {
    text += "\nfile " + std::to_string(n) + (file.append ? " append " : " replace ") +
            Escape(file.name) + " " + std::to_string(file.oldSize);
  }
  text += "\n";
  text += kEnd;
  text += "\n";
  return text;
}

// Whether a file name read from the journal names a file inside the drop
// directory: a name, or names of folders and a file below it (a link's
// target in a subfolder), never "..", never absolute, never the journal.
bool IsNameInsideFolder(std::string_view name, const FileSystem& fs) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !fs.IsSeparator(name[i])) continue;
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || !fs.IsPlainName(part) || (start == 0 && part == kJournalFolderName))
      return false;
    start = i + 1;
  }
  return true;
}

// Reads a manifest into entry; false when it is not whole, or names a file
// outside the drop directory.
bool ParseManifest(std::string_view text, StoredCommand& entry, const FileSystem& fs) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    const std::string_view key = words[0];
    if (words.size() == 2 && key == "time") {
      if (!ParseNumber(words[1], entry.facts.time)) return false;
    } else if (words.size() == 2 && key == "command") {
      int command = 0;
      if (!ParseNumber(words[1], command) || command < 0 ||
          command > static_cast<int>(Command::RemoveFromListed))
        return false;
      entry.facts.command = static_cast<Command>(command);
    } else if (words.size() == 2 && key == "temporaries") {
      if (!IsMark(words[1])) return false;
      entry.mark = std::string(words[1]);
    } else if (words.size() == 2 && key == "factor") {
      entry.facts.typed.factor = Unescape(words[1]);
    } else if (words.size() == 2 && key == "item") {
      entry.facts.typed.item = Unescape(words[1]);
    } else if (words.size() == 2 && key == "rate") {
      entry.facts.typed.rate = Unescape(words[1]);
    } else if (words.size() == 2 && key == "monster") {
      entry.facts.typed.monsters.push_back(Unescape(words[1]));
    } else if (words.size() == 5 && key == "file") {
      std::size_t n = 0;
      StoredCommand::File file;
      file.append = words[2] == "append";
      file.name = Unescape(words[3]);
      if (!ParseNumber(words[1], n) || !ParseNumber(words[4], file.oldSize) ||
          !IsNameInsideFolder(file.name, fs))
        return false;
      entry.files[n] = std::move(file);
    } else {
      return false;
    }
  }
  return true;
}

bool ParseCommitted(std::string_view text, StoredCommand& entry) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  if (lines.empty() || lines.back() != kEnd) return false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    if (words.size() == 3 && words[0] == "counts") {
      if (!ParseNumber(words[1], entry.facts.filesChanged) ||
          !ParseNumber(words[2], entry.facts.entriesChanged))
        return false;
    } else if (words.size() == 5 && words[0] == "file") {
      std::size_t n = 0;
      if (!ParseNumber(words[1], n) || !entry.files.count(n)) return false;
      StoredCommand::File& file = entry.files[n];
      file.changed = true;
      if (!ParseNumber(words[2], file.size) || !ParseNumber(words[3], file.modifiedNs))
        return false;
      file.hash = std::string(words[4]);
    } else {
      return false;
    }
  }
  return true;
}

std::string KeptName(std::size_t n) { return std::to_string(n); }
std::string NowName(std::size_t n) { return "now-" + std::to_string(n); }
std::string RestoreName(std::size_t n) { return "restore-" + std::to_string(n); }

std::size_t EntriesOf(const OperationSummary& summary) {
  return summary.entriesChanged + summary.entriesAdded + summary.entriesRemoved;
}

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

}  // namespace

std::variant<JournalSession, JournalRefusal> JournalSession::Open(const DropDirectory& directory,
                                                                  FileSystem& fs,
                                                                  std::chrono::milliseconds wait) {
  const std::string folder = directory.PathOf(kJournalFolderName) + fs.Separator();
  if (auto error = JournalFolderProblem(directory, fs)) return JournalRefusal{false, error};
  if (auto error = fs.MakeFolder(folder.substr(0, folder.size() - 1), /*hidden=*/true))
    return JournalRefusal{
        false, FileErrorOf(FileErrorKind::Create, folder, *error, FileErrorCause::Journal)};

  std::unique_ptr<HeldLock> lock;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string lockPath = folder + std::string(kLockFile);
  for (;;) {
    if (auto error = fs.TryLock(lockPath, lock))
      return JournalRefusal{
          false, FileErrorOf(FileErrorKind::Create, lockPath, *error, FileErrorCause::Journal)};
    if (lock) break;
    if (std::chrono::steady_clock::now() >= deadline) return JournalRefusal{true, std::nullopt};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  JournalSession session(fs, directory, std::move(lock));
  session.folder_ = folder;
  if (auto error = session.Recover()) return JournalRefusal{false, std::move(error)};
  return session;
}

std::string JournalSession::EntryPath(std::uint64_t number) const {
  return folder_ + NumberName(number) + fs_->Separator();
}

std::optional<FileError> JournalSession::EntryNumbers(std::vector<std::uint64_t>& numbers) {
  numbers.clear();
  const auto error = fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    std::uint64_t number = 0;
    if (name.size() == kNumberDigits && ParseNumber(name, number)) numbers.push_back(number);
  });
  if (error) return FileErrorOf(FileErrorKind::Open, folder_, *error);
  std::sort(numbers.begin(), numbers.end());
  return std::nullopt;
}

std::optional<FileError> JournalSession::ReadEntry(std::uint64_t number,
                                                   std::optional<StoredCommand>& read) {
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
  // Whether a record is there; a check that fails is an error, never "not there".
  const auto present = [&](std::string_view name, bool& there) -> std::optional<FileError> {
    EntryInfo info;
    const std::string path = entry.path + std::string(name);
    if (auto error = fs_->Inspect(path, info))
      return FileErrorOf(FileErrorKind::Open, path, *error);
    if (info.kind != EntryKind::Missing && info.kind != EntryKind::File) return damaged();
    there = info.kind == EntryKind::File;
    return std::nullopt;
  };
  std::string text;
  bool there = false;
  if (auto error = present(kManifest, there)) return error;
  if (!there) return std::nullopt;
  if (auto error = fs_->ReadFile(entry.path + std::string(kManifest), text)) return error;
  if (!ParseManifest(text, entry, *fs_)) return damaged();
  if (auto error = present(kCommitted, there)) return error;
  if (there) {
    if (auto error = fs_->ReadFile(entry.path + std::string(kCommitted), text)) return error;
    if (!ParseCommitted(text, entry)) return damaged();
    entry.committed = true;
  }
  if (auto error = present(kUndoing, there)) return error;
  if (there) {
    if (auto error = fs_->ReadFile(entry.path + std::string(kUndoing), text)) return error;
    bool whole = true;
    ForEachLine(text, [&](std::string_view line) {
      std::size_t n = 0;
      if (ParseNumber(line, n) && entry.files.count(n))
        entry.undoingFiles.push_back(n);
      else
        whole = false;
    });
    if (!whole || !entry.committed) return damaged();
    entry.undoing = true;
  }
  read = std::move(entry);
  return std::nullopt;
}

std::optional<FileError> JournalSession::Flush() {
  if (auto error = fs_->FlushFileSystem(directory_.path()))
    return FileErrorOf(FileErrorKind::Write, directory_.path(), *error);
  return std::nullopt;
}

std::optional<FileError> JournalSession::CheckStillHeld(bool& held) const {
  held = true;
  if (!lock_) return std::nullopt;
  if (auto error = lock_->CheckInPlace(held)) {
    held = true;  // not known to be gone: the error stops the command instead
    return FileErrorOf(FileErrorKind::Open, folder_ + std::string(kLockFile), *error);
  }
  return std::nullopt;
}

// Every file gets the bytes it had before the command. Safe to repeat: a kill
// part-way leaves it for the next session to finish. Whatever cannot be
// looked at is not guessed at: the roll back is then not whole.
bool JournalSession::RollBack(const StoredCommand& entry) {
  bool whole = true;
  // Without its commit record the entry can never be undone, nor mistaken
  // for a command that finished.
  if (entry.committed && fs_->RemoveFile(entry.path + std::string(kCommitted))) return false;
  for (const auto& [n, file] : entry.files) {
    const std::string path = directory_.PathOf(file.name);
    if (file.append) {
      EntryInfo info;
      if (fs_->Inspect(path, info)) {
        whole = false;
        continue;
      }
      if (info.kind != EntryKind::File || info.size <= file.oldSize) continue;
      whole = !fs_->CutFile(path, file.oldSize) && whole;
      continue;
    }
    EntryInfo kept;
    if (fs_->Inspect(entry.path + KeptName(n), kept)) {
      whole = false;
      continue;
    }
    if (kept.kind == EntryKind::Missing) continue;  // put back already
    // A file that is still its kept version was never changed: left alone.
    FileIdentity keptFile, nowFile;
    if (fs_->Identify(entry.path + KeptName(n), keptFile)) {
      whole = false;
      continue;
    }
    const auto now = fs_->Identify(path, nowFile);
    if (!now && nowFile == keptFile) continue;
    if (now && now->reason != ErrorReason::NotFound) {
      whole = false;
      continue;
    }
    whole = !fs_->Move(entry.path + KeptName(n), path) && whole;
  }
  if (!whole || Flush()) return false;
  RemoveTemporaries(entry);
  return !Drop(entry.number);
}

// Puts back the versions an undo was replacing, and ends the undo.
bool JournalSession::RollBackUndo(const StoredCommand& entry) {
  bool whole = true;
  for (const std::size_t n : entry.undoingFiles) {
    const auto file = entry.files.find(n);
    if (file == entry.files.end()) continue;
    EntryInfo now;
    if (fs_->Inspect(entry.path + NowName(n), now)) {
      whole = false;
      continue;
    }
    if (now.kind == EntryKind::Missing) continue;
    whole = !fs_->Move(entry.path + NowName(n), directory_.PathOf(file->second.name)) && whole;
  }
  if (!whole || Flush()) return false;
  for (const std::size_t n : entry.undoingFiles) {
    fs_->RemoveFile(entry.path + NowName(n));
    fs_->RemoveFile(entry.path + RestoreName(n));
  }
  RemoveTemporaries(entry);
  return !fs_->RemoveFile(entry.path + std::string(kUndoing));
}

// The temporary files of saves that a kill cut short, and only those this
// entry's saves made: each folder that holds one of its files is looked at
// for names the entry's mark shows to be its own.
void JournalSession::RemoveTemporaries(const StoredCommand& entry) {
  if (!IsMark(entry.mark)) return;
  std::map<std::string, std::vector<std::string>> names;  // by folder
  for (const auto& [n, file] : entry.files) {
    const std::string path = directory_.PathOf(file.name);
    std::size_t cut = path.size();
    while (cut > 0 && !fs_->IsSeparator(path[cut - 1])) --cut;
    names[path.substr(0, cut)].push_back(path.substr(cut));
  }
  for (const auto& inFolder : names) {
    const std::string& folder = inFolder.first;
    const std::vector<std::string>& files = inFolder.second;
    std::vector<std::string> found;
    fs_->ListFolder(folder, [&](std::string_view name, EntryKind kind) {
      if (kind != EntryKind::File) return;
      for (const std::string& file : files)
        if (IsTemporaryOf(name, file, entry.mark)) {
          found.emplace_back(name);
          return;
        }
    });
    for (const std::string& name : found) fs_->RemoveFile(folder + name);
  }
}

// Removes an entry: renaming it first makes the removal one step, whatever
// part of the deleting a kill interrupts.
std::optional<SystemError> JournalSession::Drop(std::uint64_t number) {
  const std::string path = EntryPath(number);
  const std::string folder = path.substr(0, path.size() - 1);
  const std::string trash = folder + std::string(kTrash);
  if (auto error = fs_->Move(folder, trash)) return error;
  std::vector<std::string> names;
  fs_->ListFolder(trash, [&](std::string_view name, EntryKind) { names.emplace_back(name); });
  for (const std::string& name : names) fs_->RemoveFile(trash + fs_->Separator() + name);
  fs_->RemoveFolder(trash);
  return std::nullopt;
}

struct JournalSession::ReadBack {
  std::uint64_t number;
  std::optional<StoredCommand> entry;
};

std::optional<FileError> JournalSession::ReadAll(std::vector<ReadBack>& entries) {
  entries.clear();
  std::vector<std::uint64_t> numbers;
  if (auto error = EntryNumbers(numbers)) return error;
  for (const std::uint64_t number : numbers) {
    ReadBack read{number, std::nullopt};
    if (auto error = ReadEntry(number, read.entry)) return error;
    entries.push_back(std::move(read));
  }
  return std::nullopt;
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
  for (const std::string& path : {folder, folder + fs.Separator() + std::string(kLockFile)}) {
    EntryInfo entry;
    if (auto error = fs.Inspect(path, entry)) return FileErrorOf(FileErrorKind::Open, path, *error);
    if (entry.kind == EntryKind::Missing) continue;
    if (auto error = fs.CheckWritable(path))
      return FileErrorOf(FileErrorKind::Create, path, *error, FileErrorCause::Journal);
  }
  JournalSession reader(fs, directory, nullptr);
  reader.folder_ = folder + fs.Separator();
  std::vector<ReadBack> entries;
  if (auto error = reader.ReadAll(entries)) return error;
  for (const ReadBack& read : entries)
    if (read.entry && (!read.entry->committed || read.entry->undoing)) recoveryPending = true;
  return std::nullopt;
}

std::optional<FileError> JournalSession::Recover() {
  // Nothing is done on a journal that cannot be read whole: a guess could
  // put old bytes over new ones, or write where no command of ours did.
  std::vector<ReadBack> entries;
  if (auto error = ReadAll(entries)) return error;
  std::vector<std::string> trash;
  fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    if (name.ends_with(kTrash)) trash.emplace_back(name);
  });
  for (const std::string& name : trash) {
    std::vector<std::string> names;
    const std::string path = folder_ + name;
    fs_->ListFolder(path, [&](std::string_view inner, EntryKind) { names.emplace_back(inner); });
    for (const std::string& inner : names) fs_->RemoveFile(path + fs_->Separator() + inner);
    fs_->RemoveFolder(path);
  }

  const auto cannotRestore = [](const StoredCommand& entry) {
    return FileError{FileErrorKind::Create, entry.path, 0, {}, FileErrorCause::Journal};
  };
  for (const auto& [number, entry] : entries) {
    if (!entry) {
      // Its manifest never became whole, so no drop file was touched.
      EntryInfo committed;
      const std::string path = EntryPath(number) + std::string(kCommitted);
      if (auto error = fs_->Inspect(path, committed))
        return FileErrorOf(FileErrorKind::Open, path, *error);
      if (committed.kind == EntryKind::Missing) Drop(number);
      continue;
    }
    if (!entry->committed) {
      if (!RollBack(*entry)) return cannotRestore(*entry);
      ++recovery_.commandsRolledBack;
    } else if (entry->undoing) {
      if (!RollBackUndo(*entry)) return cannotRestore(*entry);
      ++recovery_.undosRolledBack;
    }
  }
  return std::nullopt;
}

OperationSummary JournalSession::Run(const Targets& targets, const Edit& edit, Command command,
                                     const CommandFields& typed, const RunOptions& options) {
  const DropFiles files(*fs_, directory_);
  const bool appending = std::holds_alternative<AddEntry>(edit.action);

  // The plan: every file the edit may write, checked before any changes.
  if (auto error = targets.ListingError()) return StoppedBeforeChanging(edit, std::move(*error));
  if (auto refused = CheckEncodings(directory_, targets, edit, *fs_))
    return RefusedBeforeChanging(edit, std::move(*refused));
  if (auto error = CheckBeforeChanging(directory_, targets, edit, *fs_))
    return StoppedBeforeChanging(edit, std::move(*error));
  std::map<std::string, std::size_t> planned;
  std::set<FileIdentity> identities;
  std::vector<std::pair<std::size_t, StoredCommand::File>> plan;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    const std::string path = directory_.PathOf(targets.FileName(i));
    std::string real;
    if (auto error = files.RealPathOf(path, real)) {
      // What our own checks refuse, the edit passes over or stops at; a call
      // that failed leaves the file unknown, so nothing starts.
      if (error->cause == FileErrorCause::System) return StoppedBeforeChanging(edit, *error);
      continue;
    }
    if (!directory_.Holds(real) || planned.count(real)) continue;
    StoredCommand::File file;
    file.append = appending;
    file.name = real.substr(directory_.path().size());
    EntryInfo info;
    if (auto error = fs_->Inspect(real, info))
      return StoppedBeforeChanging(edit, FileErrorOf(FileErrorKind::Open, real, *error));
    if (info.kind != EntryKind::File) continue;
    // One file under several names is one file: the edit works on it once.
    FileIdentity identity;
    if (auto error = fs_->Identify(real, identity))
      return StoppedBeforeChanging(edit, FileErrorOf(FileErrorKind::Open, real, *error));
    if (!identities.insert(identity).second) continue;
    // Adding to a file with other names writes it anew (drop_files.h), so
    // its old version is kept as for a rewrite.
    file.append = appending && identity.links <= 1;
    if (file.append) file.oldSize = info.size;
    // A read-only file passed the check only because the edit leaves it as it
    // is: nothing to keep, and nothing of it for a roll back to replace.
    if (!file.append && info.readOnly) continue;
    planned.emplace(real, plan.size());
    plan.emplace_back(plan.size(), std::move(file));
  }

  // The journal entry, whole on disk before the first drop file changes.
  JournalEntry facts;
  facts.time = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  facts.command = command;
  facts.typed = typed;
  std::vector<std::uint64_t> numbers;
  if (auto error = EntryNumbers(numbers)) return StoppedBeforeChanging(edit, std::move(*error));
  const std::uint64_t number = numbers.empty() ? 1 : numbers.back() + 1;
  StoredCommand entry;
  entry.number = number;
  entry.path = EntryPath(number);
  entry.mark = NewMark();
  for (const auto& [n, file] : plan) entry.files[n] = file;

  const auto stopBeforeStart = [&](FileError error) {
    Drop(number);
    return StoppedBeforeChanging(edit, std::move(error));
  };
  if (auto error = fs_->MakeFolder(entry.path.substr(0, entry.path.size() - 1), false))
    return StoppedBeforeChanging(
        edit, FileErrorOf(FileErrorKind::Create, entry.path, *error, FileErrorCause::Journal));
  const std::string manifest = entry.path + std::string(kManifest);
  if (auto error = fs_->ReplaceFile(manifest, ManifestText(facts, entry.mark, plan)))
    return stopBeforeStart(std::move(*error));
  for (const auto& [n, file] : plan) {
    if (file.append) continue;
    if (auto error = fs_->KeepVersion(directory_.PathOf(file.name), entry.path + KeptName(n)))
      return stopBeforeStart(FileErrorOf(FileErrorKind::Create, entry.path + KeptName(n), *error));
  }
  if (auto error = Flush()) return stopBeforeStart(std::move(*error));

  RecordingFileSystem recording(*fs_, planned);
  OperationSummary summary;
  {
    MarkedTemporaries marked(*fs_, entry.mark);
    summary = RunEdit(directory_, targets, edit, recording, options);
  }
  const auto rollBack = [&](OperationSummary& stopped) {
    // Only what this command changed is touched: a file it never wrote may
    // be held by another program.
    StoredCommand changed = entry;
    std::erase_if(changed.files, [&](const auto& file) {
      return !file.second.append && !recording.written().count(file.first);
    });
    stopped.rolledBack = RollBack(changed);
    if (stopped.rolledBack) {
      stopped.filesWritten = stopped.entriesChanged = stopped.entriesAdded =
          stopped.entriesRemoved = 0;
      stopped.skipped.clear();
    }
    return stopped;
  };
  // The journal's folder went while the edit ran: the kept versions went
  // with it, so the files stay as the edit left them, and the report says so.
  bool held = true;
  if (auto error = CheckStillHeld(held); error && !summary.stoppedBy) summary.stoppedBy = error;
  if (!held) {
    summary.stoppedBy =
        FileError{FileErrorKind::Write, folder_, 0, {}, FileErrorCause::JournalGone};
    summary.rolledBack = false;
    return summary;
  }
  if (summary.stoppedBy) return rollBack(summary);
  if (recording.written().empty()) {
    Drop(number);
    return summary;
  }

  // The commit record: what each changed file holds now, to know at undo
  // whether anything changed it since.
  std::string committed = "counts " + std::to_string(recording.written().size()) + " " +
                          std::to_string(EntriesOf(summary)) + "\n";
  for (const auto& [n, written] : recording.written()) {
    EntryInfo info;
    const std::string path = directory_.PathOf(entry.files[n].name);
    if (auto error = fs_->Inspect(path, info)) {
      summary.stoppedBy = FileErrorOf(FileErrorKind::Open, path, *error);
      return rollBack(summary);
    }
    committed += "file " + std::to_string(n) + " " + std::to_string(info.size) + " " +
                 std::to_string(info.modifiedNs) + " " +
                 (entry.files[n].append ? Hash(written.appended) : written.hash) + "\n";
  }
  committed += kEnd;
  committed += "\n";
  std::optional<FileError> error =
      fs_->ReplaceFile(entry.path + std::string(kCommitted), committed);
  if (!error) error = Flush();
  if (error) {
    entry.committed = true;  // the record may be there: roll back removes it first
    summary.stoppedBy = std::move(error);
    return rollBack(summary);
  }
  // Old versions of files the edit left as they were are not needed.
  for (const auto& [n, file] : plan)
    if (!file.append && !recording.written().count(n)) fs_->RemoveFile(entry.path + KeptName(n));
  return summary;
}

std::optional<FileError> JournalSession::History(std::vector<JournalEntry>& history) {
  history.clear();
  std::vector<ReadBack> entries;
  if (auto error = ReadAll(entries)) return error;
  for (auto read = entries.rbegin(); read != entries.rend(); ++read)
    if (read->entry && read->entry->committed && !read->entry->undoing)
      history.push_back(read->entry->facts);
  return std::nullopt;
}

UndoSummary JournalSession::UndoLast() {
  UndoSummary result;
  const auto stopBeforeStart = [&](FileError error) {
    result.stoppedBy = std::move(error);
    result.rolledBack = true;
    return result;
  };
  std::vector<ReadBack> entries;
  if (auto error = ReadAll(entries)) return stopBeforeStart(std::move(*error));
  std::optional<StoredCommand> entry;
  for (auto read = entries.rbegin(); read != entries.rend() && !entry; ++read)
    if (read->entry && read->entry->committed) entry = std::move(read->entry);
  if (!entry) return result;
  result.undone = entry->facts;

  // Files changed since the command are left alone; the others must all be
  // restorable before any is restored. A file that cannot be looked at or
  // read stops the undo: it is not known to have changed.
  const DropFiles files(*fs_, directory_);
  std::vector<std::size_t> restore;
  for (const auto& [n, file] : entry->files) {
    if (!file.changed) continue;
    const std::string path = directory_.PathOf(file.name);
    EntryInfo info;
    if (auto error = fs_->Inspect(path, info))
      return stopBeforeStart(FileErrorOf(FileErrorKind::Open, path, *error));
    std::string bytes;
    if (info.kind == EntryKind::File && info.size == file.size) {
      if (auto error = fs_->ReadFile(path, bytes)) return stopBeforeStart(std::move(*error));
    }
    // The bytes decide, not the time: undoing a later command puts back the
    // same bytes under a new modification time.
    const bool same =
        info.kind == EntryKind::File && info.size == file.size && bytes.size() >= file.oldSize &&
        Hash(std::string_view(bytes).substr(file.append ? file.oldSize : 0)) == file.hash;
    if (!same) {
      result.setAside.push_back(file.name);
      continue;
    }
    if (auto error = files.CheckSavable(path)) return stopBeforeStart(std::move(*error));
    if (auto error = fs_->CheckNotInUse(path))
      return stopBeforeStart(FileErrorOf(FileErrorKind::Open, path, *error));
    if (!file.append) {
      EntryInfo kept;
      const std::string keptPath = entry->path + KeptName(n);
      if (auto error = fs_->Inspect(keptPath, kept))
        return stopBeforeStart(FileErrorOf(FileErrorKind::Open, keptPath, *error));
      if (kept.kind != EntryKind::File)
        return stopBeforeStart(
            FileErrorOf(FileErrorKind::Open, keptPath, fs_->ErrorFor(Condition::NotFound)));
    }
    restore.push_back(n);
  }
  // The undo ends by dropping its entry from the journal's folder: a folder
  // that cannot take that would leave the undo to be reversed by the next
  // command, so it does not start.
  const std::string probe = EntryPath(entry->number);
  const std::string trash = probe.substr(0, probe.size() - 1) + std::string(kTrash);
  if (auto error = fs_->MakeFolder(trash, false))
    return stopBeforeStart(
        FileErrorOf(FileErrorKind::Create, folder_, *error, FileErrorCause::Journal));
  if (auto error = fs_->RemoveFolder(trash))
    return stopBeforeStart(
        FileErrorOf(FileErrorKind::Create, folder_, *error, FileErrorCause::Journal));

  // The versions the undo replaces are kept first, so that a stop or a kill
  // can put them back.
  entry->undoing = true;
  entry->undoingFiles = restore;
  const auto stop = [&](FileError error) {
    result.rolledBack = RollBackUndo(*entry);
    result.stoppedBy = std::move(error);
    return result;
  };
  for (const std::size_t n : restore) {
    // An undo killed before it wrote its list may have left these behind.
    fs_->RemoveFile(entry->path + NowName(n));
    fs_->RemoveFile(entry->path + RestoreName(n));
    if (auto error =
            fs_->KeepVersion(directory_.PathOf(entry->files[n].name), entry->path + NowName(n)))
      return stop(FileErrorOf(FileErrorKind::Create, entry->path + NowName(n), *error));
  }
  std::string undoing;
  for (const std::size_t n : restore) undoing += std::to_string(n) + "\n";
  if (auto error = fs_->ReplaceFile(entry->path + std::string(kUndoing), undoing))
    return stop(std::move(*error));
  if (auto error = Flush()) return stop(std::move(*error));

  {
    MarkedTemporaries marked(*fs_, entry->mark);
    for (const std::size_t n : restore) {
      const StoredCommand::File& file = entry->files[n];
      const std::string path = directory_.PathOf(file.name);
      // A new file, not cut in place: the version kept as now-<n> is the
      // same file until then.
      if (file.append) {
        std::string bytes;
        std::optional<FileError> error = fs_->ReadFile(path, bytes);
        if (!error) error = fs_->ReplaceFile(path, std::string_view(bytes).substr(0, file.oldSize));
        if (error) return stop(std::move(*error));
        continue;
      }
      // The kept version stays in the entry until the undo is complete.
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
    result.stoppedBy = FileError{FileErrorKind::Write, folder_, 0, {}, FileErrorCause::JournalGone};
    result.filesRestored = restore.size();
    return result;
  }
  if (auto error = Drop(entry->number))
    return stop(FileErrorOf(FileErrorKind::Create, folder_, *error, FileErrorCause::Journal));
  Flush();
  result.filesRestored = restore.size();
  return result;
}

void JournalSession::Prune(std::size_t keep) {
  // Pruning only tidies up: a journal it cannot read whole is left as it is.
  std::vector<ReadBack> entries;
  if (ReadAll(entries)) return;
  std::vector<std::uint64_t> kept;
  for (const ReadBack& read : entries)
    if (read.entry && read.entry->committed && !read.entry->undoing) kept.push_back(read.number);
  if (kept.size() <= keep) return;
  for (std::size_t i = 0; i + keep < kept.size(); ++i) Drop(kept[i]);
}

OperationSummary RunCommand(const PreparedCommand& prepared, JournalSession& journal,
                            const RunOptions& options) {
  return journal.Run(TargetsOf(prepared, journal.fs()), prepared.edit, prepared.command,
                     prepared.typed, options);
}

}  // namespace droprate::droptable
