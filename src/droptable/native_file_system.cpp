#include "droptable/native_file_system.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "droptable/system_file_system.h"
#include "droptable/temporary_names.h"

namespace droprate::droptable {

// Closes a file when it goes out of scope, unless closed first.
class NativeFileSystem::OpenFile {
 public:
  explicit OpenFile(SystemCalls& calls, FileHandle file = kNoFile) : calls_(calls), file_(file) {}
  ~OpenFile() {
    if (file_ != kNoFile) (void)calls_.Close(file_);  // only on a path that failed already
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  void Take(FileHandle file) { file_ = file; }
  FileHandle get() const { return file_; }
  bool open() const { return file_ != kNoFile; }
  // Closes it now and returns what closing returned.
  int Close() {
    const int result = calls_.Close(file_);
    file_ = kNoFile;
    return result;
  }

 private:
  SystemCalls& calls_;
  FileHandle file_;
};

namespace {

// No single read or write asks for more: Windows counts in 32 bits.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// Writes all of data at offset, or returns the code of the failing write.
int WriteAll(SystemCalls& calls, FileHandle file, std::string_view data, std::uint64_t offset) {
  // A write may take less than it was given, so the loop goes on after what was put: of 10 bytes
  // at offset 100, if 4 are taken, the next call writes 6 at 104. Empty data makes no call.
  while (!data.empty()) {
    std::size_t put = 0;
    const std::size_t chunk = std::min(data.size(), kMostPerCall);
    if (const int code = calls.WriteAt(file, data.data(), chunk, offset, put)) return code;
    // A write that succeeds but puts nothing would keep this loop running forever.
    if (put == 0) return calls.CodeFor(Condition::DeviceError);
    data.remove_prefix(put);
    offset += put;
  }
  return 0;
}

// Whether a code means that no entry is there to look at.
bool Missing(const SystemCalls& calls, int code) {
  // Both classes are an answer rather than a failure: Inspect then leaves its info empty, and
  // CheckInPlace says the lock file is not in place.
  const ErrorClass what = calls.Classify(code);
  return what == ErrorClass::NotFound || what == ErrorClass::CannotExist;
}

// No system call failed, so the code is 0 and the cause alone tells what is wrong.
FileError NotRegularFile(const std::string& path) {
  return {FileErrorKind::Open, path, 0, {}, FileErrorCause::NotRegularFile};
}

// The lock is the open lock file's; it ends when the file is closed.
class NativeLock final : public HeldLock {
 public:
  NativeLock(SystemCalls& calls, FileHandle file, std::string path)
      : calls_(calls), file_(file), path_(std::move(path)) {}
  ~NativeLock() override { (void)calls_.Close(file_); }  // closed all the same: the lock ends

  // Compares the open lock file with what its path names now. They differ once the file was
  // removed or replaced, and then this lock no longer keeps out a process that opens the path
  // anew. inPlace is false on every return but the last.
  std::optional<SystemError> CheckInPlace(bool& inPlace) const override {
    inPlace = false;
    FileStatus held;
    if (const int code = calls_.StatusOf(file_, held)) return calls_.Describe(code);
    FileIdentity named;
    // A link put at the path is looked at itself, not the file it leads to.
    const int code = calls_.Identify(path_, named, /*followLinks=*/false);
    if (code != 0 && Missing(calls_, code)) return std::nullopt;
    if (code != 0) return calls_.Describe(code);
    inPlace = held.identity == named;
    return std::nullopt;
  }

 private:
  SystemCalls& calls_;
  FileHandle file_;
  std::string path_;
};

// Holds a folder for as long as it lives. HoldFolder fills handle after making the object; while
// it is kNoFile, there is nothing to let go.
class NativeHeldFolder final : public HeldFolder {
 public:
  explicit NativeHeldFolder(SystemCalls& calls) : calls_(calls) {}
  ~NativeHeldFolder() override {
    if (handle != kNoFile) calls_.LetFolderGo(handle);
  }
  FileHandle handle = kNoFile;

 private:
  SystemCalls& calls_;
};

}  // namespace

// calls is kept by reference and must outlive this object. The random seed makes it unlikely that
// two processes try the same temporary names; a clash costs one more attempt in CreateTemporary.
NativeFileSystem::NativeFileSystem(SystemCalls& calls)
    : calls_(calls), random_(std::random_device{}()) {}

std::optional<SystemError> NativeFileSystem::ErrorOf(int code) const {
  if (code == 0) return std::nullopt;
  return calls_.Describe(code);
}

// Unlike ErrorOf, it does not test for 0, so it is called only once a code is known to be a
// failure.
FileError NativeFileSystem::Failure(FileErrorKind kind, const std::string& path, int code) const {
  return FileErrorOf(kind, path, calls_.Describe(code));
}

// Only a Transient code leads to another try; success and other failures return at once. After the
// fifth try the caller gets the last code, still Transient. As call may run several times, it must
// do no harm when repeated.
template <class Call>
int NativeFileSystem::Retrying(Call call) {
  constexpr int kTries = 5;  // waits of 50, 100, 200 and 400 ms between them
  for (int attempt = 1;; ++attempt) {
    const int code = call();
    if (code == 0 || attempt == kTries || calls_.Classify(code) != ErrorClass::Transient)
      return code;
    // attempt starts at 1, so the first wait is 25 << 1 = 50 ms, and the four waits come to 750
    // ms.
    calls_.Pause(std::chrono::milliseconds(25 << attempt));
  }
}

// Meant to run inside the call given to Retrying: turning a denial into the probe's Transient code
// is what makes Retrying wait and try again. path is the file that may be held, which for a rename
// is the target.
int NativeFileSystem::HeldInstead(int code, const std::string& path) {
  if (code == 0) return 0;
  const ErrorReason reason = calls_.Describe(code).reason;
  if (reason != ErrorReason::AccessDenied && reason != ErrorReason::SecurityDenied) return code;
  const int probe = calls_.ProbeInUse(path);
  // When the probe succeeds, or fails for another reason, the denial is real and the first code
  // stands.
  return probe != 0 && calls_.Classify(probe) == ErrorClass::Transient ? probe : code;
}

// On success file is open and path names it. Only a taken name leads to another attempt; after 100
// of them the last AlreadyExists code is returned.
int NativeFileSystem::CreateTemporary(const std::string& start, const FileStatus* like,
                                      std::string& path, FileHandle& file) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = start;
    std::uint64_t bits = random_();
    // One 64-bit draw supplies all the letters, read as digits in base 62: bits of 125 give 125 %
    // 62 = 1, "b", then 125 / 62 = 2, "c", then "a" for the rest.
    for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i, bits /= kLetters.size())
      path.push_back(kLetters[bits % kLetters.size()]);
    path.append(kTemporarySuffix);
    // Making the file is itself the test that the name is free; looking first would let another
    // process take the name in between.
    code = calls_.CreateNew(path, like, file);
    if (code == 0 || calls_.Classify(code) != ErrorClass::AlreadyExists) return code;
  }
  return code;
}

std::optional<SystemError> NativeFileSystem::ListFolder(
    const std::string& folder,
    const std::function<void(std::string_view name, EntryKind kind)>& onEntry) {
  return ErrorOf(calls_.ListDirectory(folder, onEntry));
}

// A path with nothing there is no error: info keeps its defaults, and the caller tells by them.
// They are set first, so nothing from an earlier call remains.
std::optional<SystemError> NativeFileSystem::Inspect(const std::string& path, EntryInfo& info,
                                                     bool followLinks) {
  info = EntryInfo{};
  FileStatus status;
  const int found = calls_.Status(path, status, followLinks);
  if (found != 0 && Missing(calls_, found)) return std::nullopt;
  if (found != 0) return calls_.Describe(found);
  info.kind = status.kind;
  info.readOnly = status.readOnly;
  info.size = status.size;
  info.modifiedNs = status.modifiedNs;
  // Other kinds, and files the system could not identify, keep the default identity.
  if (info.kind == EntryKind::File && status.identified) info.identity = status.identity;
  if (info.kind == EntryKind::Link) {
    const int read = calls_.ReadLink(path, info.linkTarget);
    // A link leading nowhere, where only where it leads can be told, is no
    // drop file.
    if (read != 0 && calls_.Classify(read) == ErrorClass::NotFound) {
      info.kind = EntryKind::Other;
      info.linkTarget.clear();
      return std::nullopt;
    }
    if (read != 0) return calls_.Describe(read);
  }
  return std::nullopt;
}

// Links are followed, so a link and the file it leads to give the same identity. Unlike in
// Inspect, a missing file is an error here.
std::optional<SystemError> NativeFileSystem::Identify(const std::string& path,
                                                      FileIdentity& identity) {
  return ErrorOf(Retrying([&] { return calls_.Identify(path, identity, /*followLinks=*/true); }));
}

std::optional<SystemError> NativeFileSystem::CheckNotInUse(const std::string& path) {
  const int code = Retrying([&] { return calls_.ProbeInUse(path); });
  // Not found, a folder, no access: the other checks say so.
  if (code != 0 && calls_.Classify(code) == ErrorClass::Transient) return calls_.Describe(code);
  return std::nullopt;
}

// On success status describes the file that was opened, even if the path comes to name another one
// afterwards.
std::optional<FileError> NativeFileSystem::OpenRegularFile(const std::string& path,
                                                           SystemCalls::OpenFor purpose,
                                                           OpenFile& file, FileStatus& status) {
  FileHandle handle = kNoFile;
  if (const int code = Retrying([&] { return calls_.Open(path, purpose, handle); }))
    return Failure(FileErrorKind::Open, path, code);
  // Taken before the checks below, so that each of their error returns closes the handle.
  file.Take(handle);
  if (const int code = calls_.StatusOf(handle, status))
    return Failure(FileErrorKind::Open, path, code);
  if (status.kind == EntryKind::Directory) {
    // Opening succeeded, so there is no failed call to take a code from; the one for a directory
    // is made up.
    FileError error = Failure(FileErrorKind::Open, path, calls_.CodeFor(Condition::IsDirectory));
    error.cause = FileErrorCause::Directory;
    return error;
  }
  // A console, a pipe or a device is not on the disk.
  if (status.kind != EntryKind::File) return NotRegularFile(path);
  return std::nullopt;
}

// npos as the limit means no limit.
std::optional<FileError> NativeFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  return ReadFileHead(path, bytes, std::string::npos);
}

std::optional<FileError> NativeFileSystem::ReadFileHead(const std::string& path, std::string& bytes,
                                                        std::size_t limit) {
  return ReadPart(path, 0, limit, bytes);
}

// An offset at or past the end gives empty bytes and no error.
std::optional<FileError> NativeFileSystem::ReadFileFrom(const std::string& path,
                                                        std::uint64_t offset, std::string& bytes) {
  return ReadPart(path, offset, std::string::npos, bytes);
}

std::optional<FileError> NativeFileSystem::ReadPart(const std::string& path, std::uint64_t offset,
                                                    std::size_t limit, std::string& bytes) {
  OpenFile file(calls_);
  FileStatus status;
  if (auto error = OpenRegularFile(path, SystemCalls::OpenFor::Reading, file, status)) return error;
  if (const int code = ReadOpened(file.get(), status.size, offset, limit, bytes))
    return Failure(FileErrorKind::Open, path, code);
  return std::nullopt;
}

int NativeFileSystem::ReadOpened(FileHandle handle, std::uint64_t size, std::uint64_t offset,
                                 std::size_t limit, std::string& bytes) {
  // Ask for one byte more than the file holds from offset: a short read is
  // the end of a regular file, and a file that grew meanwhile is read on to
  // its end.
  const std::uint64_t after = size > offset ? size - offset : 0;
  bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(after + 1, limit)), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled >= limit) break;
      bytes.resize(std::min(bytes.size() * 2, limit));
    }
    const std::size_t wanted = std::min(bytes.size() - filled, kMostPerCall);
    std::size_t got = 0;
    if (const int code = calls_.ReadAt(handle, bytes.data() + filled, wanted, offset + filled, got))
      return code;
    filled += got;
    if (got == 0 || got < wanted) break;
  }
  bytes.resize(filled);
  return 0;
}

std::optional<FileError> NativeFileSystem::ReplaceFile(const std::string& path,
                                                       std::string_view bytes) {
  FileStatus old;
  const int found = calls_.Status(path, old, /*followLinks=*/false);
  // Only NotFound means a new file; any other failure stops here, before a temporary file is made.
  if (found != 0 && calls_.Classify(found) != ErrorClass::NotFound)
    return Failure(FileErrorKind::Create, path, found);
  const bool exists = found == 0;

  // Finds where the name begins: 6 in "drops/orc.txt", so start is "drops/" and the temporary
  // name's start. Staying in the same folder keeps the temporary file on the same file system,
  // without which a rename could not replace the file in one step.
  std::size_t nameStart = path.size();
  while (nameStart > 0 && !calls_.IsSeparator(path[nameStart - 1])) --nameStart;
  const std::string start = path.substr(0, nameStart) +
                            TemporaryNameStart(std::string_view(path).substr(nameStart), mark_);
  // An existing file is the pattern for both how the new one is made and who owns it; for a new
  // file both are null.
  const FileStatus* const like = exists ? &old : nullptr;
  FileErrorKind failed = FileErrorKind::Create;
  if (const int code = WriteNewFile(start, like, like, bytes, path, failed))
    return Failure(failed, path, code);
  return std::nullopt;
}

int NativeFileSystem::WriteNewFile(const std::string& start, const FileStatus* like,
                                   const FileStatus* owner, std::string_view bytes,
                                   const std::string& target, FileErrorKind& failed) {
  // The new file, and the folder its temporary and its name are made in.
  Written(target);
  FolderOfChanged(target);
  std::string temporary;
  FileHandle handle = kNoFile;
  failed = FileErrorKind::Create;
  if (const int code = CreateTemporary(start, like, temporary, handle)) return code;
  OpenFile file(calls_, handle);
  int code = WriteAll(calls_, handle, bytes, 0);
  if (code == 0) {
    // Keeping the owner needs privileges we may not have; the content matters more.
    if (owner)
      (void)calls_.KeepOwner(handle, *owner);
    else
      (void)calls_.GiveToFolderOwner(temporary);
    code = calls_.Flush(handle);
  }
  if (code == 0) code = file.Close();
  // What the system keeps beside the content, once no handle of ours holds
  // the new file; where it cannot be had, the content matters more.
  if (code == 0 && owner) (void)calls_.KeepAttributes(target, temporary);
  if (code != 0) failed = FileErrorKind::Write;
  if (code == 0)
    code = Retrying([&] { return HeldInstead(calls_.Rename(temporary, target), target); });
  if (code != 0) {
    if (file.open()) file.Close();
    (void)calls_.Remove(temporary);  // the save's own error says more; a leftover is marked
  }
  return code;
}

std::optional<FileError> NativeFileSystem::AppendToFile(const std::string& path,
                                                        std::string_view bytes,
                                                        std::string_view lineEnd,
                                                        Appended& appended) {
  // The last byte decides whether a line end goes first.
  appended.lineEnded = false;
  return AppendAfterLooking(
      path, 1,
      [&](std::string_view content, bool, bool&, std::string& chosen) -> std::optional<FileError> {
        appended.lineEnded = !lineEnd.empty() && !content.empty() && content.back() != '\r' &&
                             content.back() != '\n';
        chosen.reserve(lineEnd.size() + bytes.size());
        if (appended.lineEnded) chosen.append(lineEnd);
        chosen.append(bytes);
        return std::nullopt;
      });
}

std::optional<FileError> NativeFileSystem::AppendAfterLooking(const std::string& path,
                                                              std::size_t limit,
                                                              const AppendChooser& choose) {
  Written(path);
  OpenFile file(calls_);
  FileStatus opened;
  if (auto error = OpenRegularFile(path, SystemCalls::OpenFor::Appending, file, opened))
    return error;
  const FileHandle handle = file.get();
  // The bytes as they stand when opened, up to the end the opening found.
  std::string read;
  const auto readFrom = [&](std::uint64_t from,
                            std::string_view& content) -> std::optional<FileError> {
    if (const int code = ReadOpened(handle, opened.size, from,
                                    static_cast<std::size_t>(opened.size - from), read))
      return Failure(FileErrorKind::Open, path, code);
    content = read;
    return std::nullopt;
  };
  std::string bytes;
  if (auto error = LookAndChoose(opened.size, limit, readFrom, choose, bytes)) return error;
  if (bytes.empty()) return std::nullopt;

  int code = WriteAll(calls_, handle, bytes, opened.size);
  if (code == 0) code = calls_.Flush(handle);
  if (code != 0) {
    // Cut back to the old length: no half line is left behind.
    (void)calls_.Truncate(handle, opened.size);  // the write's error is the one to report
    return Failure(FileErrorKind::Write, path, code);
  }
  if (const int closed = file.Close()) return Failure(FileErrorKind::Write, path, closed);
  return std::nullopt;
}

std::optional<FileError> NativeFileSystem::OverwriteFile(const std::string& path,
                                                         std::string_view bytes) {
  Written(path);
  OpenFile file(calls_);
  FileStatus opened;
  if (auto error = OpenRegularFile(path, SystemCalls::OpenFor::Overwriting, file, opened))
    return error;
  int code = WriteAll(calls_, file.get(), bytes, 0);
  if (code == 0 && opened.size > bytes.size()) code = calls_.Truncate(file.get(), bytes.size());
  if (code == 0) code = calls_.Flush(file.get());
  if (code == 0) code = file.Close();
  if (code != 0) return Failure(FileErrorKind::Write, path, code);
  return std::nullopt;
}

std::optional<FileError> NativeFileSystem::CutFile(const std::string& path, std::uint64_t size) {
  Written(path);
  OpenFile file(calls_);
  FileStatus opened;
  if (auto error = OpenRegularFile(path, SystemCalls::OpenFor::Cutting, file, opened)) return error;
  int code = calls_.Truncate(file.get(), size);
  if (code == 0) code = calls_.Flush(file.get());
  if (code == 0) code = file.Close();
  if (code != 0) return Failure(FileErrorKind::Write, path, code);
  return std::nullopt;
}

std::optional<SystemError> NativeFileSystem::KeepVersion(const std::string& from,
                                                         const std::string& to) {
  // A new name of bytes already written out (the journal flushes what it
  // writes before it keeps a version of it): only the name is new. A copy
  // made instead marks itself.
  FolderOfChanged(to);
  const int linked = calls_.Link(from, to);
  // File systems without hard links (FAT, some network shares) get a copy.
  if (linked != 0 && calls_.Classify(linked) == ErrorClass::CannotLink)
    return CopyVersion(from, to);
  return ErrorOf(linked);
}

std::optional<SystemError> NativeFileSystem::CopyVersion(const std::string& from,
                                                         const std::string& to) {
  std::string bytes;
  if (auto error = ReadFile(from, bytes))
    return SystemError{error->code, error->message, error->reason};
  FileStatus status;
  if (const int code = calls_.Status(from, status, /*followLinks=*/false))
    return calls_.Describe(code);
  // The copy is the journal's: it takes the folder's owner.
  FileErrorKind failed;
  return ErrorOf(WriteNewFile(to + ".", &status, nullptr, bytes, to, failed));
}

std::optional<SystemError> NativeFileSystem::Move(const std::string& from, const std::string& to) {
  MovingWritten(from, to);
  FolderOfChanged(from);
  FolderOfChanged(to);
  return ErrorOf(Retrying([&] { return HeldInstead(calls_.Rename(from, to), to); }));
}

std::optional<SystemError> NativeFileSystem::MakeFolder(const std::string& path,
                                                        FolderOptions options) {
  FolderChanged(path);
  FolderOfChanged(path);
  const int made = calls_.MakeDirectory(path, options.hidden);
  if (made == 0) {
    (void)calls_.GiveToFolderOwner(path);  // only root may, and the folder is usable anyway
    return std::nullopt;
  }
  if (calls_.Classify(made) == ErrorClass::AlreadyExists && !options.mustBeNew) {
    FileStatus status;
    if (calls_.Status(path, status, /*followLinks=*/false) == 0 &&
        status.kind == EntryKind::Directory)
      return std::nullopt;
  }
  return calls_.Describe(made);
}

std::optional<SystemError> NativeFileSystem::RemoveFile(const std::string& path) {
  FolderOfChanged(path);
  const int removed = Retrying([&] { return HeldInstead(calls_.Remove(path), path); });
  if (removed != 0 && calls_.Classify(removed) == ErrorClass::NotFound) return std::nullopt;
  return ErrorOf(removed);
}

std::optional<SystemError> NativeFileSystem::RemoveFolder(const std::string& path) {
  FolderOfChanged(path);
  const int removed = calls_.RemoveDirectory(path);
  if (removed != 0 && calls_.Classify(removed) == ErrorClass::NotFound) return std::nullopt;
  return ErrorOf(removed);
}

std::optional<SystemError> NativeFileSystem::TryLock(const std::string& path,
                                                     std::unique_ptr<HeldLock>& lock) {
  FolderOfChanged(path);  // where the lock file is made
  lock.reset();
  FileStatus before;
  const bool existed = calls_.Status(path, before, /*followLinks=*/false) == 0;
  FileHandle handle = kNoFile;
  if (const int code = calls_.OpenLocked(path, handle)) return calls_.Describe(code);
  if (handle == kNoFile) return std::nullopt;          // another holds it
  if (!existed) (void)calls_.GiveToFolderOwner(path);  // as for folders
  lock = std::make_unique<NativeLock>(calls_, handle, path);
  return std::nullopt;
}

std::optional<SystemError> NativeFileSystem::HoldFolder(const std::string& folder,
                                                        std::unique_ptr<HeldFolder>& held) {
  held.reset();
  // Made first, so that nothing can throw once the folder is held.
  auto holding = std::make_unique<NativeHeldFolder>(calls_);
  if (const int code = calls_.HoldFolder(folder, holding->handle)) return calls_.Describe(code);
  held = std::move(holding);
  return std::nullopt;
}

// A missing path passes, as there is nothing there to refuse writing. Links are followed, because
// the permission that counts is that of the file they lead to.
std::optional<SystemError> NativeFileSystem::CheckWritable(const std::string& path) {
  FileStatus status;
  const int found = calls_.Status(path, status, /*followLinks=*/true);
  if (found != 0 && calls_.Classify(found) == ErrorClass::NotFound) return std::nullopt;
  if (found != 0) return calls_.Describe(found);
  return ErrorOf(calls_.Access(path, status.kind == EntryKind::Directory));
}

void NativeFileSystem::Written(const std::string& path) {
  const std::lock_guard<std::mutex> guard(unflushedMutex_);
  unflushed_.emplace(false, path);
}

void NativeFileSystem::MovingWritten(const std::string& from, const std::string& to) {
  // What was written under the old name and not flushed yet is flushed under
  // the new one too (the old one is then gone, or still holds it).
  const std::lock_guard<std::mutex> guard(unflushedMutex_);
  if (unflushed_.count({false, from})) unflushed_.emplace(false, to);
}

void NativeFileSystem::FolderChanged(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && calls_.IsSeparator(folder.back())) folder.pop_back();
  const std::lock_guard<std::mutex> guard(unflushedMutex_);
  unflushed_.emplace(true, std::move(folder));
}

void NativeFileSystem::FolderOfChanged(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && calls_.IsSeparator(path[end - 1])) --end;  // a folder's own path
  while (end > 0 && !calls_.IsSeparator(path[end - 1])) --end;
  if (end == 0) return;  // a name alone: no folder it is known to be in
  FolderChanged(path.substr(0, end));
}

std::optional<SystemError> NativeFileSystem::FlushFileSystem(const std::string&) {
  // Each file's data and each folder's entries; done when all are.
  std::vector<std::pair<bool, std::string>> paths;
  {
    const std::lock_guard<std::mutex> guard(unflushedMutex_);
    paths.assign(unflushed_.begin(), unflushed_.end());
    unflushed_.clear();
  }
  std::vector<int> codes(paths.size(), 0);
  const auto sync = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < paths.size(); i += step)
      codes[i] = calls_.SyncPath(paths[i].second, paths[i].first);
  };
  // Flushes of many files overlap, and the disk takes them together.
  constexpr std::size_t kThreads = 32, kPerThread = 64;
  const std::size_t threads =
      calls_.SyncsInParallel() ? std::min(kThreads, paths.size() / kPerThread) : 0;
  if (threads > 1) {
    std::vector<std::thread> running;
    std::size_t started = 1;
    try {
      running.reserve(threads);
      for (; started < threads; ++started) running.emplace_back(sync, started, threads);
    } catch (const std::exception&) {
      // Fewer threads then: the share of each that did not start is done here.
    }
    for (std::size_t t = started; t < threads; ++t) sync(t, threads);
    sync(0, threads);
    for (std::thread& thread : running) thread.join();
  } else {
    sync(0, 1);
  }
  const auto failed = std::find_if(codes.begin(), codes.end(), [](int code) { return code != 0; });
  if (failed == codes.end()) return std::nullopt;
  {
    // Still to be flushed, by the next flush.
    const std::lock_guard<std::mutex> guard(unflushedMutex_);
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (codes[i] != 0) unflushed_.insert(paths[i]);
  }
  return ErrorOf(*failed);
}

SystemError NativeFileSystem::ErrorFor(Condition condition) const {
  return calls_.Describe(calls_.CodeFor(condition));
}

// The object is made on the first call, and C++ lets only one thread make it when several arrive
// together.
FileSystem& SystemFileSystem() {
  // Never taken down: a thread deleting what pruning set aside may use it
  // until the program's very end.
  static NativeFileSystem* const system = new NativeFileSystem(RealSystemCalls());
  return *system;
}

}  // namespace droprate::droptable
