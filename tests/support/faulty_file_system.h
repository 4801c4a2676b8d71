#pragma once
// The real file system, except that chosen calls fail with a chosen error:
// a stand-in for a full disk, a failing drive or a file that turns read-only.

#include <array>
#include <map>
#include <string>

#include "droptable/platform/posix/posix_file_system.h"
#include "droptable/platform/posix/system_calls.h"

namespace droprate::testing_support {

enum class Call {
  Open,
  CreateTemporary,
  Read,
  Write,
  Truncate,
  Close,
  Rename,
  Remove,
  Sync,
  Link,
  MakeDirectory,
  RemoveDirectory,
  OpenLocked,
  Status,  // of a path or of an open file
  ReadLink,
  ListDirectory,
  Access,
  ChangeOwner,
  kCount
};

class FaultySystemCalls final : public droptable::posix::SystemCalls {
 public:
  // Fails the nth call (from 1) of that kind whose path contains pathPart;
  // for calls on a descriptor, the path it was opened with counts.
  void Fail(Call call, int error, int nth = 1, std::string pathPart = {});
  // Every write puts at most this many bytes, as a nearly full disk may.
  void LimitWrites(std::size_t bytes) { writeLimit_ = bytes; }
  int Count(Call call) const { return counts_[static_cast<int>(call)]; }

  int Open(const std::string& path, int flags) override;
  int CreateTemporary(std::string& pathTemplate, int suffixLength, mode_t mode) override;
  long Read(int fd, char* buffer, std::size_t size) override;
  long ReadAt(int fd, char* buffer, std::size_t size, off_t offset) override;
  long Write(int fd, const char* data, std::size_t size) override;
  int Truncate(int fd, off_t size) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int RemoveDirectory(const std::string& path) override;
  int OpenLocked(const std::string& path) override;
  int Access(const std::string& path, int mode) override;
  int ChangeOwner(const std::string& path, uid_t owner, gid_t group) override;
  int Status(const std::string& path, droptable::posix::FileStatus& status,
             bool followLinks) override;
  int StatusOf(int fd, droptable::posix::FileStatus& status) override;
  int SetPermissions(int fd, mode_t mode) override;
  int SetOwner(int fd, uid_t owner, gid_t group) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int ListDirectory(const std::string& path,
                    const std::function<void(std::string_view, unsigned char)>& onEntry) override;
  int SyncFileSystem(const std::string& path) override;
  std::string CurrentDirectory() override;
  mode_t CreationMask() override;

 private:
  struct Fault {
    Call call;
    int error;
    int nth;
    std::string pathPart;
    int seen = 0;
  };
  // The error to fail this call with, or 0.
  int Check(Call call, const std::string& path);
  std::string PathOf(int fd) const;

  droptable::posix::SystemCalls& real_ = droptable::posix::RealSystemCalls();
  std::vector<Fault> faults_;
  std::array<int, static_cast<int>(Call::kCount)> counts_{};
  std::map<int, std::string> openPaths_;
  std::size_t writeLimit_ = static_cast<std::size_t>(-1);
};

// The machine's file system made of those calls.
class FaultyFileSystem {
 public:
  FaultyFileSystem() : fs_(calls_) {}
  void Fail(Call call, int error, int nth = 1, std::string pathPart = {}) {
    calls_.Fail(call, error, nth, std::move(pathPart));
  }
  void LimitWrites(std::size_t bytes) { calls_.LimitWrites(bytes); }
  int Count(Call call) const { return calls_.Count(call); }
  droptable::FileSystem& fs() { return fs_; }
  operator droptable::FileSystem&() { return fs_; }

 private:
  FaultySystemCalls calls_;
  droptable::posix::PosixFileSystem fs_;
};

}  // namespace droprate::testing_support
