#pragma once
// The real file system, except that chosen system calls fail with a chosen
// error: a stand-in for a full disk, a failing drive, a file that turns
// read-only or one another program holds. It sits on the platform's seam
// (droptable/system_calls.h), so it works the same on POSIX and on Windows.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "droptable/native_file_system.h"
#include "droptable/system_calls.h"

namespace droprate::testing_support {

enum class Call {
  Open,
  Create,
  Read,
  Write,
  Truncate,
  Flush,
  Close,
  Rename,
  Remove,
  Sync,
  Link,
  MakeDirectory,
  RemoveDirectory,
  OpenLocked,
  Status,  // of a path or of an open file, or which file a path names
  ReadLink,
  ListDirectory,
  Access,
  InUseProbe,
  ChangeOwner,
  kCount
};

// Every kind of call whose failure the file system has to report or get
// past (not ChangeOwner, whose failure it lets pass by design).
inline constexpr Call kEveryCall[] = {Call::Open,
                                      Call::Create,
                                      Call::Read,
                                      Call::Write,
                                      Call::Truncate,
                                      Call::Flush,
                                      Call::Close,
                                      Call::Rename,
                                      Call::Remove,
                                      Call::Sync,
                                      Call::Link,
                                      Call::MakeDirectory,
                                      Call::RemoveDirectory,
                                      Call::OpenLocked,
                                      Call::Status,
                                      Call::ReadLink,
                                      Call::ListDirectory,
                                      Call::Access,
                                      Call::InUseProbe};

const char* CallName(Call call);

// An error the tests inject, as this system's own code.
struct InjectedError {
  const char* name;
  int code;
};
// ENOSPC, ERROR_DISK_FULL.
InjectedError DiskFull();
// EACCES, ERROR_ACCESS_DENIED.
InjectedError AccessDenied();
// EIO, ERROR_IO_DEVICE.
InjectedError DeviceError();
// EROFS, ERROR_WRITE_PROTECT.
InjectedError ReadOnlyDisk();
// What a disk that makes no hard links answers: EPERM (FAT on Linux),
// ERROR_ACCESS_DENIED (some network shares).
InjectedError CannotLink();
// The errors each call is failed with in turn: on POSIX a full disk, a
// failing device and access denied; on Windows a full disk, a file another
// program holds without sharing it (a sharing violation) and access denied.
std::vector<InjectedError> EveryInjectedError();

class FaultySystemCalls final : public droptable::SystemCalls {
 public:
  // Fails the nth call (from 1) of that kind whose path contains pathPart;
  // for calls on an open file, the path it was opened with counts.
  void Fail(Call call, int error, int nth = 1, std::string pathPart = {});
  // Does what another program might do right before the nth call (from 1)
  // of that kind whose path contains pathPart; the call then goes on.
  void Before(Call call, std::function<void()> action, int nth = 1, std::string pathPart = {});
  // Every write puts at most this many bytes, as a nearly full disk may.
  void LimitWrites(std::size_t bytes) { writeLimit_ = bytes; }
  int Count(Call call) const { return counts_[static_cast<int>(call)]; }
  // The paths flushed so far (SyncPath), sorted.
  std::vector<std::string> Synced() const;

  droptable::ErrorClass Classify(int code) const override { return real_.Classify(code); }
  droptable::SystemError Describe(int code) const override { return real_.Describe(code); }
  int CodeFor(droptable::Condition condition) const override { return real_.CodeFor(condition); }
  int Open(const std::string& path, OpenFor purpose, droptable::FileHandle& file) override;
  int CreateNew(const std::string& path, const droptable::FileStatus* like,
                droptable::FileHandle& file) override;
  int ReadAt(droptable::FileHandle file, char* buffer, std::size_t size, std::uint64_t offset,
             std::size_t& got) override;
  int WriteAt(droptable::FileHandle file, const char* data, std::size_t size, std::uint64_t offset,
              std::size_t& put) override;
  int Truncate(droptable::FileHandle file, std::uint64_t size) override;
  int Flush(droptable::FileHandle file) override;
  int Close(droptable::FileHandle file) override;
  int StatusOf(droptable::FileHandle file, droptable::FileStatus& status) override;
  int KeepOwner(droptable::FileHandle file, const droptable::FileStatus& like) override;
  int KeepAttributes(const std::string& from, const std::string& to) override {
    return real_.KeepAttributes(from, to);
  }
  int Status(const std::string& path, droptable::FileStatus& status, bool followLinks) override;
  int Identify(const std::string& path, droptable::FileIdentity& identity,
               bool followLinks) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int ListDirectory(
      const std::string& path,
      const std::function<void(std::string_view, droptable::EntryKind)>& onEntry) override;
  int ProbeInUse(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path, bool hidden) override;
  int RemoveDirectory(const std::string& path) override;
  int GiveToFolderOwner(const std::string& path) override;
  int OpenLocked(const std::string& path, droptable::FileHandle& file) override;
  int Access(const std::string& path, bool folder) override;
  int SyncPath(const std::string& path, bool folder) override;
  // In a fixed order, so that the nth call is always the same one.
  bool SyncsInParallel() const override { return false; }
  // Holding a folder opens it: it fails as Open does.
  int HoldFolder(const std::string& path, droptable::FileHandle& folder) override;
  void LetFolderGo(droptable::FileHandle folder) override { real_.LetFolderGo(folder); }
  // Retries come at once: a test waits for nothing.
  void Pause(std::chrono::milliseconds) override {}
  std::string AbsolutePath(std::string_view path) override { return real_.AbsolutePath(path); }
  bool IsAbsolute(std::string_view path) const override { return real_.IsAbsolute(path); }
  char Separator() const override { return real_.Separator(); }
  bool IsSeparator(char byte) const override { return real_.IsSeparator(byte); }
  bool IsPlainName(std::string_view name) const override { return real_.IsPlainName(name); }
  bool NamesIgnoreCase() const override { return real_.NamesIgnoreCase(); }
  bool HasSharingModes() const override { return real_.HasSharingModes(); }

 private:
  struct Fault {
    Call call;
    int error;
    int nth;
    std::string pathPart;
    int seen = 0;
    std::function<void()> action;
  };
  // The error to fail this call with, or 0.
  int Check(Call call, const std::string& path);
  std::string PathOf(droptable::FileHandle file) const;
  void Opened(int result, droptable::FileHandle file, const std::string& path);

  droptable::SystemCalls& real_ = droptable::RealSystemCalls();
  std::vector<Fault> faults_;
  std::array<int, static_cast<int>(Call::kCount)> counts_{};
  std::map<droptable::FileHandle, std::string> openPaths_;
  std::vector<std::string> synced_;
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
  void Before(Call call, std::function<void()> action, int nth = 1, std::string pathPart = {}) {
    calls_.Before(call, std::move(action), nth, std::move(pathPart));
  }
  int Count(Call call) const { return calls_.Count(call); }
  std::vector<std::string> Synced() const { return calls_.Synced(); }
  droptable::FileSystem& fs() { return fs_; }
  operator droptable::FileSystem&() { return fs_; }

 private:
  FaultySystemCalls calls_;
  droptable::NativeFileSystem fs_;
};

}  // namespace droprate::testing_support
