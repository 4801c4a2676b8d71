// The system calls of a POSIX machine. Paths are bytes, passed as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "droptable/system_calls.h"

namespace droprate::droptable {

namespace {

int Failure() { return errno; }

// Runs a call again while a signal interrupts it.
template <class Call>
auto Uninterrupted(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

int Descriptor(FileHandle file) { return static_cast<int>(file); }

EntryKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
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

void FillStatus(const struct stat& info, FileStatus& status) {
  status.kind = KindOf(info.st_mode);
  status.readOnly = (info.st_mode & S_IWUSR) == 0;
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  status.identity.volume = static_cast<std::uint64_t>(info.st_dev);
  status.identity.file = static_cast<std::uint64_t>(info.st_ino);
  status.identity.links = static_cast<std::uint32_t>(info.st_nlink);
  status.identified = true;
  status.permissions = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
}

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

mode_t ReadUmask() {
  // umask can only be read by setting it; do it once, before any file is made.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

// A folder held open by HoldFolder; the calls that start from it share it,
// so that letting it go while one runs closes it only after that one.
struct OpenFolder {
  OpenFolder(std::string heldPath, int heldFd) : path(std::move(heldPath)), fd(heldFd) {}
  ~OpenFolder() { ::close(fd); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  std::string path;  // without a closing separator
  int fd;
};

// Where a call on a path lands: the folder the last name is in, open (or
// the working folder, for a path below no held folder), and that name.
class Place {
 public:
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (owned_ >= 0) ::close(owned_);
  }
  int at() const { return at_; }
  const char* name() const { return name_.c_str(); }
  // The path from / through the folder's descriptor, for the calls that
  // take only paths; empty where /proc is not there to use.
  std::string ThroughProc(const std::string& given) const {
    if (at_ == AT_FDCWD) return given;
    std::string proc = "/proc/self/fd/" + std::to_string(at_);
    return ::access(proc.c_str(), F_OK) == 0 ? proc + "/" + name_ : std::string();
  }

 private:
  friend class PosixCalls;
  void Enter(int folder) {
    if (owned_ >= 0) ::close(owned_);
    owned_ = at_ = folder;
  }
  int at_ = AT_FDCWD;
  int owned_ = -1;
  std::string name_;
  std::shared_ptr<const OpenFolder> base_;
};

class PosixCalls final : public SystemCalls {
 public:
  ErrorClass Classify(int code) const override {
    switch (code) {
      case ENOENT:
        return ErrorClass::NotFound;
      case ENOTDIR:
        return ErrorClass::CannotExist;
      case EEXIST:
        return ErrorClass::AlreadyExists;
      case EPERM:
      case EXDEV:
      case EMLINK:
      case EOPNOTSUPP:
      case ENOSYS:
        return ErrorClass::CannotLink;
      default:
        return ErrorClass::Other;
    }
  }

  SystemError Describe(int code) const override {
    const char* description = ::strerrordesc_np(code);
    std::string message = description ? description : "Unknown error " + std::to_string(code);
    while (!message.empty() &&
           (static_cast<unsigned char>(message.back()) <= 0x20 || message.back() == '.'))
      message.pop_back();
    return {code, std::move(message), ReasonOf(code)};
  }

  int CodeFor(Condition condition) const override {
    switch (condition) {
      case Condition::AccessDenied:
        return EACCES;
      case Condition::AlreadyExists:
        return EEXIST;
      case Condition::DeviceError:
        return EIO;
      case Condition::IsDirectory:
        return EISDIR;
      case Condition::NotFound:
        return ENOENT;
      case Condition::TooManyLinks:
        return ELOOP;
    }
    return EACCES;
  }

  int Open(const std::string& path, OpenFor purpose, FileHandle& file) override {
    int flags = O_RDONLY;
    // Appending writes at the end the file has then, whatever the offset.
    if (purpose == OpenFor::Appending) flags = O_RDWR | O_APPEND;
    if (purpose == OpenFor::Cutting || purpose == OpenFor::Overwriting) flags = O_WRONLY;
    // What is written to is the file named, never what a link put in its
    // place leads to.
    if (purpose != OpenFor::Reading) flags |= O_NOFOLLOW;
    Place place;
    if (const int error = Reach(path, place)) return error;
    const int fd = ::openat(place.at(), place.name(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure();
    file = fd;
    return 0;
  }

  int CreateNew(const std::string& path, const FileStatus* like, FileHandle& file) override {
    const mode_t mode = like ? like->permissions : 0666;
    Place place;
    if (const int error = Reach(path, place)) return error;
    const int fd =
        ::openat(place.at(), place.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (fd < 0) return Failure();
    // Creating applied the umask; put back what it took, and the special bits.
    if (like && (mode & (umask_ | 07000)) != 0 && ::fchmod(fd, mode) < 0) {
      const int error = Failure();
      ::close(fd);
      ::unlinkat(place.at(), place.name(), 0);
      return error;
    }
    file = fd;
    return 0;
  }

  int ReadAt(FileHandle file, char* buffer, std::size_t size, std::uint64_t offset,
             std::size_t& got) override {
    const ssize_t read = Uninterrupted(
        [&] { return ::pread(Descriptor(file), buffer, size, static_cast<off_t>(offset)); });
    if (read < 0) return Failure();
    got = static_cast<std::size_t>(read);
    return 0;
  }

  int WriteAt(FileHandle file, const char* data, std::size_t size, std::uint64_t offset,
              std::size_t& put) override {
    const ssize_t written = Uninterrupted(
        [&] { return ::pwrite(Descriptor(file), data, size, static_cast<off_t>(offset)); });
    if (written < 0) return Failure();
    put = static_cast<std::size_t>(written);
    return 0;
  }

  int Truncate(FileHandle file, std::uint64_t size) override {
    return ::ftruncate(Descriptor(file), static_cast<off_t>(size)) < 0 ? Failure() : 0;
  }

  int Flush(FileHandle) override { return 0; }

  int Close(FileHandle file) override { return ::close(Descriptor(file)) < 0 ? Failure() : 0; }

  int StatusOf(FileHandle file, FileStatus& status) override {
    struct stat info {};
    if (::fstat(Descriptor(file), &info) < 0) return Failure();
    FillStatus(info, status);
    return 0;
  }

  // Every attribute the old file has that the new one may take: an access
  // control list an operator gave the server's account must not go. What
  // the system does not let us set (another user's namespace) is passed by.
  int KeepAttributes(const std::string& fromPath, const std::string& toPath) override {
    Place fromPlace, toPlace;
    if (const int error = Reach(fromPath, fromPlace)) return error;
    if (const int error = Reach(toPath, toPlace)) return error;
    const std::string path = fromPlace.ThroughProc(fromPath);
    const std::string to = toPlace.ThroughProc(toPath);
    if (path.empty() || to.empty()) return 0;  // never by a path a link could move
    const ssize_t listed = ::llistxattr(path.c_str(), nullptr, 0);
    if (listed < 0) return errno == ENOTSUP ? 0 : Failure();
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got < 0) return Failure();
    names.resize(static_cast<std::size_t>(got));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
      const std::string name(names.c_str() + at);
      at += name.size() + 1;
      const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) continue;
      value.assign(static_cast<std::size_t>(size), '\0');
      const ssize_t read = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
      if (read < 0) continue;
      ::lsetxattr(to.c_str(), name.c_str(), value.data(), static_cast<std::size_t>(read), 0);
    }
    return 0;
  }

  int KeepOwner(FileHandle file, const FileStatus& like) override {
    if (like.owner == ::geteuid() && like.group == ::getegid()) return 0;
    return ::fchown(Descriptor(file), like.owner, like.group) < 0 ? Failure() : 0;
  }

  int Status(const std::string& path, FileStatus& status, bool followLinks) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    struct stat info {};
    if (::fstatat(place.at(), place.name(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) < 0)
      return Failure();
    FillStatus(info, status);
    return 0;
  }

  int Identify(const std::string& path, FileIdentity& identity, bool followLinks) override {
    FileStatus status;
    if (const int code = Status(path, status, followLinks)) return code;
    identity = status.identity;
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(place.at(), place.name(), buffer.data(), buffer.size());
    if (length < 0) return Failure();
    buffer.resize(static_cast<std::size_t>(length));
    target = std::move(buffer);
    return 0;
  }

  int ListDirectory(const std::string& path,
                    const std::function<void(std::string_view, EntryKind)>& onEntry) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    const int fd = ::openat(place.at(), place.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      const int error = Failure();
      ::close(fd);
      return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") onEntry(name, KindOfType(entry->d_type));
      errno = 0;
    }
    return errno != 0 ? Failure() : 0;
  }

  // POSIX has no sharing modes: a file open elsewhere can still be replaced.
  int ProbeInUse(const std::string&) override { return 0; }

  int Rename(const std::string& from, const std::string& to) override {
    Place source, target;
    if (const int error = Reach(from, source)) return error;
    if (const int error = Reach(to, target)) return error;
    return ::renameat(source.at(), source.name(), target.at(), target.name()) < 0 ? Failure() : 0;
  }

  int Remove(const std::string& path) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    return ::unlinkat(place.at(), place.name(), 0) < 0 ? Failure() : 0;
  }

  int Link(const std::string& from, const std::string& to) override {
    Place source, target;
    if (const int error = Reach(from, source)) return error;
    if (const int error = Reach(to, target)) return error;
    return ::linkat(source.at(), source.name(), target.at(), target.name(), 0) < 0 ? Failure() : 0;
  }

  // A name starting with a point hides a folder here.
  int MakeDirectory(const std::string& path, bool) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    return ::mkdirat(place.at(), place.name(), 0777) < 0 ? Failure() : 0;
  }

  int RemoveDirectory(const std::string& path) override {
    Place place;
    if (const int error = Reach(path, place)) return error;
    return ::unlinkat(place.at(), place.name(), AT_REMOVEDIR) < 0 ? Failure() : 0;
  }

  int GiveToFolderOwner(const std::string& path) override {
    if (::geteuid() != 0) return 0;
    Place place;
    if (const int error = Reach(path, place)) return error;
    struct stat folder {};
    if (place.at() != AT_FDCWD) {
      if (::fstat(place.at(), &folder) < 0) return Failure();
    } else {
      const std::string_view parent = FolderOf(path);
      if (parent.empty()) return 0;
      if (::stat(std::string(parent).c_str(), &folder) < 0) return Failure();
    }
    if (folder.st_uid == 0 && folder.st_gid == ::getegid()) return 0;
    return ::fchownat(place.at(), place.name(), folder.st_uid, folder.st_gid, AT_SYMLINK_NOFOLLOW) <
                   0
               ? Failure()
               : 0;
  }

  int OpenLocked(const std::string& path, FileHandle& file) override {
    // Never through a link, nor on anything but a plain file.
    Place place;
    if (const int error = Reach(path, place)) return error;
    const int fd =
        ::openat(place.at(), place.name(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Failure();
    struct stat opened {};
    if (::fstat(fd, &opened) < 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return EINVAL;
    }
    // Two locks, each seen by other programs: the record lock on the first
    // byte is the one Windows programs take (Wine maps theirs to it), and
    // being on the open file it keeps two commands of one process apart as
    // well; flock keeps out older programs that take only that one.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result = Uninterrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &range); });
    if (result == 0) result = Uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
    if (result < 0) {
      const int error = Failure();
      ::close(fd);
      return error == EWOULDBLOCK || error == EAGAIN || error == EACCES ? 0 : error;
    }
    file = fd;
    return 0;
  }

  int Access(const std::string& path, bool folder) override {
    const int mode = folder ? W_OK | X_OK : W_OK;
    Place place;
    if (const int error = Reach(path, place)) return error;
    return ::faccessat(place.at(), place.name(), mode, AT_EACCESS) < 0 ? Failure() : 0;
  }

  int SyncPath(const std::string& path, bool folder) override {
    Place place;
    if (const int error = Reach(path, place)) return error == ENOENT ? 0 : error;
    // Never blocks on what another program may have put there (a pipe).
    const int fd =
        ::openat(place.at(), place.name(),
                 O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
    // Gone, or something else in its place (a link, a file where a folder
    // was): nothing of what was written there to flush; its folder's entry
    // is flushed with the folder.
    if (fd < 0) return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? 0 : Failure();
    const int result = (folder ? ::fsync(fd) : ::fdatasync(fd)) < 0 ? Failure() : 0;
    ::close(fd);
    return result;
  }
  bool SyncsInParallel() const override { return true; }

  int HoldFolder(const std::string& path, FileHandle& folder) override {
    std::string held = path;
    while (held.size() > 1 && held.back() == '/') held.pop_back();
    Place place;
    if (const int error = Reach(held, place)) return error;
    if (held == "/") held.clear();
    const std::lock_guard<std::mutex> guard(heldMutex_);
    held_.reserve(held_.size() + 1);  // nothing that can throw once it is open
    const int fd = ::openat(place.at(), place.name(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure();
    OpenFolder* const open = new (std::nothrow) OpenFolder(std::move(held), fd);
    if (!open) {
      ::close(fd);
      return ENOMEM;
    }
    held_.push_back(std::shared_ptr<const OpenFolder>(open));  // which frees open should it throw
    folder = fd;
    return 0;
  }

  void LetFolderGo(FileHandle folder) override {
    const std::lock_guard<std::mutex> guard(heldMutex_);
    std::erase_if(held_, [&](const auto& open) { return open->fd == Descriptor(folder); });
  }

  void Pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

  std::string AbsolutePath(std::string_view path) override {
    std::filesystem::path absolute(path);
    if (!absolute.is_absolute()) {
      std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
      absolute = std::filesystem::path(cwd ? cwd.get() : "/") / absolute;
    }
    return absolute.lexically_normal().string();
  }
  bool IsAbsolute(std::string_view path) const override { return !path.empty() && path[0] == '/'; }
  char Separator() const override { return '/'; }
  bool IsSeparator(char byte) const override { return byte == '/'; }
  bool IsPlainName(std::string_view name) const override {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  }
  bool NamesIgnoreCase() const override { return false; }
  bool HasSharingModes() const override { return false; }

 private:
  // Finds where a call on path lands: below the innermost held folder that
  // holds it, each folder on the way entered without following a link;
  // elsewhere the path as it is.
  int Reach(const std::string& path, Place& place) {
    {
      const std::lock_guard<std::mutex> guard(heldMutex_);
      for (const auto& open : held_) {
        const std::string& folder = open->path;
        // The folder itself, or a path below it; of several, the innermost,
        // and of the same folder held twice, the newest.
        if (path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (path.size() == folder.size() || path[folder.size()] == '/') &&
            (!place.base_ || folder.size() >= place.base_->path.size()))
          place.base_ = open;
      }
    }
    if (!place.base_) {
      place.name_ = path;
      return 0;
    }
    place.at_ = place.base_->fd;
    std::vector<std::string_view> names;
    const std::string_view below =
        std::string_view(path).substr(std::min(path.size(), place.base_->path.size() + 1));
    for (std::size_t at = 0; at <= below.size();) {
      std::size_t end = below.find('/', at);
      if (end == std::string_view::npos) end = below.size();
      const std::string_view name = below.substr(at, end - at);
      if (name == "..") return ELOOP;  // never out of the held folder
      if (!name.empty() && name != ".") names.push_back(name);
      at = end + 1;
    }
    if (names.empty()) {
      place.name_ = ".";
      return 0;
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      const std::string name(names[i]);
      const int fd = ::openat(place.at_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return Failure();
      place.Enter(fd);
      struct stat entered {};
      if (::fstat(fd, &entered) < 0) return Failure();
      if (S_ISLNK(entered.st_mode)) return ELOOP;
      if (!S_ISDIR(entered.st_mode)) return ENOTDIR;
    }
    place.name_ = std::string(names.back());
    return 0;
  }

  mode_t umask_ = ReadUmask();
  std::mutex heldMutex_;
  std::vector<std::shared_ptr<const OpenFolder>> held_;
};

}  // namespace

SystemCalls& RealSystemCalls() {
  static PosixCalls* const calls = new PosixCalls;  // never taken down, as SystemFileSystem()
  return *calls;
}

}  // namespace droprate::droptable
