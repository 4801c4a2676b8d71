#pragma once
// The platform boundary: the calls the one file system above
// (native_file_system.h) makes of the operating system. Each is a thin
// wrapper over one system call, or over the few that belong together on one
// system; what is done with them (the read loop, the save through a
// temporary file, the append that can be taken back, retrying a file another
// program holds) is written once, above. Implemented for POSIX
// (platform/posix) and for Win32 (platform/win32); the tests put a set in
// between that fails any single call.
//
// Every call returns 0 on success or the system's own error code: an errno
// value on POSIX, a Windows error code on Windows. Classify says what a code
// means to the file system above, Describe what it says to a person.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "droptable/file_system.h"

namespace droprate::droptable {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

struct FileStatus {
  EntryKind kind = EntryKind::Missing;
  bool readOnly = false;  // as EntryInfo::readOnly
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  // Which file it is: filled by StatusOf, and by Status where the system
  // tells it there too (identified).
  FileIdentity identity;
  bool identified = false;
  // What a file saved in its place keeps, as the system stores it: the mode
  // bits and owner on POSIX, the attributes on Windows. Only the calls below
  // read them.
  std::uint32_t permissions = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What a failed call's code means to the file system above.
enum class ErrorClass {
  Other,
  NotFound,       // no such entry, or no folder on the way to it
  CannotExist,    // the path names nothing it could: a file on the way, a name not allowed
  AlreadyExists,  // making an entry whose name is taken
  Transient,      // another program holds the file for a moment (Windows)
  CannotLink,     // this file system makes no hard link here
};

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual ErrorClass Classify(int code) const = 0;
  // The code with the system's message (no closing point) and its reason.
  virtual SystemError Describe(int code) const = 0;
  [[nodiscard]] virtual int CodeFor(Condition condition) const = 0;

  // Opening an existing file never waits (for a pipe, a device) and is never
  // inherited by a child process. Reading shares the file for reading only;
  // appending reads and writes it, sharing it for reading; overwriting
  // writes it in place, sharing it for reading; cutting writes it, sharing
  // it with anyone.
  enum class OpenFor { Reading, Appending, Overwriting, Cutting };
  [[nodiscard]] virtual int Open(const std::string& path, OpenFor purpose, FileHandle& file) = 0;
  // Makes a new file for writing, failing when the name is taken. With like,
  // it gets what that file has where the system lets us: its mode bits
  // (POSIX; the owner is KeepOwner's) or its attributes (Windows), less
  // read-only; without, what a new file in that folder gets.
  [[nodiscard]] virtual int CreateNew(const std::string& path, const FileStatus* like,
                                      FileHandle& file) = 0;
  // Reads and writes at an offset: every file is read from its start and
  // written at its end, whose offset the caller knows.
  [[nodiscard]] virtual int ReadAt(FileHandle file, char* buffer, std::size_t size,
                                   std::uint64_t offset, std::size_t& got) = 0;
  [[nodiscard]] virtual int WriteAt(FileHandle file, const char* data, std::size_t size,
                                    std::uint64_t offset, std::size_t& put) = 0;
  [[nodiscard]] virtual int Truncate(FileHandle file, std::uint64_t size) = 0;
  // Puts what was written to the file on the disk, where each file is flushed
  // through its own handle (Windows); elsewhere what was written is flushed
  // at the next barrier, a path at a time (SyncPath), and this does nothing
  // (starting the writing early, sync_file_range, was measured: no gain).
  [[nodiscard]] virtual int Flush(FileHandle file) = 0;
  // Closes the file; it is closed even when closing reports an error.
  [[nodiscard]] virtual int Close(FileHandle file) = 0;
  [[nodiscard]] virtual int StatusOf(FileHandle file, FileStatus& status) = 0;
  // Gives a new file the owner and group like has (POSIX, where allowed).
  [[nodiscard]] virtual int KeepOwner(FileHandle file, const FileStatus& like) = 0;
  // Gives the new file `to` (closed) what the file system keeps beside the
  // content of the file `from`: its extended attributes, access control
  // lists among them (POSIX), or its access control list (Windows).
  [[nodiscard]] virtual int KeepAttributes(const std::string& from, const std::string& to) = 0;

  // The entry itself, or with followLinks what its links lead to.
  [[nodiscard]] virtual int Status(const std::string& path, FileStatus& status,
                                   bool followLinks) = 0;
  [[nodiscard]] virtual int Identify(const std::string& path, FileIdentity& identity,
                                     bool followLinks) = 0;
  // Where a link leads, as stored (POSIX) or as the system resolves it
  // (Windows, where a link that leads nowhere is NotFound).
  [[nodiscard]] virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // Calls onEntry with the name and kind of each entry but "." and "..".
  [[nodiscard]] virtual int ListDirectory(
      const std::string& path, const std::function<void(std::string_view, EntryKind)>& onEntry) = 0;
  // Opens the file as replacing it would, letting every other program do
  // anything: fails (Transient) only while another program holds it without
  // sharing it. Nothing to do where the system has no sharing modes.
  [[nodiscard]] virtual int ProbeInUse(const std::string& path) = 0;
  // Renames in one step; an entry that had the name `to` is replaced.
  [[nodiscard]] virtual int Rename(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int Remove(const std::string& path) = 0;
  [[nodiscard]] virtual int Link(const std::string& from, const std::string& to) = 0;
  // Makes a folder, hidden by its attribute where the system hides so.
  [[nodiscard]] virtual int MakeDirectory(const std::string& path, bool hidden) = 0;
  [[nodiscard]] virtual int RemoveDirectory(const std::string& path) = 0;
  // An entry this program made takes the owner of the folder it is in, as
  // if that owner had made it: one run as root leaves nothing the folder's
  // owner cannot change later. Only root may give files away (POSIX).
  [[nodiscard]] virtual int GiveToFolderOwner(const std::string& path) = 0;
  // Opens (making it when missing) and locks a lock file for this handle
  // alone, without waiting. While another holds it, file stays kNoFile and
  // the call succeeds. Closing the handle ends the lock.
  [[nodiscard]] virtual int OpenLocked(const std::string& path, FileHandle& file) = 0;
  // Whether the current user may make entries in a folder, or write a file,
  // as far as the system tells without trying; 0 where it cannot tell.
  [[nodiscard]] virtual int Access(const std::string& path, bool folder) = 0;
  // Puts what is written to the file or folder at path on the disk (for a
  // folder, its entries: names made, renamed or removed): opened to read,
  // flushed, closed. Nothing to do where it is missing, and where each file
  // was flushed as it was closed (Windows).
  [[nodiscard]] virtual int SyncPath(const std::string& path, bool folder) = 0;
  // Whether SyncPath may be called from several threads at once (with the
  // calls then in no fixed order).
  virtual bool SyncsInParallel() const = 0;
  // Holds a folder open until LetFolderGo: meanwhile every call on a path
  // below it starts from the folder as it was opened here, and enters each
  // folder on the way below it without following a link (a link there
  // fails the call), so that renaming a folder, or putting a link in its
  // place, between a check and a use never moves where the call lands. The
  // folder itself is reached as its path leads. The last name of a path is
  // treated as each call says.
  [[nodiscard]] virtual int HoldFolder(const std::string& path, FileHandle& folder) = 0;
  virtual void LetFolderGo(FileHandle folder) = 0;
  // Waits before a retry.
  virtual void Pause(std::chrono::milliseconds time) = 0;

  // Paths as this system spells them.
  virtual std::string AbsolutePath(std::string_view path) = 0;
  virtual bool IsAbsolute(std::string_view path) const = 0;
  virtual char Separator() const = 0;
  virtual bool IsSeparator(char byte) const = 0;
  virtual bool IsPlainName(std::string_view name) const = 0;
  virtual bool NamesIgnoreCase() const = 0;
  // Whether another program can hold a file open without sharing it (Windows).
  virtual bool HasSharingModes() const = 0;
};

// The machine's real calls.
SystemCalls& RealSystemCalls();

}  // namespace droprate::droptable
