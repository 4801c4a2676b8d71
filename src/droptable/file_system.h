#pragma once
// What the drop-table core asks of a file system, at the level it thinks in:
// list a folder, read a whole file, replace a file's bytes in one step, append,
// look at an entry, flush. Every user is handed one explicitly; the front ends
// and the tests choose which. Failures come back as data, never as exceptions.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "droptable/file_error.h"

namespace droprate::droptable {

enum class EntryKind { Missing, File, Directory, Link, Other };

// Which file a name leads to: the same for every name of one file (links,
// hard links, names in another letter case), with how many names (hard
// links) the file has.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint32_t links = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
  bool operator<(const FileIdentity& other) const {
    return volume != other.volume ? volume < other.volume : file < other.file;
  }
};

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  // The file is marked as not to be written (no write permission for its
  // owner; the read-only attribute), whatever the current user may do.
  bool readOnly = false;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  std::string linkTarget;       // for a link: where it leads, as stored
  // For a regular file, where looking at it tells that too (POSIX): which
  // file it is. Elsewhere Identify asks.
  std::optional<FileIdentity> identity;
};

// A failed call: the platform's error code and message.
struct SystemError {
  int code = 0;
  std::string message;
  ErrorReason reason = ErrorReason::Other;
};

// A failed call as the file error it means for path.
inline FileError FileErrorOf(FileErrorKind kind, std::string path, const SystemError& error,
                             FileErrorCause cause = FileErrorCause::System) {
  return {kind, std::move(path), error.code, error.message, cause, error.reason};
}

// Conditions our own checks refuse with the platform's code and message.
enum class Condition {
  AccessDenied,
  AlreadyExists,
  DeviceError,
  IsDirectory,
  NotFound,
  TooManyLinks
};

// A lock taken on a file; it ends when this is destroyed, or with the process.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
  // Whether the lock file's path still names the file this lock is on: not
  // when it was deleted or moved away. A check that fails is an error.
  [[nodiscard]] virtual std::optional<SystemError> CheckInPlace(bool& inPlace) const = 0;
};

// A folder held open (FileSystem::HoldFolder) until this is destroyed.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
};

// What an append wrote besides the bytes asked for.
struct Appended {
  bool lineEnded = false;  // a line end went first
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Calls onEntry with the name and kind of every entry but "." and "..".
  [[nodiscard]] virtual std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) = 0;

  // The entry itself, or with followLinks what its links lead to. A missing
  // entry is no error: its kind is Missing.
  [[nodiscard]] virtual std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                                           bool followLinks = false) = 0;

  // Which file path leads to, links followed. A missing file is an error.
  [[nodiscard]] virtual std::optional<SystemError> Identify(const std::string& path,
                                                            FileIdentity& identity) = 0;
  // Which file a regular file Inspect just found is: what it found, where
  // it tells, or else Identify.
  std::optional<SystemError> IdentifyInspected(const std::string& path, const EntryInfo& info,
                                               FileIdentity& identity) {
    if (!info.identity) return Identify(path, identity);
    identity = *info.identity;
    return std::nullopt;
  }
  // Why the file cannot be replaced or written now because another program
  // holds it open without sharing it (Windows); nothing where it is free, or
  // where the system has no such sharing.
  [[nodiscard]] virtual std::optional<SystemError> CheckNotInUse(const std::string& path) = 0;

  // The whole content of a regular file. Never blocks on a device or a pipe:
  // anything but a regular file fails (kind Open).
  [[nodiscard]] virtual std::optional<FileError> ReadFile(const std::string& path,
                                                          std::string& bytes) = 0;
  // The first bytes of a regular file, at most limit of them, read as
  // ReadFile reads; a file that is shorter comes whole. By default ReadFile
  // and then the cut: the disks read no further than they must.
  [[nodiscard]] virtual std::optional<FileError> ReadFileHead(const std::string& path,
                                                              std::string& bytes,
                                                              std::size_t limit) {
    auto error = ReadFile(path, bytes);
    if (!error && bytes.size() > limit) bytes.resize(limit);
    return error;
  }
  // The bytes of a regular file from offset to its end (none when it is
  // shorter), read as ReadFile reads. By default ReadFile and then the cut.
  [[nodiscard]] virtual std::optional<FileError> ReadFileFrom(const std::string& path,
                                                              std::uint64_t offset,
                                                              std::string& bytes) {
    auto error = ReadFile(path, bytes);
    if (!error) bytes.erase(0, std::min<std::uint64_t>(offset, bytes.size()));
    return error;
  }

  // Replaces a regular file (not a link) with bytes in one step: a temporary
  // file beside it is written and moved over it. The new file keeps what the
  // old one had: on POSIX its mode bits, and its owner and group where the
  // system lets us (root; a file of our own); on Windows its attributes
  // (hidden, system, archive). A file that did not exist gets the creation
  // mask's mode and, for root, the folder's owner. A failure at any point
  // leaves the old file as it was and no temporary file.
  [[nodiscard]] virtual std::optional<FileError> ReplaceFile(const std::string& path,
                                                             std::string_view bytes) = 0;

  // Appends bytes to an existing regular file; when the file is not empty and
  // its last byte is neither CR nor LF, lineEnd is written first. Never
  // creates a file; a failed write is cut back to the old length. Says what
  // it wrote, so that no one has to look at the file again to know.
  [[nodiscard]] virtual std::optional<FileError> AppendToFile(const std::string& path,
                                                              std::string_view bytes,
                                                              std::string_view lineEnd,
                                                              Appended& appended) = 0;

  // Appends to an existing regular file what choose makes of its bytes, read
  // in the same opening: its last limit bytes (all of them when it holds no
  // more; whole says which), and once more all of them where choose asks
  // (wantWhole; what it chose of the part is then not written). choose
  // leaves bytes empty to append nothing, and its error is the call's. Never creates a file; a
  // failed write is cut back to the old length.
  using AppendChooser = std::function<std::optional<FileError>(
      std::string_view content, bool whole, bool& wantWhole, std::string& bytes)>;
  [[nodiscard]] virtual std::optional<FileError> AppendAfterLooking(
      const std::string& path, std::size_t limit, const AppendChooser& choose) = 0;

  // Writes bytes over an existing regular file (not a link) in place, and
  // cuts it to their length: the file stays the one file it is, so that
  // every name it has (hard links) holds the new bytes. Never creates a
  // file. A failure part-way leaves the file part old, part new: only a
  // caller that kept a copy of its old bytes may call it.
  [[nodiscard]] virtual std::optional<FileError> OverwriteFile(const std::string& path,
                                                               std::string_view bytes) = 0;
  // Cuts a regular file back to its first size bytes, in place: needs no room
  // on the disk, as taking back an append must work on a full one.
  [[nodiscard]] virtual std::optional<FileError> CutFile(const std::string& path,
                                                         std::uint64_t size) = 0;

  // Makes `to` (which must not exist) name the bytes `from` names now, so that
  // they stay when `from` is replaced: a hard link, or where the file system
  // cannot link, a copy with the same permissions.
  [[nodiscard]] virtual std::optional<SystemError> KeepVersion(const std::string& from,
                                                               const std::string& to) = 0;
  // The same, always as a copy: the old bytes of a file that is then written
  // in place (OverwriteFile), which a link to it would not keep.
  [[nodiscard]] virtual std::optional<SystemError> CopyVersion(const std::string& from,
                                                               const std::string& to) = 0;
  // Gives an entry a new name in the same file system in one step; a file
  // that had that name is replaced.
  [[nodiscard]] virtual std::optional<SystemError> Move(const std::string& from,
                                                        const std::string& to) = 0;
  // Makes a folder, hidden where the system hides by attribute. An existing
  // folder is no error, unless it must be new (Condition::AlreadyExists).
  struct FolderOptions {
    bool hidden = false;
    bool mustBeNew = false;
  };
  [[nodiscard]] virtual std::optional<SystemError> MakeFolder(const std::string& path,
                                                              FolderOptions options) = 0;
  // Remove a file, or an empty folder. A missing entry is no error.
  [[nodiscard]] virtual std::optional<SystemError> RemoveFile(const std::string& path) = 0;
  [[nodiscard]] virtual std::optional<SystemError> RemoveFolder(const std::string& path) = 0;
  // Takes the lock of a lock file, made when missing, without waiting; lock
  // stays empty when another process holds it. No child process inherits it.
  [[nodiscard]] virtual std::optional<SystemError> TryLock(const std::string& path,
                                                           std::unique_ptr<HeldLock>& lock) = 0;

  // While held lives, every path below folder is reached from the folder as
  // it is now, and no folder on the way below it through a link: a folder
  // renamed or swapped for a link between a check and a use fails the call
  // instead of moving it elsewhere. What a command, its journal and the
  // deleting of set-aside folders touch, they touch under one held.
  [[nodiscard]] virtual std::optional<SystemError> HoldFolder(
      const std::string& folder, std::unique_ptr<HeldFolder>& held) = 0;

  // Why the current user could not make, rename or remove entries in a
  // folder, or write a file, as far as the system tells without trying;
  // nothing where it cannot tell.
  [[nodiscard]] virtual std::optional<SystemError> CheckWritable(const std::string& path) = 0;

  // From now on, the temporary files ReplaceFile makes hold mark after the
  // name they are made for (temporary_names.h), so that what a killed save
  // left can be told from anything else. An empty mark ends it.
  virtual void MarkTemporaries(std::string_view mark) = 0;

  // Flushes the file system that holds the folder to disk.
  [[nodiscard]] virtual std::optional<SystemError> FlushFileSystem(const std::string& folder) = 0;

  // The absolute, lexically normal form of a path.
  virtual std::string AbsolutePath(std::string_view path) = 0;
  virtual bool IsAbsolute(std::string_view path) const = 0;
  // The separator paths are formed with, and whether a byte separates folders.
  virtual char Separator() const = 0;
  virtual bool IsSeparator(char byte) const = 0;
  // Whether a name, put in a folder, names a file in that folder and nothing
  // else: no separator, not "." or "..", and nothing the system turns into a
  // device or a stream.
  virtual bool IsPlainName(std::string_view name) const = 0;
  // Whether names that differ only in letter case name one entry (Windows).
  virtual bool NamesIgnoreCase() const = 0;
  // Whether another program can hold a file open without sharing it
  // (Windows): where not, CheckNotInUse never finds a file in use.
  virtual bool FilesCanBeHeld() const = 0;

  virtual SystemError ErrorFor(Condition condition) const = 0;
};

// The look of an AppendAfterLooking, for those that make one: read(from,
// content) shows the file's bytes from offset from to the size it had when
// opened; choose is told the last limit of them, and all of them where it
// asks. bytes: what it chose at its last look.
using ReadFrom =
    std::function<std::optional<FileError>(std::uint64_t from, std::string_view& content)>;
inline std::optional<FileError> LookAndChoose(std::uint64_t size, std::size_t limit,
                                              const ReadFrom& read,
                                              const FileSystem::AppendChooser& choose,
                                              std::string& bytes) {
  const bool whole = size <= limit;
  std::string_view content;
  if (auto error = read(whole ? 0 : size - limit, content)) return error;
  bool wantWhole = false;
  bytes.clear();
  if (auto error = choose(content, whole, wantWhole, bytes)) return error;
  if (!wantWhole || whole) return std::nullopt;
  if (auto error = read(0, content)) return error;
  bytes.clear();
  return choose(content, true, wantWhole, bytes);
}

}  // namespace droprate::droptable
