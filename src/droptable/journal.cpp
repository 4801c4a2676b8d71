#include "droptable/journal.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <thread>

#include "droptable/drop_files.h"
#include "droptable/forwarding_file_system.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace droptable {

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

FileError JournalError(FileErrorKind kind, const std::string& path, const SystemError& error) {
  return {kind, path, error.code, error.message};
}

// A temporary file a killed save left beside a drop file: "." + the drop
// file's name + "." + six letters + ".tmp".
bool IsTemporaryOfASave(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(".tmp") || name.size() < 1 + 4 + 1 + 6 + 4)
    return false;
  const std::string_view inner = name.substr(1, name.size() - 1 - 4);
  return inner[inner.size() - 7] == '.' && EndsWithTxt(inner.substr(0, inner.size() - 7));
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
    EntryInfo before;
    disk().Inspect(path, before, false);
    if (auto error = disk().AppendToFile(path, bytes, lineEnd)) return error;
    EntryInfo after;
    disk().Inspect(path, after, false);
    std::string& appended = written_[found->second].appended;
    if (after.size - before.size > bytes.size()) appended.append(lineEnd);
    appended.append(bytes);
    return std::nullopt;
  }

 private:
  // Nothing is written that the journal could not take back.
  FileError Unplanned(FileErrorKind kind, const std::string& path) const {
    const SystemError denied = ErrorFor(Condition::AccessDenied);
    return {kind, path, denied.code, denied.message};
  }

  const std::map<std::string, std::size_t>& planned_;
  std::map<std::size_t, Written> written_;
};

std::string ManifestText(const JournalEntry& facts,
                         const std::vector<std::pair<std::size_t, StoredCommand::File>>& files) {
  std::string text(kHeader);
  text += "\ntime " + std::to_string(facts.time);
  text += "\ncommand " + std::to_string(static_cast<int>(facts.command));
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

std::variant<JournalSession, JournalRefusal> JournalSession::Open(const DropDirectory& directory,
                                                                  FileSystem& fs,
                                                                  std::chrono::milliseconds wait) {
  const std::string folder = directory.PathOf(kJournalFolderName) + fs.Separator();
  if (auto error = fs.MakeFolder(folder.substr(0, folder.size() - 1), /*hidden=*/true))
    return JournalRefusal{false, JournalError(FileErrorKind::Create, folder, *error)};

  std::unique_ptr<HeldLock> lock;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::string lockPath = folder + std::string(kLockFile);
  for (;;) {
    if (auto error = fs.TryLock(lockPath, lock))
      return JournalRefusal{false, JournalError(FileErrorKind::Create, lockPath, *error)};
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

std::vector<std::uint64_t> JournalSession::EntryNumbers() {
  std::vector<std::uint64_t> numbers;
  fs_->ListFolder(folder_, [&](std::string_view name, EntryKind) {
    std::uint64_t number = 0;
    if (name.size() == kNumberDigits && ParseNumber(name, number)) numbers.push_back(number);
  });
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::optional<StoredCommand> JournalSession::ReadEntry(std::uint64_t number, bool* damaged) {
  StoredCommand entry;
  entry.number = number;
  entry.facts.number = number;
  entry.path = EntryPath(number);
  if (damaged) *damaged = false;
  // A manifest is put in place whole, in one step, and the commit record
  // after it: one that is there but cannot be read did not come from a
  // command of ours that was cut short.
  const auto unreadable = [&] {
    if (damaged) *damaged = true;
    return std::nullopt;
  };
  std::string text;
  EntryInfo info;
  fs_->Inspect(entry.path + std::string(kManifest), info);
  if (info.kind == EntryKind::Missing) return std::nullopt;
  if (fs_->ReadFile(entry.path + std::string(kManifest), text) || !ParseManifest(text, entry, *fs_))
    return unreadable();
  fs_->Inspect(entry.path + std::string(kCommitted), info);
  if (info.kind != EntryKind::Missing) {
    if (fs_->ReadFile(entry.path + std::string(kCommitted), text) || !ParseCommitted(text, entry))
      return unreadable();
    entry.committed = true;
  }
  fs_->Inspect(entry.path + std::string(kUndoing), info);
  if (info.kind != EntryKind::Missing &&
      fs_->ReadFile(entry.path + std::string(kUndoing), text) == std::nullopt) {
    entry.undoing = true;
    ForEachLine(text, [&](std::string_view line) {
      std::size_t n = 0;
      if (ParseNumber(line, n)) entry.undoingFiles.push_back(n);
    });
  }
  return entry;
}

std::optional<FileError> JournalSession::Flush() {
  if (auto error = fs_->FlushFileSystem(directory_.path()))
    return FileError{FileErrorKind::Write, directory_.path(), error->code, error->message};
  return std::nullopt;
}

// Every file gets the bytes it had before the command. Safe to repeat: a kill
// part-way leaves it for the next session to finish.
bool JournalSession::RollBack(const StoredCommand& entry) {
  bool whole = true;
  // Without its commit record the entry can never be undone, nor mistaken
  // for a command that finished.
  if (entry.committed && fs_->RemoveFile(entry.path + std::string(kCommitted))) return false;
  for (const auto& [n, file] : entry.files) {
    const std::string path = directory_.PathOf(file.name);
    if (file.append) {
      EntryInfo info;
      if (fs_->Inspect(path, info) || info.kind != EntryKind::File || info.size <= file.oldSize)
        continue;
      std::string bytes;
      whole = !fs_->ReadFile(path, bytes) &&
              !fs_->ReplaceFile(path, std::string_view(bytes).substr(0, file.oldSize)) && whole;
      continue;
    }
    EntryInfo kept;
    fs_->Inspect(entry.path + KeptName(n), kept);
    if (kept.kind == EntryKind::Missing) continue;  // put back already
    whole = !fs_->Move(entry.path + KeptName(n), path) && whole;
  }
  if (!whole || Flush()) return false;
  Drop(entry.number);
  return true;
}

// Puts back the versions an undo was replacing, and ends the undo.
bool JournalSession::RollBackUndo(const StoredCommand& entry) {
  bool whole = true;
  for (const std::size_t n : entry.undoingFiles) {
    const auto file = entry.files.find(n);
    if (file == entry.files.end()) continue;
    EntryInfo now;
    fs_->Inspect(entry.path + NowName(n), now);
    if (now.kind == EntryKind::Missing) continue;
    whole = !fs_->Move(entry.path + NowName(n), directory_.PathOf(file->second.name)) && whole;
  }
  if (!whole || Flush()) return false;
  for (const std::size_t n : entry.undoingFiles) {
    fs_->RemoveFile(entry.path + NowName(n));
    fs_->RemoveFile(entry.path + RestoreName(n));
  }
  return !fs_->RemoveFile(entry.path + std::string(kUndoing));
}

// Removes an entry: renaming it first makes the removal one step, whatever
// part of the deleting a kill interrupts.
void JournalSession::Drop(std::uint64_t number) {
  const std::string path = EntryPath(number);
  const std::string folder = path.substr(0, path.size() - 1);
  const std::string trash = folder + std::string(kTrash);
  if (fs_->Move(folder, trash)) return;
  std::vector<std::string> names;
  fs_->ListFolder(trash, [&](std::string_view name, EntryKind) { names.emplace_back(name); });
  for (const std::string& name : names) fs_->RemoveFile(trash + fs_->Separator() + name);
  fs_->RemoveFolder(trash);
}

std::optional<FileError> JournalSession::FindDamage(const DropDirectory& directory,
                                                    FileSystem& fs) {
  JournalSession reader(fs, directory, nullptr);
  reader.folder_ = directory.PathOf(kJournalFolderName) + fs.Separator();
  return reader.Damage();
}

struct JournalSession::ReadBack {
  std::uint64_t number;
  std::optional<StoredCommand> entry;
};

std::optional<FileError> JournalSession::Damage(std::vector<ReadBack>* entries) {
  for (const std::uint64_t number : EntryNumbers()) {
    bool damaged = false;
    std::optional<StoredCommand> entry = ReadEntry(number, &damaged);
    if (damaged)
      return FileError{FileErrorKind::Open, EntryPath(number), 0, kJournalDamagedMessage,
                       FileErrorCause::JournalDamaged};
    if (entries) entries->push_back({number, std::move(entry)});
  }
  return std::nullopt;
}

std::optional<FileError> JournalSession::Recover() {
  // Nothing is done on a journal that cannot be read whole: a guess could
  // put old bytes over new ones, or write where no command of ours did.
  std::vector<ReadBack> entries;
  if (auto error = Damage(&entries)) return error;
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

  bool rolledBack = false;
  for (const auto& [number, entry] : entries) {
    if (!entry) {
      // Its manifest never became whole, so no drop file was touched.
      EntryInfo committed;
      fs_->Inspect(EntryPath(number) + std::string(kCommitted), committed);
      if (committed.kind == EntryKind::Missing) Drop(number);
      continue;
    }
    if (!entry->committed) {
      if (!RollBack(*entry))
        return FileError{FileErrorKind::Create, entry->path, 0, "Cannot restore the files"};
      ++recovery_.commandsRolledBack;
      rolledBack = true;
    } else if (entry->undoing) {
      if (!RollBackUndo(*entry))
        return FileError{FileErrorKind::Create, entry->path, 0, "Cannot restore the files"};
      ++recovery_.undosRolledBack;
      rolledBack = true;
    }
  }
  if (rolledBack) {
    // Saves the kill interrupted left their temporary files beside the drop files.
    std::vector<std::string> temporaries;
    fs_->ListFolder(directory_.path(), [&](std::string_view name, EntryKind kind) {
      if (kind == EntryKind::File && IsTemporaryOfASave(name)) temporaries.emplace_back(name);
    });
    for (const std::string& name : temporaries) fs_->RemoveFile(directory_.PathOf(name));
  }
  return std::nullopt;
}

OperationSummary JournalSession::Run(const Targets& targets, const Edit& edit, Command command,
                                     const CommandFields& typed, const RunOptions& options) {
  const DropFiles files(*fs_, directory_);
  const bool appending = std::holds_alternative<AddEntry>(edit.action);

  // The plan: every file the edit may write, checked before any changes.
  if (auto refused = CheckEncodings(directory_, targets, edit, *fs_))
    return RefusedBeforeChanging(edit, std::move(*refused));
  if (auto error = CheckBeforeChanging(directory_, targets, edit, *fs_))
    return StoppedBeforeChanging(edit, std::move(*error));
  std::map<std::string, std::size_t> planned;
  std::vector<std::pair<std::size_t, StoredCommand::File>> plan;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    const std::string path = directory_.PathOf(targets.FileName(i));
    const std::optional<std::string> real = files.RealPathOf(path);
    if (!real || !directory_.Holds(*real) || planned.count(*real)) continue;
    StoredCommand::File file;
    file.append = appending;
    file.name = real->substr(directory_.path().size());
    EntryInfo info;
    if (fs_->Inspect(*real, info) || info.kind != EntryKind::File) continue;
    if (appending) file.oldSize = info.size;
    // A read-only file passed the check only because the edit leaves it as it
    // is: nothing to keep, and nothing of it for a roll back to replace.
    if (!appending && info.readOnly) continue;
    planned.emplace(*real, plan.size());
    plan.emplace_back(plan.size(), std::move(file));
  }

  // The journal entry, whole on disk before the first drop file changes.
  JournalEntry facts;
  facts.time = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  facts.command = command;
  facts.typed = typed;
  const std::vector<std::uint64_t> numbers = EntryNumbers();
  const std::uint64_t number = numbers.empty() ? 1 : numbers.back() + 1;
  StoredCommand entry;
  entry.number = number;
  entry.path = EntryPath(number);
  for (const auto& [n, file] : plan) entry.files[n] = file;

  const auto stopBeforeStart = [&](FileError error) {
    Drop(number);
    return StoppedBeforeChanging(edit, std::move(error));
  };
  if (auto error = fs_->MakeFolder(entry.path.substr(0, entry.path.size() - 1), false))
    return stopBeforeStart(JournalError(FileErrorKind::Create, entry.path, *error));
  const std::string manifest = entry.path + std::string(kManifest);
  if (auto error = fs_->ReplaceFile(manifest, ManifestText(facts, plan)))
    return stopBeforeStart(std::move(*error));
  for (const auto& [n, file] : plan) {
    if (file.append) continue;
    if (auto error = fs_->KeepVersion(directory_.PathOf(file.name), entry.path + KeptName(n)))
      return stopBeforeStart(JournalError(FileErrorKind::Create, entry.path + KeptName(n), *error));
  }
  if (auto error = Flush()) return stopBeforeStart(std::move(*error));

  RecordingFileSystem recording(*fs_, planned);
  OperationSummary summary = RunEdit(directory_, targets, edit, recording, options);
  const auto rollBack = [&](OperationSummary& stopped) {
    stopped.rolledBack = RollBack(entry);
    if (stopped.rolledBack) {
      stopped.filesWritten = stopped.entriesChanged = stopped.entriesAdded =
          stopped.entriesRemoved = 0;
      stopped.skipped.clear();
    }
    return stopped;
  };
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
    fs_->Inspect(directory_.PathOf(entry.files[n].name), info);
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

std::vector<JournalEntry> JournalSession::History() {
  std::vector<JournalEntry> history;
  const std::vector<std::uint64_t> numbers = EntryNumbers();
  for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
    const std::optional<StoredCommand> entry = ReadEntry(*number);
    if (entry && entry->committed && !entry->undoing) history.push_back(entry->facts);
  }
  return history;
}

UndoSummary JournalSession::UndoLast() {
  UndoSummary result;
  std::optional<StoredCommand> entry;
  const std::vector<std::uint64_t> numbers = EntryNumbers();
  for (auto number = numbers.rbegin(); number != numbers.rend() && !entry; ++number) {
    entry = ReadEntry(*number);
    if (entry && !entry->committed) entry.reset();
  }
  if (!entry) return result;
  result.undone = entry->facts;

  // Files changed since the command are left alone; the others must all be
  // restorable before any is restored.
  const DropFiles files(*fs_, directory_);
  std::vector<std::size_t> restore;
  for (const auto& [n, file] : entry->files) {
    if (!file.changed) continue;
    const std::string path = directory_.PathOf(file.name);
    EntryInfo info;
    std::string bytes;
    // The bytes decide, not the time: undoing a later command puts back the
    // same bytes under a new modification time.
    const bool same =
        !fs_->Inspect(path, info) && info.kind == EntryKind::File && info.size == file.size &&
        !fs_->ReadFile(path, bytes) && bytes.size() >= file.oldSize &&
        Hash(std::string_view(bytes).substr(file.append ? file.oldSize : 0)) == file.hash;
    if (!same) {
      result.setAside.push_back(file.name);
      continue;
    }
    if (auto error = files.CheckSavable(path)) {
      result.stoppedBy = std::move(error);
      return result;
    }
    if (!file.append) {
      EntryInfo kept;
      fs_->Inspect(entry->path + KeptName(n), kept);
      if (kept.kind != EntryKind::File) {
        const SystemError missing = fs_->ErrorFor(Condition::NotFound);
        result.stoppedBy = FileError{FileErrorKind::Open, entry->path + KeptName(n), missing.code,
                                     missing.message};
        return result;
      }
    }
    restore.push_back(n);
  }

  // The versions the undo replaces are kept first, so that a stop or a kill
  // can put them back.
  entry->undoing = true;
  entry->undoingFiles = restore;
  const auto stop = [&](FileError error) {
    RollBackUndo(*entry);
    result.stoppedBy = std::move(error);
    return result;
  };
  for (const std::size_t n : restore) {
    // An undo killed before it wrote its list may have left these behind.
    fs_->RemoveFile(entry->path + NowName(n));
    fs_->RemoveFile(entry->path + RestoreName(n));
    if (auto error =
            fs_->KeepVersion(directory_.PathOf(entry->files[n].name), entry->path + NowName(n)))
      return stop(JournalError(FileErrorKind::Create, entry->path + NowName(n), *error));
  }
  std::string undoing;
  for (const std::size_t n : restore) undoing += std::to_string(n) + "\n";
  if (auto error = fs_->ReplaceFile(entry->path + std::string(kUndoing), undoing))
    return stop(std::move(*error));
  if (auto error = Flush()) return stop(std::move(*error));

  for (const std::size_t n : restore) {
    const StoredCommand::File& file = entry->files[n];
    const std::string path = directory_.PathOf(file.name);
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
      return stop(JournalError(FileErrorKind::Create, path, *error));
    if (auto error = fs_->Move(restoring, path))
      return stop(JournalError(FileErrorKind::Create, path, *error));
  }
  if (auto error = Flush()) return stop(std::move(*error));
  Drop(entry->number);
  Flush();
  result.filesRestored = restore.size();
  return result;
}

void JournalSession::Prune(std::size_t keep) {
  std::vector<std::uint64_t> kept;
  for (const std::uint64_t number : EntryNumbers()) {
    const std::optional<StoredCommand> entry = ReadEntry(number);
    if (entry && entry->committed && !entry->undoing) kept.push_back(number);
  }
  if (kept.size() <= keep) return;
  for (std::size_t i = 0; i + keep < kept.size(); ++i) Drop(kept[i]);
}

bool RecoveryPending(const DropDirectory& directory, FileSystem& fs) {
  const std::string folder = directory.PathOf(kJournalFolderName) + fs.Separator();
  bool pending = false;
  fs.ListFolder(folder, [&](std::string_view name, EntryKind) {
    std::uint64_t number = 0;
    if (name.size() != kNumberDigits || !ParseNumber(name, number)) return;
    const std::string entry = folder + std::string(name) + fs.Separator();
    EntryInfo committed, undoing, manifest;
    fs.Inspect(entry + std::string(kCommitted), committed);
    fs.Inspect(entry + std::string(kUndoing), undoing);
    fs.Inspect(entry + std::string(kManifest), manifest);
    if ((committed.kind == EntryKind::Missing && manifest.kind != EntryKind::Missing) ||
        undoing.kind != EntryKind::Missing)
      pending = true;
  });
  return pending;
}

OperationSummary RunCommand(const PreparedCommand& prepared, JournalSession& journal,
                            const RunOptions& options) {
  return journal.Run(TargetsOf(prepared, journal.fs()), prepared.edit, prepared.command,
                     prepared.typed, options);
}

}  // namespace droptable
