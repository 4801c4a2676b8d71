#pragma once
// The POSIX system calls beneath PosixFileSystem, behind one interface so that
// tests can make any single call fail. Every call returns 0 (or a count, or a
// descriptor) on success and a negated errno value on failure.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace droprate::droptable::posix {

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  mode_t mode = 0;  // permission bits only
  uid_t owner = 0;
  gid_t group = 0;
  off_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  std::int64_t modifiedNs = 0;
};

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const std::string& path, int flags) = 0;
  // Creates a new file, for writing, with mode (less the umask), from a
  // template holding "XXXXXX" followed by suffixLength more bytes; the
  // template is rewritten to the name made.
  virtual int CreateTemporary(std::string& pathTemplate, int suffixLength, mode_t mode) = 0;
  virtual long Read(int fd, char* buffer, std::size_t size) = 0;
  virtual long ReadAt(int fd, char* buffer, std::size_t size, off_t offset) = 0;
  virtual long Write(int fd, const char* data, std::size_t size) = 0;
  virtual int Truncate(int fd, off_t size) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int MakeDirectory(const std::string& path, mode_t mode) = 0;
  virtual int RemoveDirectory(const std::string& path) = 0;
  // Opens (making it when missing) and locks a file for this descriptor
  // alone, without waiting: a descriptor, or -EWOULDBLOCK while another holds
  // it. Closing the descriptor ends the lock.
  virtual int OpenLocked(const std::string& path) = 0;
  // Whether the effective user may access the entry as mode (W_OK, X_OK)
  // asks; -EACCES when not.
  virtual int Access(const std::string& path, int mode) = 0;
  // Gives an entry (a link itself, not what it leads to) an owner and group.
  virtual int ChangeOwner(const std::string& path, uid_t owner, gid_t group) = 0;
  virtual int Status(const std::string& path, FileStatus& status, bool followLinks) = 0;
  virtual int StatusOf(int fd, FileStatus& status) = 0;
  virtual int SetPermissions(int fd, mode_t mode) = 0;
  virtual int SetOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // Calls onEntry with the name of each entry but "." and "..", and its
  // type as the folder gives it (DT_REG, DT_DIR, DT_LNK, ..., DT_UNKNOWN).
  virtual int ListDirectory(
      const std::string& path,
      const std::function<void(std::string_view, unsigned char type)>& onEntry) = 0;
  virtual int SyncFileSystem(const std::string& path) = 0;
  virtual std::string CurrentDirectory() = 0;
  // The process's umask: the permission bits creating a file takes away.
  virtual mode_t CreationMask() = 0;
};

// The machine's real system calls.
SystemCalls& RealSystemCalls();

}  // namespace droprate::droptable::posix
