#include "support/faulty_file_system.h"

#include <algorithm>

namespace testing_support {

void FaultyFileSystem::Fail(Call call, int error, int nth, std::string pathPart) {
  faults_.push_back({call, error, nth, std::move(pathPart)});
}

int FaultyFileSystem::Check(Call call, const std::string& path) {
  ++counts_[static_cast<int>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || path.find(fault.pathPart) == std::string::npos) continue;
    if (++fault.seen == fault.nth) return fault.error;
  }
  return 0;
}

std::string FaultyFileSystem::PathOf(int fd) const {
  const auto found = openPaths_.find(fd);
  return found == openPaths_.end() ? std::string() : found->second;
}

int FaultyFileSystem::Open(const std::string& path, int flags) {
  if (const int error = Check(Call::Open, path)) return -error;
  const int fd = real_.Open(path, flags);
  if (fd >= 0) openPaths_[fd] = path;
  return fd;
}

int FaultyFileSystem::CreateTemporary(std::string& pathTemplate, int suffixLength, mode_t mode) {
  if (const int error = Check(Call::CreateTemporary, pathTemplate)) return -error;
  const int fd = real_.CreateTemporary(pathTemplate, suffixLength, mode);
  if (fd >= 0) openPaths_[fd] = pathTemplate;
  return fd;
}

long FaultyFileSystem::Read(int fd, char* buffer, std::size_t size) {
  if (const int error = Check(Call::Read, PathOf(fd))) return -error;
  return real_.Read(fd, buffer, size);
}

long FaultyFileSystem::ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
  if (const int error = Check(Call::Read, PathOf(fd))) return -error;
  return real_.ReadAt(fd, buffer, size, offset);
}

long FaultyFileSystem::Write(int fd, const char* data, std::size_t size) {
  if (const int error = Check(Call::Write, PathOf(fd))) return -error;
  return real_.Write(fd, data, std::min(size, writeLimit_));
}

int FaultyFileSystem::Truncate(int fd, off_t size) {
  if (const int error = Check(Call::Truncate, PathOf(fd))) return -error;
  return real_.Truncate(fd, size);
}

int FaultyFileSystem::Close(int fd) {
  const std::string path = PathOf(fd);
  openPaths_.erase(fd);
  // A failing close still releases the descriptor, as close(2) does.
  const int result = real_.Close(fd);
  if (const int error = Check(Call::Close, path)) return -error;
  return result;
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (const int error = Check(Call::Rename, to)) return -error;
  return real_.Rename(from, to);
}

int FaultyFileSystem::Remove(const std::string& path) {
  if (const int error = Check(Call::Remove, path)) return -error;
  return real_.Remove(path);
}

int FaultyFileSystem::Status(const std::string& path, droptable::FileStatus& status,
                             bool followLinks) {
  return real_.Status(path, status, followLinks);
}

int FaultyFileSystem::StatusOf(int fd, droptable::FileStatus& status) {
  return real_.StatusOf(fd, status);
}

int FaultyFileSystem::SetPermissions(int fd, mode_t mode) { return real_.SetPermissions(fd, mode); }

int FaultyFileSystem::SetOwner(int fd, uid_t owner, gid_t group) {
  return real_.SetOwner(fd, owner, group);
}

int FaultyFileSystem::ReadLink(const std::string& path, std::string& target) {
  return real_.ReadLink(path, target);
}

int FaultyFileSystem::ListDirectory(const std::string& path,
                                    const std::function<void(std::string_view)>& onEntry) {
  return real_.ListDirectory(path, onEntry);
}

int FaultyFileSystem::SyncFileSystem(const std::string& path) {
  if (const int error = Check(Call::Sync, path)) return -error;
  return real_.SyncFileSystem(path);
}

std::string FaultyFileSystem::CurrentDirectory() { return real_.CurrentDirectory(); }

mode_t FaultyFileSystem::CreationMask() { return real_.CreationMask(); }

}  // namespace testing_support
