#include "support/faulty_file_system.h"

#include <algorithm>

namespace droprate::testing_support {

void FaultySystemCalls::Fail(Call call, int error, int nth, std::string pathPart) {
  faults_.push_back({call, error, nth, std::move(pathPart)});
}

int FaultySystemCalls::Check(Call call, const std::string& path) {
  ++counts_[static_cast<int>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || path.find(fault.pathPart) == std::string::npos) continue;
    if (++fault.seen == fault.nth) return fault.error;
  }
  return 0;
}

std::string FaultySystemCalls::PathOf(int fd) const {
  const auto found = openPaths_.find(fd);
  return found == openPaths_.end() ? std::string() : found->second;
}

int FaultySystemCalls::Open(const std::string& path, int flags) {
  if (const int error = Check(Call::Open, path)) return -error;
  const int fd = real_.Open(path, flags);
  if (fd >= 0) openPaths_[fd] = path;
  return fd;
}

int FaultySystemCalls::CreateTemporary(std::string& pathTemplate, int suffixLength, mode_t mode) {
  if (const int error = Check(Call::CreateTemporary, pathTemplate)) return -error;
  const int fd = real_.CreateTemporary(pathTemplate, suffixLength, mode);
  if (fd >= 0) openPaths_[fd] = pathTemplate;
  return fd;
}

long FaultySystemCalls::Read(int fd, char* buffer, std::size_t size) {
  if (const int error = Check(Call::Read, PathOf(fd))) return -error;
  return real_.Read(fd, buffer, size);
}

long FaultySystemCalls::ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
  if (const int error = Check(Call::Read, PathOf(fd))) return -error;
  return real_.ReadAt(fd, buffer, size, offset);
}

long FaultySystemCalls::Write(int fd, const char* data, std::size_t size) {
  if (const int error = Check(Call::Write, PathOf(fd))) return -error;
  return real_.Write(fd, data, std::min(size, writeLimit_));
}

int FaultySystemCalls::Truncate(int fd, off_t size) {
  if (const int error = Check(Call::Truncate, PathOf(fd))) return -error;
  return real_.Truncate(fd, size);
}

int FaultySystemCalls::Close(int fd) {
  const std::string path = PathOf(fd);
  openPaths_.erase(fd);
  // A failing close still releases the descriptor, as close(2) does.
  const int result = real_.Close(fd);
  if (const int error = Check(Call::Close, path)) return -error;
  return result;
}

int FaultySystemCalls::Rename(const std::string& from, const std::string& to) {
  if (const int error = Check(Call::Rename, to)) return -error;
  return real_.Rename(from, to);
}

int FaultySystemCalls::Remove(const std::string& path) {
  if (const int error = Check(Call::Remove, path)) return -error;
  return real_.Remove(path);
}

int FaultySystemCalls::Link(const std::string& from, const std::string& to) {
  if (const int error = Check(Call::Link, to)) return -error;
  return real_.Link(from, to);
}

int FaultySystemCalls::MakeDirectory(const std::string& path, mode_t mode) {
  if (const int error = Check(Call::MakeDirectory, path)) return -error;
  return real_.MakeDirectory(path, mode);
}

int FaultySystemCalls::RemoveDirectory(const std::string& path) {
  if (const int error = Check(Call::RemoveDirectory, path)) return -error;
  return real_.RemoveDirectory(path);
}

int FaultySystemCalls::OpenLocked(const std::string& path) {
  if (const int error = Check(Call::OpenLocked, path)) return -error;
  const int fd = real_.OpenLocked(path);
  if (fd >= 0) openPaths_[fd] = path;
  return fd;
}

int FaultySystemCalls::Access(const std::string& path, int mode) {
  if (const int error = Check(Call::Access, path)) return -error;
  return real_.Access(path, mode);
}

int FaultySystemCalls::ChangeOwner(const std::string& path, uid_t owner, gid_t group) {
  if (const int error = Check(Call::ChangeOwner, path)) return -error;
  return real_.ChangeOwner(path, owner, group);
}

int FaultySystemCalls::Status(const std::string& path, droptable::posix::FileStatus& status,
                              bool followLinks) {
  if (const int error = Check(Call::Status, path)) return -error;
  return real_.Status(path, status, followLinks);
}

int FaultySystemCalls::StatusOf(int fd, droptable::posix::FileStatus& status) {
  if (const int error = Check(Call::Status, PathOf(fd))) return -error;
  return real_.StatusOf(fd, status);
}

int FaultySystemCalls::SetPermissions(int fd, mode_t mode) {
  return real_.SetPermissions(fd, mode);
}

int FaultySystemCalls::SetOwner(int fd, uid_t owner, gid_t group) {
  return real_.SetOwner(fd, owner, group);
}

int FaultySystemCalls::ReadLink(const std::string& path, std::string& target) {
  if (const int error = Check(Call::ReadLink, path)) return -error;
  return real_.ReadLink(path, target);
}

int FaultySystemCalls::ListDirectory(
    const std::string& path, const std::function<void(std::string_view, unsigned char)>& onEntry) {
  if (const int error = Check(Call::ListDirectory, path)) return -error;
  return real_.ListDirectory(path, onEntry);
}

int FaultySystemCalls::SyncFileSystem(const std::string& path) {
  if (const int error = Check(Call::Sync, path)) return -error;
  return real_.SyncFileSystem(path);
}

std::string FaultySystemCalls::CurrentDirectory() { return real_.CurrentDirectory(); }

mode_t FaultySystemCalls::CreationMask() { return real_.CreationMask(); }

}  // namespace droprate::testing_support
