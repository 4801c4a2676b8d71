#include "droptable/drop_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "droptable/text_rules.h"

namespace droptable {

namespace {

constexpr int kMaxLinkHops = 40;
// Keeps the temporary name within the file system's name limit.
constexpr std::size_t kMaxNameInTemporary = 200;

std::string SystemMessage(int error) {
  const char* description = ::strerrordesc_np(error);
  std::string message = description ? description : "Unknown error " + std::to_string(error);
  while (!message.empty() && (IsBlank(message.back()) || message.back() == '.')) message.pop_back();
  return message;
}

[[noreturn]] void ThrowOpenError(const std::string& path, int error, FileSystem& fs) {
  throw FileError("Cannot open file \"" + AbsolutePath(path, fs) + "\". " + SystemMessage(error));
}

[[noreturn]] void ThrowCreateError(const std::string& path, int error, FileSystem& fs) {
  throw FileError("Cannot create file \"" + AbsolutePath(path, fs) + "\". " + SystemMessage(error));
}

[[noreturn]] void ThrowWriteError() { throw FileError("Stream write error"); }

bool EndsWithTxt(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  return ending[0] == '.' && (ending[1] | 0x20) == 't' && (ending[2] | 0x20) == 'x' &&
         (ending[3] | 0x20) == 't';
}

bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(name[i]) != lower(prefix[i])) return false;
  return true;
}

// Writes all of data, or returns the negated errno of the failing write.
int WriteAll(FileSystem& fs, int fd, std::string_view data) {
  while (!data.empty()) {
    const long put = fs.Write(fd, data.data(), data.size());
    if (put < 0) return static_cast<int>(put);
    if (put == 0) return -EIO;
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool OwnerMayWrite(const FileStatus& status) { return (status.mode & S_IWUSR) != 0; }

}  // namespace

ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder,
                               FileSystem& fs) {
  if (fieldText.find_first_of("/\\") == std::string_view::npos)
    return {std::string(programFolder), true};
  std::string dropDir(Trim(fieldText));
  if (!dropDir.empty() && dropDir.back() != '/' && IsDirectory(dropDir, fs)) dropDir.push_back('/');
  return {std::move(dropDir), false};
}

std::string_view DropFolderOf(std::string_view dropDir) {
  const std::size_t slash = dropDir.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : dropDir.substr(0, slash + 1);
}

void NameList::Add(std::string_view name) {
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  order_.push_back(static_cast<std::uint32_t>(order_.size()));
  bytes_.append(name);
}

std::string_view NameList::NameAt(std::uint32_t index) const {
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
  return std::string_view(bytes_).substr(starts_[index], end - starts_[index]);
}

std::string_view NameList::operator[](std::size_t i) const { return NameAt(order_[i]); }

void NameList::SortByBytes() {
  std::sort(order_.begin(), order_.end(),
            [this](std::uint32_t a, std::uint32_t b) { return NameAt(a) < NameAt(b); });
}

NameList ListDropFileNames(std::string_view dropDir, FileSystem& fs) {
  const std::string_view folder = DropFolderOf(dropDir);
  const std::string_view prefix = dropDir.substr(folder.size());
  NameList names;
  const int listed = fs.ListDirectory(folder.empty() ? std::string(".") : std::string(folder),
                                      [&](std::string_view name) {
                                        if (EndsWithTxt(name) && StartsWithIgnoringCase(name, prefix))
                                          names.Add(name);
                                      });
  if (listed < 0) return {};
  names.SortByBytes();
  return names;
}

std::vector<std::string> ListDropFiles(std::string_view dropDir, FileSystem& fs) {
  const NameList names = ListDropFileNames(dropDir, fs);
  std::vector<std::string> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list.emplace_back(names[i]);
  return list;
}

bool FileExists(const std::string& path, FileSystem& fs) {
  FileStatus status;
  return fs.Status(path, status, /*followLinks=*/true) == 0 && !status.isDirectory;
}

bool IsDirectory(const std::string& path, FileSystem& fs) {
  FileStatus status;
  return fs.Status(path, status, /*followLinks=*/true) == 0 && status.isDirectory;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  ForEachLine(bytes, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

std::string LoadBytes(const std::string& path, FileSystem& fs) {
  const int fd = fs.Open(path, O_RDONLY);
  if (fd < 0) ThrowOpenError(path, -fd, fs);
  struct Closer {
    FileSystem& fs;
    int fd;
    ~Closer() { fs.Close(fd); }
  } closer{fs, fd};

  FileStatus status;
  if (const int result = fs.StatusOf(fd, status); result < 0) ThrowOpenError(path, -result, fs);
  if (status.isDirectory) ThrowOpenError(path, EISDIR, fs);

  // Ask for one byte more than the file's size: a short read is the end of a
  // regular file, and a file that grew meanwhile is read on to its end.
  std::string bytes(static_cast<std::size_t>(status.size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t wanted = bytes.size() - filled;
    const long got = fs.Read(fd, bytes.data() + filled, wanted);
    if (got < 0) ThrowOpenError(path, static_cast<int>(-got), fs);
    filled += static_cast<std::size_t>(got);
    if (got == 0 || static_cast<std::size_t>(got) < wanted) break;
  }
  bytes.resize(filled);
  return bytes;
}

std::vector<std::string> LoadLines(const std::string& path, FileSystem& fs) {
  return SplitLines(LoadBytes(path, fs));
}

namespace {

// What saving path replaces, once it is known that it may.
struct SaveTarget {
  std::string path;  // links followed
  bool exists = false;
  FileStatus old;
};

// Follows symbolic links to the path that saving really replaces (a path
// that does not exist yet is its own target) and checks that it may be.
SaveTarget FindSaveTarget(const std::string& path, FileSystem& fs) {
  SaveTarget target;
  target.path = path;
  for (int hop = 0;; ++hop) {
    if (hop == kMaxLinkHops) ThrowCreateError(path, ELOOP, fs);
    const int found = fs.Status(target.path, target.old, /*followLinks=*/false);
    if (found == -ENOENT) return target;
    if (found < 0) ThrowCreateError(path, -found, fs);
    if (!target.old.isSymlink) break;
    std::string link;
    if (const int read = fs.ReadLink(target.path, link); read < 0) ThrowCreateError(path, -read, fs);
    if (link.empty() || link.front() != '/') link.insert(0, DropFolderOf(target.path));
    target.path = std::move(link);
  }
  target.exists = true;
  if (target.old.isDirectory) ThrowCreateError(path, EISDIR, fs);
  // Checked by hand: root may write anything, but a read-only drop file is
  // one the operator meant to protect.
  if (!OwnerMayWrite(target.old)) ThrowCreateError(path, EACCES, fs);
  return target;
}

}  // namespace

void CheckSavable(const std::string& path, FileSystem& fs) { FindSaveTarget(path, fs); }

void SaveBytes(const std::string& path, std::string_view bytes, FileSystem& fs) {
  const SaveTarget found = FindSaveTarget(path, fs);
  const std::string& target = found.path;
  const bool exists = found.exists;
  const FileStatus& old = found.old;

  const std::string_view folder = DropFolderOf(target);
  const std::string_view name = std::string_view(target).substr(folder.size(), kMaxNameInTemporary);
  std::string temporary = std::string(folder).append(".").append(name).append(".XXXXXX");
  temporary.append(kTemporarySuffix);
  const mode_t mode = exists ? old.mode : 0666 & ~fs.CreationMask();
  const int fd = fs.CreateTemporary(temporary, static_cast<int>(kTemporarySuffix.size()), mode);
  if (fd < 0) ThrowCreateError(path, -fd, fs);

  const auto discard = [&](bool close) {
    if (close) fs.Close(fd);
    fs.Remove(temporary);
  };
  if (WriteAll(fs, fd, bytes) < 0) {
    discard(true);
    ThrowWriteError();
  }
  // Creating applied the umask; put back what it took, and the special bits.
  if ((mode & (fs.CreationMask() | 07000)) != 0) {
    if (const int result = fs.SetPermissions(fd, mode); result < 0) {
      discard(true);
      ThrowCreateError(path, -result, fs);
    }
  }
  // Keeping the owner needs privileges we may not have; the content matters more.
  if (exists && (old.owner != ::geteuid() || old.group != ::getegid())) fs.SetOwner(fd, old.owner, old.group);
  if (fs.Close(fd) < 0) {
    discard(false);
    ThrowWriteError();
  }
  if (const int result = fs.Rename(temporary, target); result < 0) {
    discard(false);
    ThrowCreateError(path, -result, fs);
  }
}

void SaveLines(const std::string& path, const std::vector<std::string>& lines, FileSystem& fs) {
  SaveBytes(path, JoinLines(lines), fs);
}

void CheckAppendable(const std::string& path, FileSystem& fs) {
  FileStatus status;
  if (const int result = fs.Status(path, status, /*followLinks=*/true); result < 0)
    ThrowOpenError(path, -result, fs);
  if (status.isDirectory) ThrowOpenError(path, EISDIR, fs);
  if (!OwnerMayWrite(status)) ThrowOpenError(path, EACCES, fs);
}

void AppendLine(const std::string& path, std::string_view text, FileSystem& fs) {
  // Opening for reading and writing fails on a folder and never creates a file.
  const int fd = fs.Open(path, O_RDWR | O_APPEND);
  if (fd < 0) ThrowOpenError(path, -fd, fs);

  FileStatus opened;
  const int result = fs.StatusOf(fd, opened);
  if (result < 0 || !OwnerMayWrite(opened)) {
    fs.Close(fd);
    ThrowOpenError(path, result < 0 ? -result : EACCES, fs);
  }
  std::string data;
  data.reserve(text.size() + 4);
  if (opened.size > 0) {
    char last = '\n';
    if (const long got = fs.ReadAt(fd, &last, 1, opened.size - 1); got < 0) {
      fs.Close(fd);
      ThrowOpenError(path, static_cast<int>(-got), fs);
    }
    if (last != '\r' && last != '\n') data.append("\r\n");
  }
  data.append(text).append("\r\n");

  if (WriteAll(fs, fd, data) < 0) {
    fs.Truncate(fd, opened.size);
    fs.Close(fd);
    ThrowWriteError();
  }
  if (fs.Close(fd) < 0) ThrowWriteError();
}

void SyncDropDir(std::string_view dropDir, FileSystem& fs) {
  const std::string_view folder = DropFolderOf(dropDir);
  if (fs.SyncFileSystem(folder.empty() ? std::string(".") : std::string(folder)) < 0)
    ThrowWriteError();
}

std::string AbsolutePath(const std::string& path, FileSystem& fs) {
  std::filesystem::path absolute(path);
  if (!absolute.is_absolute()) absolute = std::filesystem::path(fs.CurrentDirectory()) / absolute;
  return absolute.lexically_normal().string();
}

}  // namespace droptable
