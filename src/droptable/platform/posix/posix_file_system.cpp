/*
 * Carries out file operations through a SystemCalls object whose calls report failure as a negated
 * errno, which small helpers turn into SystemError or FileError values. Reading, appending and
 * cutting open the path first and then check the opened descriptor, so the file that was checked
 * is the one used. ReplaceFile and CopyFile instead fill a temporary file beside the target and
 * rename it into place, so a reader of the target name meets the old content or the new, not a
 * part. When run as root, new entries are handed to the owner of their folder.
 */
#include "droptable/platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "droptable/system_file_system.h"
#include "droptable/temporary_names.h"

namespace droprate::droptable::posix {

namespace {

// Takes a positive errno; callers holding a negated result flip the sign first. Codes without a
// case of their own become Other, and the number itself still travels in the error's code.
ErrorReason ReasonOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return ErrorReason::DiskFull;
    case EACCES:
    case EPERM:
      return ErrorReason::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return ErrorReason::InUse;
    case ENOENT:
      return ErrorReason::NotFound;
    case EROFS:
      return ErrorReason::ReadOnlyDisk;
    case EIO:
      return ErrorReason::DeviceError;
    case ENAMETOOLONG:
      return ErrorReason::NameTooLong;
    default:
      return ErrorReason::Other;
  }
}

SystemError ErrorFromCode(int error) { return {error, SystemMessage(error), ReasonOf(error)}; }

FileError Failure(FileErrorKind kind, const std::string& path, int error) {
  return {kind, path, error, SystemMessage(error), FileErrorCause::System, ReasonOf(error)};
}

// Zero and positive results count as success. A result of -2, for instance, becomes an error with
// code 2, ENOENT on Linux.
std::optional<SystemError> ErrorOf(int result) {
  if (result >= 0) return std::nullopt;
  return ErrorFromCode(-result);
}

// No system call failed here, so the code is 0 and the message empty; the cause alone tells what
// is wrong.
FileError NotRegularFile(const std::string& path) {
  return {FileErrorKind::Open, path, 0, {}, FileErrorCause::NotRegularFile};
}

EntryKind KindOf(const FileStatus& status) {
  if (status.isSymlink) return EntryKind::Link;
  if (status.isDirectory) return EntryKind::Directory;
  if (status.isRegular) return EntryKind::File;
  return EntryKind::Other;
}

EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}

// Writes all of data, or returns the negated errno of the failing write.
int WriteAll(SystemCalls& calls, int fd, std::string_view data) {
  // A write may take fewer bytes than offered, so the view shrinks by what was taken: 10 bytes of
  // which 4 are written leave 6 for the next round.
  while (!data.empty()) {
    const long put = calls.Write(fd, data.data(), data.size());
    if (put < 0) return static_cast<int>(put);
    // A write that takes nothing would repeat forever, so it is reported as an I/O error.
    if (put == 0) return -EIO;
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

// Keeps the trailing slash, so folder and name join without adding one: "a/b.txt" gives "a/",
// "/b.txt" gives "/", and a bare "b.txt" gives an empty view, which stands for the current folder.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

// Closes a descriptor when it goes out of scope, unless released first.
class Descriptor {
 public:
  Descriptor(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~Descriptor() {
    // The result is lost here, so the writing methods call Close themselves before they report
    // success.
    if (fd_ >= 0) calls_.Close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now and returns what closing returned.
  int Close() {
    const int result = calls_.Close(fd_);
    // Forgotten even when closing failed, so the destructor does not close the same number again,
    // which might by then belong to another file.
    fd_ = -1;
    return result;
  }

 private:
  SystemCalls& calls_;
  int fd_;
};

}  // namespace

// Unknown numbers have no description and get a text with the number instead. Trailing spaces,
// control characters and full stops are cut, so the text can be placed inside a longer sentence.
std::string SystemMessage(int error) {
  const char* description = ::strerrordesc_np(error);
  std::string message = description ? description : "Unknown error " + std::to_string(error);
  while (!message.empty() &&
         (static_cast<unsigned char>(message.back()) <= 0x20 || message.back() == '.'))
    message.pop_back();
  return message;
}

std::optional<SystemError> PosixFileSystem::ListFolder(
    const std::string& folder,
    const std::function<void(std::string_view name, EntryKind kind)>& onEntry) {
  const int listed = calls_.ListDirectory(
      folder, [&](std::string_view name, unsigned char type) { onEntry(name, KindOfType(type)); });
  if (listed < 0) return ErrorFromCode(-listed);
  return std::nullopt;
}

std::optional<SystemError> PosixFileSystem::Inspect(const std::string& path, EntryInfo& info,
                                                    bool followLinks) {
  FileStatus status;
  // Cleared first, since a missing path returns no error: the caller tells it from an existing one
  // by info, which then keeps its default values.
  info = EntryInfo{};
  const int found = calls_.Status(path, status, followLinks);
  // ENOTDIR also means that nothing is there: in "a.txt/b" a plain file stands where a folder
  // would have to be.
  if (found == -ENOENT || found == -ENOTDIR) return std::nullopt;
  if (found < 0) return ErrorFromCode(-found);
  info.kind = KindOf(status);
  // Looks at the owner's write bit alone, so mode 0444 is read-only and 0644 is not. Whether this
  // process may write is what CheckWritable asks.
  info.readOnly = (status.mode & S_IWUSR) == 0;
  info.size = static_cast<std::uint64_t>(status.size);
  info.modifiedNs = status.modifiedNs;
  if (info.kind == EntryKind::Link) {
    if (const int read = calls_.ReadLink(path, info.linkTarget); read < 0)
      return ErrorFromCode(-read);
  }
  return std::nullopt;
}

std::optional<SystemError> PosixFileSystem::Identify(const std::string& path,
                                                     FileIdentity& identity) {
  FileStatus status;
  // Links are followed, so a link and its target give the same identity. Volume and file belong
  // together, because inode numbers repeat across file systems.
  if (auto error = ErrorOf(calls_.Status(path, status, /*followLinks=*/true))) return error;
  identity.volume = static_cast<std::uint64_t>(status.device);
  identity.file = static_cast<std::uint64_t>(status.inode);
  identity.links = static_cast<std::uint32_t>(status.links);
  return std::nullopt;
}

std::optional<FileError> PosixFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  // npos serves as "no limit": the min() calls in ReadFileHead then always pick the other value.
  return ReadFileHead(path, bytes, std::string::npos);
}

std::optional<FileError> PosixFileSystem::ReadFileHead(const std::string& path, std::string& bytes,
                                                       std::size_t limit) {
  // Opening without waiting: a pipe or a device named like a drop file must
  // not hold the command up.
  const int fd = calls_.Open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return Failure(FileErrorKind::Open, path, -fd);
  Descriptor file(calls_, fd);

  FileStatus status;
  // Opening a folder for reading succeeds on POSIX, so folders and other non-files have to be
  // turned away here.
  if (const int result = calls_.StatusOf(fd, status); result < 0)
    return Failure(FileErrorKind::Open, path, -result);
  if (status.isDirectory) {
    // EISDIR is supplied by hand because no call returned it; the cause is then changed from
    // System to Directory.
    FileError error = Failure(FileErrorKind::Open, path, EISDIR);
    error.cause = FileErrorCause::Directory;
    return error;
  }
  if (!status.isRegular) return NotRegularFile(path);

  // Ask for one byte more than the file's size: a short read is the end of a
  // regular file, and a file that grew meanwhile is read on to its end.
  bytes.assign(std::min(static_cast<std::size_t>(status.size) + 1, limit), '\0');
  // A 100-byte file gets a 101-byte buffer; the read returns 100, fewer than wanted, and the loop
  // ends after one call. With a limit of 10 the buffer is 10 bytes, fills up, and the limit check
  // ends the loop.
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled >= limit) break;
      // Reached when the file grew after its size was taken. The buffer holds at least one byte
      // here, since a limit of 0 has already left the loop, so doubling makes progress.
      bytes.resize(std::min(bytes.size() * 2, limit));
    }
    const std::size_t wanted = bytes.size() - filled;
    const long got = calls_.Read(fd, bytes.data() + filled, wanted);
    if (got < 0) return Failure(FileErrorKind::Open, path, static_cast<int>(-got));
    filled += static_cast<std::size_t>(got);
    if (got == 0 || static_cast<std::size_t>(got) < wanted) break;
  }
  // Cuts off the zero bytes the buffer was filled with beyond what was read.
  bytes.resize(filled);
  return std::nullopt;
}

std::optional<FileError> PosixFileSystem::ReplaceFile(const std::string& path,
                                                      std::string_view bytes) {
  FileStatus old;
  // A missing file is fine and will be created; other failures stop here, before anything is
  // written.
  const int found = calls_.Status(path, old, /*followLinks=*/false);
  if (found < 0 && found != -ENOENT) return Failure(FileErrorKind::Create, path, -found);
  const bool exists = found == 0;

  const std::string_view folder = FolderOf(path);
  const std::string_view name = std::string_view(path).substr(folder.size());
  // The temporary lies in the target's own folder, because a rename cannot cross file systems.
  // CreateTemporary receives the name with its X letters and the length of the suffix that follows
  // them.
  std::string temporary = std::string(folder) + TemporaryNameStart(name, mark_) +
                          std::string(kTemporaryRandomLetters, 'X') + std::string(kTemporarySuffix);
  // An existing file passes on its mode; a new one gets the usual default, so a umask of 022 gives
  // 0666 & ~022 = 0644.
  const mode_t mode = exists ? old.mode : 0666 & ~calls_.CreationMask();
  const int fd = calls_.CreateTemporary(temporary, static_cast<int>(kTemporarySuffix.size()), mode);
  if (fd < 0) return Failure(FileErrorKind::Create, path, -fd);
  Descriptor file(calls_, fd);

  // Used by the failure paths once the temporary exists. The descriptor may already be closed by
  // then, hence the check. The target has not been touched at any of these points.
  const auto discard = [&](FileError error) {
    if (file.get() >= 0) file.Close();
    calls_.Remove(temporary);
    return error;
  };
  if (const int result = WriteAll(calls_, fd, bytes); result < 0)
    return discard(Failure(FileErrorKind::Write, path, -result));
  // Creating applied the umask; put back what it took, and the special bits.
  if ((mode & (calls_.CreationMask() | 07000)) != 0) {
    // With umask 022, an old mode of 0664 has bit 020 in common with the mask and is set again,
    // while 0644 shares none and skips the call.
    if (const int result = calls_.SetPermissions(fd, mode); result < 0)
      return discard(Failure(FileErrorKind::Create, path, -result));
  }
  // Keeping the owner needs privileges we may not have; the content matters more.
  if (exists && (old.owner != ::geteuid() || old.group != ::getegid()))
    calls_.SetOwner(fd, old.owner, old.group);
  // Done before the rename, so a new file already has its owner when it appears under its final
  // name.
  if (!exists) TakeFolderOwner(temporary);
  // Some file systems report a failed write only on closing, so this has to succeed before the old
  // content is given up.
  if (const int result = file.Close(); result < 0)
    return discard(Failure(FileErrorKind::Write, path, -result));
  if (const int result = calls_.Rename(temporary, path); result < 0)
    return discard(Failure(FileErrorKind::Create, path, -result));
  return std::nullopt;
}

std::optional<FileError> PosixFileSystem::AppendToFile(const std::string& path,
                                                       std::string_view bytes,
                                                       std::string_view lineEnd) {
  // Opening for reading and writing fails on a folder and never creates a
  // file; not waiting keeps a pipe from holding the command up.
  const int fd = calls_.Open(path, O_RDWR | O_APPEND | O_NONBLOCK);
  if (fd < 0) return Failure(FileErrorKind::Open, path, -fd);
  Descriptor file(calls_, fd);

  FileStatus opened;
  if (const int result = calls_.StatusOf(fd, opened); result < 0)
    return Failure(FileErrorKind::Open, path, -result);
  if (!opened.isRegular) return NotRegularFile(path);

  std::string data;
  data.reserve(bytes.size() + lineEnd.size());
  // An empty file has no last byte to look at and needs no line end before the new text.
  if (opened.size > 0) {
    char last = '\n';
    if (const long got = calls_.ReadAt(fd, &last, 1, opened.size - 1); got < 0)
      return Failure(FileErrorKind::Open, path, static_cast<int>(-got));
    // A file ending in "x" gets lineEnd first, so the new text starts on its own line; one ending
    // in '\r' or '\n' gets the text directly. Both parts go into one buffer and are handed over
    // together.
    if (last != '\r' && last != '\n') data.append(lineEnd);
  }
  data.append(bytes);

  if (const int result = WriteAll(calls_, fd, data); result < 0) {
    // Takes back a partly written text by returning to the size from before the append. The write
    // error is what gets reported, whatever the truncation returns.
    calls_.Truncate(fd, opened.size);
    return Failure(FileErrorKind::Write, path, -result);
  }
  if (const int result = file.Close(); result < 0)
    return Failure(FileErrorKind::Write, path, -result);
  return std::nullopt;
}

// Changes the file in place and does not compare size with the current length; ftruncate semantics
// would extend a shorter file with zero bytes.
std::optional<FileError> PosixFileSystem::CutFile(const std::string& path, std::uint64_t size) {
  const int fd = calls_.Open(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return Failure(FileErrorKind::Open, path, -fd);
  Descriptor file(calls_, fd);
  FileStatus opened;
  if (const int result = calls_.StatusOf(fd, opened); result < 0)
    return Failure(FileErrorKind::Open, path, -result);
  if (!opened.isRegular) return NotRegularFile(path);
  if (const int result = calls_.Truncate(fd, static_cast<off_t>(size)); result < 0)
    return Failure(FileErrorKind::Write, path, -result);
  if (const int result = file.Close(); result < 0)
    return Failure(FileErrorKind::Write, path, -result);
  return std::nullopt;
}

std::optional<SystemError> PosixFileSystem::KeepVersion(const std::string& from,
                                                        const std::string& to) {
  // A hard link makes the version without copying, and it keeps the old content when ReplaceFile
  // later renames a new file over the original name. Writing in place, as AppendToFile does, would
  // show through both names.
  const int linked = calls_.Link(from, to);
  // File systems without hard links (FAT, some network shares) get a copy.
  if (linked == -EPERM || linked == -EXDEV || linked == -EMLINK || linked == -EOPNOTSUPP ||
      linked == -ENOSYS)
    return CopyFile(from, to);
  return ErrorOf(linked);
}

std::optional<SystemError> PosixFileSystem::CopyFile(const std::string& from,
                                                     const std::string& to) {
  std::string bytes;
  if (auto error = ReadFile(from, bytes))
    return SystemError{error->code, error->message, error->reason};
  FileStatus status;
  if (auto error = ErrorOf(calls_.Status(from, status, /*followLinks=*/false))) return error;
  // Built from the target path, so the closing rename stays within one folder and a half-written
  // copy does not appear under the version's name.
  std::string temporary = to + ".XXXXXX" + std::string(kTemporarySuffix);
  const int fd = calls_.CreateTemporary(temporary, static_cast<int>(kTemporarySuffix.size()),
                                        status.mode & 0777);
  if (fd < 0) return ErrorOf(fd);
  Descriptor file(calls_, fd);
  int result = WriteAll(calls_, fd, bytes);
  // From here each step runs only if the ones before it succeeded, so result holds the first
  // failure and a single cleanup block serves them all.
  if (result >= 0) result = calls_.SetPermissions(fd, status.mode);
  if (result >= 0) TakeFolderOwner(temporary);
  if (result >= 0) result = file.Close();
  if (result >= 0) result = calls_.Rename(temporary, to);
  if (result < 0) {
    if (file.get() >= 0) file.Close();
    calls_.Remove(temporary);
  }
  return ErrorOf(result);
}

std::optional<SystemError> PosixFileSystem::Move(const std::string& from, const std::string& to) {
  return ErrorOf(calls_.Rename(from, to));
}

std::optional<SystemError> PosixFileSystem::MakeFolder(const std::string& path,
                                                       FolderOptions options) {
  const int made = calls_.MakeDirectory(path, 0777);
  if (made == 0) TakeFolderOwner(path);
  // An existing folder is good enough unless the caller demands a new one. Links are not followed,
  // so a link to a folder still ends in EEXIST, as a plain file of that name does.
  if (made == -EEXIST && !options.mustBeNew) {
    FileStatus status;
    if (calls_.Status(path, status, /*followLinks=*/false) == 0 && status.isDirectory)
      return std::nullopt;
  }
  return ErrorOf(made);
}

std::optional<SystemError> PosixFileSystem::RemoveFile(const std::string& path) {
  const int removed = calls_.Remove(path);
  // A file that is already gone counts as removed, so repeating a removal does no harm.
  // RemoveFolder treats a missing folder the same way.
  return removed == -ENOENT ? std::nullopt : ErrorOf(removed);
}

std::optional<SystemError> PosixFileSystem::RemoveFolder(const std::string& path) {
  const int removed = calls_.RemoveDirectory(path);
  return removed == -ENOENT ? std::nullopt : ErrorOf(removed);
}

namespace {

// Owns the descriptor that TryLock opened and keeps it open for as long as the lock object lives.
// The SystemCalls object must outlive it, since the destructor still uses it.
class DescriptorLock final : public HeldLock {
 public:
  DescriptorLock(SystemCalls& calls, int fd, std::string path)
      : calls_(calls), fd_(fd), path_(std::move(path)) {}
  ~DescriptorLock() override { calls_.Close(fd_); }

  // The locked file may have been deleted or replaced under its name in the meantime, and a lock
  // on it would then no longer guard the path. Comparing the open descriptor with what the path
  // names now shows this; a missing path gives inPlace false without an error.
  std::optional<SystemError> CheckInPlace(bool& inPlace) const override {
    inPlace = false;
    FileStatus held, named;
    if (auto error = ErrorOf(calls_.StatusOf(fd_, held))) return error;
    const int found = calls_.Status(path_, named, /*followLinks=*/false);
    if (found == -ENOENT || found == -ENOTDIR) return std::nullopt;
    if (auto error = ErrorOf(found)) return error;
    inPlace = held.device == named.device && held.inode == named.inode;
    return std::nullopt;
  }

 private:
  SystemCalls& calls_;
  int fd_;
  std::string path_;
};

}  // namespace

// Three outcomes: an error, a filled lock, or neither when another holder has it. No error is
// therefore not enough; the caller must also look at lock.
std::optional<SystemError> PosixFileSystem::TryLock(const std::string& path,
                                                    std::unique_ptr<HeldLock>& lock) {
  lock.reset();
  FileStatus before;
  // Asked before opening, because OpenLocked may create the file and only a new one should change
  // owner.
  const bool existed = calls_.Status(path, before, /*followLinks=*/false) == 0;
  const int fd = calls_.OpenLocked(path);
  if (fd == -EWOULDBLOCK) return std::nullopt;
  if (fd < 0) return ErrorOf(fd);
  if (!existed) TakeFolderOwner(path);
  lock = std::make_unique<DescriptorLock>(calls_, fd, path);
  return std::nullopt;
}

std::optional<SystemError> PosixFileSystem::CheckWritable(const std::string& path) {
  FileStatus status;
  const int found = calls_.Status(path, status, /*followLinks=*/true);
  // A missing path is no obstacle here and gives no error.
  if (found == -ENOENT) return std::nullopt;
  if (found < 0) return ErrorOf(found);
  // Adding an entry to a folder takes search permission as well as write permission, hence X_OK
  // for folders.
  return ErrorOf(calls_.Access(path, status.isDirectory ? W_OK | X_OK : W_OK));
}

// An entry this program made takes the owner of the folder it is in, as if
// that owner had made it: one run as root leaves nothing the folder's owner
// cannot change later. Only root may give files away; others keep their own.
void PosixFileSystem::TakeFolderOwner(const std::string& path) {
  if (::geteuid() != 0) return;
  FileStatus folder;
  const std::string_view parent = FolderOf(path);
  // A bare name has no folder part and is left as it is. So is the entry when its folder cannot be
  // inspected: this step is an extra and reports no failure.
  if (parent.empty() || calls_.Status(std::string(parent), folder, /*followLinks=*/true) < 0)
    return;
  // An entry made by root already belongs to user 0 and, as a rule, to the effective group, so a
  // folder with that same pair needs no call.
  if (folder.owner != 0 || folder.group != ::getegid())
    calls_.ChangeOwner(path, folder.owner, folder.group);
}

std::optional<SystemError> PosixFileSystem::FlushFileSystem(const std::string& folder) {
  if (const int result = calls_.SyncFileSystem(folder); result < 0) return ErrorFromCode(-result);
  return std::nullopt;
}

std::string PosixFileSystem::AbsolutePath(std::string_view path) {
  std::filesystem::path absolute(path);
  // With the current directory "/srv", "x/../a.txt" becomes "/srv/a.txt". The normalizing works on
  // the text alone: the path need not exist, and links in it are not resolved.
  if (!absolute.is_absolute())
    absolute = std::filesystem::path(calls_.CurrentDirectory()) / absolute;
  return absolute.lexically_normal().string();
}

// Gives conditions found by the program itself the same code, message and reason as if a system
// call had failed with that errno.
SystemError PosixFileSystem::ErrorFor(Condition condition) const {
  int error = EACCES;
  switch (condition) {
    case Condition::AccessDenied:
      error = EACCES;
      break;
    case Condition::AlreadyExists:
      error = EEXIST;
      break;
    case Condition::IsDirectory:
      error = EISDIR;
      break;
    case Condition::NotFound:
      error = ENOENT;
      break;
    case Condition::TooManyLinks:
      error = ELOOP;
      break;
  }
  return ErrorFromCode(error);
}

}  // namespace droprate::droptable::posix

namespace droprate::droptable {

FileSystem& SystemFileSystem() {
  // Built on the first call and shared by all callers; C++ makes this initialization happen once
  // even when threads race to it.
  static posix::PosixFileSystem system(posix::RealSystemCalls());
  return system;
}

}  // namespace droprate::droptable
