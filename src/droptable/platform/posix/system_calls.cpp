/*
 * Carries out the SystemCalls interface with Linux calls and folds errors into the return value: a
 * negative errno value for failure, otherwise a descriptor, a byte count or 0. Descriptors from
 * Open, CreateTemporary and OpenLocked belong to the caller, who ends them with Close. Paths go to
 * the system as given. The one shared instance keeps only the umask read when it was built and the
 * random generator that names temporaries.
 */
#include "droptable/platform/posix/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>

namespace droprate::droptable::posix {

namespace {

// Has to run before any other call that may change errno. ENOENT, which is 2 on Linux, comes back
// as -2.
int Failure() { return -errno; }

void FillStatus(const struct stat& info, FileStatus& status) {
  status.isDirectory = S_ISDIR(info.st_mode);
  status.isRegular = S_ISREG(info.st_mode);
  status.isSymlink = S_ISLNK(info.st_mode);
  // Drops the file type bits and keeps the permissions with the set-id and sticky bits: 0100644
  // becomes 0644.
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.size = info.st_size;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.links = info.st_nlink;
  // Widened before multiplying so the product is made in 64 bits; 2 s and 5 ns give 2000000005.
  status.modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

mode_t ReadUmask() {
  // umask can only be read by setting it; do it once, before any file is made.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

class RealCalls final : public SystemCalls {
 public:
  int Open(const std::string& path, int flags) override {
    // No mode is passed on, so flags must not contain O_CREAT.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    return fd < 0 ? Failure() : fd;
  }

  // Overwrites the six bytes before the suffix in the caller's string, which on success names the
  // new file. The template must hold at least suffixLength + 6 bytes, or the subtraction wraps.
  // For "a.XXXXXX.tmp" with suffix length 4, 12 - 4 - 6 puts the first letter at index 2.
  int CreateTemporary(std::string& pathTemplate, int suffixLength, mode_t mode) override {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t random = pathTemplate.size() - static_cast<std::size_t>(suffixLength) - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint64_t bits = random_();
      // Takes one base-62 digit per letter, lowest first: bits of 63 would give "bbaaaa".
      for (std::size_t i = 0; i < 6; ++i, bits /= kLetters.size())
        pathTemplate[random + i] = kLetters[bits % kLetters.size()];
      // O_EXCL refuses a name already there, even a link, so an existing file is never opened.
      // Only that refusal earns another name.
      const int fd = ::open(pathTemplate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) return fd;
      if (errno != EEXIST) return Failure();
    }
    return -EEXIST;
  }

  long Read(int fd, char* buffer, std::size_t size) override {
    ssize_t got;
    do got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got < 0 ? Failure() : got;
  }

  long ReadAt(int fd, char* buffer, std::size_t size, off_t offset) override {
    ssize_t got;
    do got = ::pread(fd, buffer, size, offset);
    while (got < 0 && errno == EINTR);
    return got < 0 ? Failure() : got;
  }

  // May write fewer bytes than asked; the caller has to go on from the returned count.
  long Write(int fd, const char* data, std::size_t size) override {
    ssize_t put;
    do put = ::write(fd, data, size);
    while (put < 0 && errno == EINTR);
    return put < 0 ? Failure() : put;
  }

  int Truncate(int fd, off_t size) override { return ::ftruncate(fd, size) < 0 ? Failure() : 0; }

  // Not repeated after EINTR: Linux has already freed the descriptor, and its number may by then
  // belong to another thread's file.
  int Close(int fd) override { return ::close(fd) < 0 ? Failure() : 0; }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? Failure() : 0;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) < 0 ? Failure() : 0;
  }

  // Fails with -EEXIST if the new name exists, where Rename would replace it.
  int Link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) < 0 ? Failure() : 0;
  }

  int MakeDirectory(const std::string& path, mode_t mode) override {
    return ::mkdir(path.c_str(), mode) < 0 ? Failure() : 0;
  }

  int RemoveDirectory(const std::string& path) override {
    return ::rmdir(path.c_str()) < 0 ? Failure() : 0;
  }

  // Never waits: a lock held elsewhere gives -EWOULDBLOCK. The locks last as long as the returned
  // descriptor stays open.
  int OpenLocked(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Failure();
    // Two locks, each seen by other programs: the record lock on the first
    // byte is the one Windows programs take (Wine maps theirs to it), and
    // being on the open file it keeps two commands of one process apart as
    // well; flock keeps out older programs that take only that one.
    struct flock range {};
    // F_OFD_SETLK requires l_pid to be 0, which the empty braces above ensure.
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result;
    do result = ::fcntl(fd, F_OFD_SETLK, &range);
    while (result < 0 && errno == EINTR);
    if (result == 0) {
      do result = ::flock(fd, LOCK_EX | LOCK_NB);
      while (result < 0 && errno == EINTR);
    }
    if (result < 0) {
      // Taken before close can change errno. Closing also drops the record lock when only flock
      // was refused.
      const int error =
          errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES ? -EWOULDBLOCK : Failure();
      ::close(fd);
      return error;
    }
    return fd;
  }

  // AT_EACCESS asks for the effective user and group, the ones that opening a file is checked
  // against.
  int Access(const std::string& path, int mode) override {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) < 0 ? Failure() : 0;
  }

  int ChangeOwner(const std::string& path, uid_t owner, gid_t group) override {
    return ::lchown(path.c_str(), owner, group) < 0 ? Failure() : 0;
  }

  int Status(const std::string& path, FileStatus& status, bool followLinks) override {
    struct stat info {};
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result < 0) return Failure();
    FillStatus(info, status);
    return 0;
  }

  int StatusOf(int fd, FileStatus& status) override {
    struct stat info {};
    if (::fstat(fd, &info) < 0) return Failure();
    FillStatus(info, status);
    return 0;
  }

  int SetPermissions(int fd, mode_t mode) override {
    return ::fchmod(fd, mode) < 0 ? Failure() : 0;
  }

  int SetOwner(int fd, uid_t owner, gid_t group) override {
    return ::fchown(fd, owner, group) < 0 ? Failure() : 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return Failure();
    // readlink adds no closing NUL; its count alone marks the end.
    buffer.resize(static_cast<std::size_t>(length));
    target = std::move(buffer);
    return 0;
  }

  int ListDirectory(const std::string& path,
                    const std::function<void(std::string_view, unsigned char)>& onEntry) override {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir) return Failure();
    // readdir returns null both at the end and on an error, so errno must be 0 before each call;
    // onEntry may have changed it too.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      // Views the entry's own buffer, which the next readdir may overwrite, so onEntry must copy a
      // name it keeps.
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") onEntry(name, entry->d_type);
      errno = 0;
    }
    return errno != 0 ? Failure() : 0;
  }

  int SyncFileSystem(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure();
    const int result = ::syncfs(fd) < 0 ? Failure() : 0;
    ::close(fd);
    return result;
  }

  std::string CurrentDirectory() override {
    // With a null buffer glibc allocates the result by malloc, hence the free.
    std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
  }

  mode_t CreationMask() override { return umask_; }

 private:
  mode_t umask_ = ReadUmask();
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace

SystemCalls& RealSystemCalls() {
  // Built on the first call, which is also when the umask is read.
  static RealCalls calls;
  return calls;
}

}  // namespace droprate::droptable::posix
