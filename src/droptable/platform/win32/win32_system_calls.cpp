// The system calls of a Windows machine, through the wide-character Win32
// calls. Paths are UTF-8 inside the program and UTF-16 only here.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "droptable/platform/win32/utf16.h"
#include "droptable/system_calls.h"

namespace droprate::droptable {

namespace {

using win32::Narrow;
using win32::Widen;

// The path as the wide calls take it: backslashes, and the \\?\ form for an
// absolute path, so that paths of 260 characters or more work too.
std::wstring SystemPath(std::string_view utf8) {
  std::wstring path = Widen(utf8);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\' && path.rfind(L"\\\\?\\", 0) != 0)
    return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

HANDLE Win32Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle OurHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

int LastError() { return static_cast<int>(::GetLastError()); }

// The result of a call that returns BOOL.
int Result(BOOL done) { return done ? 0 : LastError(); }

ErrorReason ReasonOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorReason::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorReason::SecurityDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorReason::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorReason::NotFound;
    case ERROR_WRITE_PROTECT:
      return ErrorReason::ReadOnlyDisk;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
      return ErrorReason::DeviceError;
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorReason::NameTooLong;
    default:
      return ErrorReason::Other;
  }
}

std::int64_t NanosecondsSinceEpoch(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;  // 1601 to 1970, in 100 ns
  return static_cast<std::int64_t>(ticks.QuadPart - kEpochTicks) * 100;
}

EntryKind KindOf(DWORD attributes) {
  // Symbolic links and junctions, to files or folders.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

void FillStatus(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written,
                FileStatus& status) {
  status.kind = KindOf(attributes);
  status.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  status.modifiedNs = NanosecondsSinceEpoch(written);
  status.permissions = attributes;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens an entry to ask about it, letting every other program do anything.
HANDLE OpenToAsk(const std::wstring& path, bool followLinks) {
  return ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// Reserved device names: "CON", "NUL", "COM1" and the like, with any extension.
bool IsDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// A folder held by HoldFolder: its path with backslashes and no closing one.
struct HeldPath {
  std::string path;
  HANDLE handle;
};

std::string WithBackslashes(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  while (result.size() > 1 && result.back() == '\\') result.pop_back();
  return result;
}

// The folders on the way to a path below a held folder, each opened without
// following a link, checked to be a folder, and kept from being renamed or
// deleted (no delete sharing) while the call that needs them runs.
class Entered {
 public:
  Entered() = default;
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  ~Entered() {
    for (const HANDLE folder : folders_) ::CloseHandle(folder);
  }

 private:
  friend class Win32Calls;
  std::vector<HANDLE> folders_;
};

class Win32Calls final : public SystemCalls {
 public:
  ErrorClass Classify(int code) const override {
    switch (static_cast<DWORD>(code)) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return ErrorClass::NotFound;
      case ERROR_INVALID_NAME:
        return ErrorClass::CannotExist;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return ErrorClass::AlreadyExists;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return ErrorClass::Transient;
      case ERROR_INVALID_FUNCTION:
      case ERROR_NOT_SUPPORTED:
      case ERROR_NOT_SAME_DEVICE:
      case ERROR_TOO_MANY_LINKS:
      case ERROR_INVALID_PARAMETER:
      case ERROR_ACCESS_DENIED:  // some network shares refuse links so
        return ErrorClass::CannotLink;
      default:
        return ErrorClass::Other;
    }
  }

  SystemError Describe(int code) const override {
    const DWORD error = static_cast<DWORD>(code);
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text ? std::wstring(text, length) : std::wstring();
    if (text) ::LocalFree(text);
    if (message.empty()) message = L"System error " + std::to_wstring(error);
    while (!message.empty() &&
           (message.back() <= L' ' || message.back() == L'.' || message.back() == L'\u3002'))
      message.pop_back();
    return {code, Narrow(message), ReasonOf(error)};
  }

  int CodeFor(Condition condition) const override {
    switch (condition) {
      case Condition::AccessDenied:
      case Condition::IsDirectory:
        return ERROR_ACCESS_DENIED;
      case Condition::NotFound:
        return ERROR_FILE_NOT_FOUND;
      case Condition::AlreadyExists:
        return ERROR_ALREADY_EXISTS;
      case Condition::DeviceError:
        return ERROR_IO_DEVICE;
      case Condition::TooManyLinks:
        return ERROR_CANT_RESOLVE_FILENAME;
    }
    return ERROR_ACCESS_DENIED;
  }

  int Open(const std::string& path, OpenFor purpose, FileHandle& file) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ;
    if (purpose == OpenFor::Appending) access = GENERIC_READ | GENERIC_WRITE;
    if (purpose == OpenFor::Overwriting) access = GENERIC_WRITE;
    if (purpose == OpenFor::Cutting) {
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
    // What is written to is the file named, never what a link put in its
    // place leads to.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (purpose == OpenFor::Reading ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE opened = ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr,
                                        OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    if (purpose != OpenFor::Reading) {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!::GetFileInformationByHandle(opened, &information) ||
          (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(opened);
        return ERROR_CANT_RESOLVE_FILENAME;
      }
    }
    file = OurHandle(opened);
    return 0;
  }

  int CreateNew(const std::string& path, const FileStatus* like, FileHandle& file) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    const HANDLE created = ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return LastError();
    // Attributes as hidden, system and archive go with the file when it is
    // moved into place; a read-only one would keep it from being written.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (like && (like->permissions & kKept) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = like->permissions & kKept;
      ::SetFileInformationByHandle(created, FileBasicInfo, &basic, sizeof basic);
    }
    file = OurHandle(created);
    return 0;
  }

  int ReadAt(FileHandle file, char* buffer, std::size_t size, std::uint64_t offset,
             std::size_t& got) override {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    if (!::ReadFile(Win32Handle(file), buffer, static_cast<DWORD>(size), &read, &at)) {
      // Reading at an offset past the end says so instead of reading nothing.
      if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
      read = 0;
    }
    got = read;
    return 0;
  }

  int WriteAt(FileHandle file, const char* data, std::size_t size, std::uint64_t offset,
              std::size_t& put) override {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!::WriteFile(Win32Handle(file), data, static_cast<DWORD>(size), &written, &at))
      return LastError();
    put = written;
    return 0;
  }

  int Truncate(FileHandle file, std::uint64_t size) override {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(Win32Handle(file), end, nullptr, FILE_BEGIN)) return LastError();
    return Result(::SetEndOfFile(Win32Handle(file)));
  }

  int Flush(FileHandle file) override { return Result(::FlushFileBuffers(Win32Handle(file))); }

  int Close(FileHandle file) override { return Result(::CloseHandle(Win32Handle(file))); }

  int StatusOf(FileHandle file, FileStatus& status) override {
    status = FileStatus{};
    // A console, a pipe or a device is not on the disk.
    if (::GetFileType(Win32Handle(file)) != FILE_TYPE_DISK) {
      status.kind = EntryKind::Other;
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(Win32Handle(file), &information)) return LastError();
    // Opened, a link is what it leads to; other reparse points (deduplicated
    // or cloud files) are files like any other.
    FillStatus(information.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT,
               information.nFileSizeHigh, information.nFileSizeLow, information.ftLastWriteTime,
               status);
    status.identity.volume = information.dwVolumeSerialNumber;
    status.identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.identity.links = information.nNumberOfLinks;
    return 0;
  }

  // A new file belongs to whoever makes it; Windows keeps no more to carry.
  int KeepOwner(FileHandle, const FileStatus&) override { return 0; }
  // The old file's access control list, as it stands: one an operator gave
  // the server's account must not go. Where the system keeps none (FAT) or
  // lets us set none, the new file keeps what its folder gives it.
  int KeepAttributes(const std::string& from, const std::string& to) override {
    Entered entered0;
    if (const int error = Enter(from, entered0)) return error;
    Entered entered1;
    if (const int error = Enter(to, entered1)) return error;
    const std::wstring source = SystemPath(from);
    DWORD needed = 0;
    ::GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return 0;
    std::vector<unsigned char> descriptor(needed);
    if (!::GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                            &needed))
      return 0;
    ::SetFileSecurityW(SystemPath(to).c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
    return 0;
  }

  int Status(const std::string& path, FileStatus& status, bool followLinks) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    status = FileStatus{};
    const std::wstring wide = SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return LastError();
    if (followLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the handle is of what the
      // link leads to, as the system resolves it.
      const Handle target(OpenToAsk(wide, /*followLinks=*/true));
      BY_HANDLE_FILE_INFORMATION led{};
      if (!target.valid() || !::GetFileInformationByHandle(target.get(), &led)) return LastError();
      FillStatus(led.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, led.nFileSizeHigh,
                 led.nFileSizeLow, led.ftLastWriteTime, status);
      return 0;
    }
    FillStatus(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
               status);
    return 0;
  }

  int Identify(const std::string& path, FileIdentity& identity, bool followLinks) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    const Handle file(OpenToAsk(SystemPath(path), followLinks));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &information))
      return LastError();
    identity.volume = information.dwVolumeSerialNumber;
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.links = information.nNumberOfLinks;
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    const Handle led(OpenToAsk(SystemPath(path), /*followLinks=*/true));
    if (!led.valid()) return LastError();
    std::wstring final(1024, L'\0');
    DWORD length =
        ::GetFinalPathNameByHandleW(led.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
      final.resize(length + 1);
      length =
          ::GetFinalPathNameByHandleW(led.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0) return LastError();
    if (length >= final.size()) return ERROR_INSUFFICIENT_BUFFER;
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
      final = L"\\" + final.substr(7);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
      final = final.substr(4);
    target = Narrow(final);
    return 0;
  }

  int ListDirectory(const std::string& path,
                    const std::function<void(std::string_view, EntryKind)>& onEntry) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    std::wstring pattern = SystemPath(path);
    if (!pattern.empty() && pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    do {
      const std::wstring_view name(found.cFileName);
      if (name == L"." || name == L"..") continue;
      onEntry(Narrow(name), KindOf(found.dwFileAttributes));
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
  }

  int ProbeInUse(const std::string& path) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    const Handle file(::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() ? 0 : LastError();
  }

  int Rename(const std::string& from, const std::string& to) override {
    Entered entered0;
    if (const int error = Enter(from, entered0)) return error;
    Entered entered1;
    if (const int error = Enter(to, entered1)) return error;
    return Result(::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }

  int Remove(const std::string& path) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    return Result(::DeleteFileW(SystemPath(path).c_str()));
  }

  int Link(const std::string& from, const std::string& to) override {
    Entered entered0;
    if (const int error = Enter(from, entered0)) return error;
    Entered entered1;
    if (const int error = Enter(to, entered1)) return error;
    return Result(::CreateHardLinkW(SystemPath(to).c_str(), SystemPath(from).c_str(), nullptr));
  }

  int MakeDirectory(const std::string& path, bool hidden) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    const std::wstring folder = SystemPath(path);
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) return LastError();
    if (hidden) ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return 0;
  }

  int RemoveDirectory(const std::string& path) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    return Result(::RemoveDirectoryW(SystemPath(path).c_str()));
  }

  // What a program makes is its user's; folders pass on their permissions.
  int GiveToFolderOwner(const std::string&) override { return 0; }

  int OpenLocked(const std::string& path, FileHandle& file) override {
    Entered entered0;
    if (const int error = Enter(path, entered0)) return error;
    // Not inherited: a program started from the window never holds the lock.
    // The lock file itself, never what a reparse point there leads to, and
    // only a plain file.
    const HANDLE opened =
        ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(opened, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
      ::CloseHandle(opened);
      return ERROR_CANT_ACCESS_FILE;
    }
    OVERLAPPED start{};
    if (!::LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &start)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(opened);
      return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? 0
                                                                        : static_cast<int>(error);
    }
    file = OurHandle(opened);
    return 0;
  }

  // Windows tells whether a folder can be written only by trying: a folder's
  // read-only attribute does not keep files from being made in it.
  int Access(const std::string&, bool) override { return 0; }

  // Every file is flushed as it is written: Windows has no call that flushes
  // one file system without rights an operator does not have.
  int SyncPath(const std::string&, bool) override { return 0; }
  bool SyncsInParallel() const override { return false; }

  int HoldFolder(const std::string& path, FileHandle& folder) override {
    Entered entered;
    if (const int error = Enter(path, entered)) return error;
    // The folder itself as its path leads; while held, nobody renames or
    // deletes it.
    const HANDLE opened = ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    const std::lock_guard<std::mutex> guard(heldMutex_);
    held_.push_back({WithBackslashes(path), opened});
    folder = OurHandle(opened);
    return 0;
  }

  void LetFolderGo(FileHandle folder) override {
    const std::lock_guard<std::mutex> guard(heldMutex_);
    std::erase_if(held_, [&](const HeldPath& held) { return held.handle == Win32Handle(folder); });
    ::CloseHandle(Win32Handle(folder));
  }

  void Pause(std::chrono::milliseconds time) override { ::Sleep(static_cast<DWORD>(time.count())); }

  std::string AbsolutePath(std::string_view path) override {
    std::wstring wide = Widen(path);
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::string(path);
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    full.resize(written);
    return Narrow(full);
  }

  bool IsAbsolute(std::string_view path) const override {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return (path.size() >= 3 && path[1] == ':' && separator(path[2])) ||
           (path.size() >= 2 && separator(path[0]) && separator(path[1]));
  }
  char Separator() const override { return '\\'; }
  bool IsSeparator(char byte) const override { return byte == '\\' || byte == '/'; }
  bool IsPlainName(std::string_view name) const override {
    if (name.empty() || name == "." || name == ".." || IsDeviceName(name)) return false;
    for (const char c : name)
      if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
    return true;
  }
  // NTFS and FAT find a name in any letter case.
  bool NamesIgnoreCase() const override { return true; }
  bool HasSharingModes() const override { return true; }

 private:
  // Enters the folders between the innermost held folder holding path and
  // its last name: a link or a file there fails the call.
  int Enter(const std::string& path, Entered& entered) {
    const std::string wanted = WithBackslashes(path);
    std::string base;
    {
      const std::lock_guard<std::mutex> guard(heldMutex_);
      for (const HeldPath& held : held_)
        if (wanted.size() > held.path.size() + 1 && wanted.rfind(held.path, 0) == 0 &&
            wanted[held.path.size()] == '\\' && held.path.size() > base.size())
          base = held.path;
    }
    if (base.empty()) return 0;
    std::string folder = base;
    for (std::size_t at = base.size() + 1;;) {
      const std::size_t end = wanted.find('\\', at);
      if (end == std::string::npos) return 0;
      const std::string_view name = std::string_view(wanted).substr(at, end - at);
      at = end + 1;
      if (name.empty() || name == ".") continue;
      if (name == "..") return ERROR_CANT_RESOLVE_FILENAME;
      folder += '\\';
      folder += name;
      const HANDLE opened =
          ::CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (opened == INVALID_HANDLE_VALUE) return LastError();
      entered.folders_.push_back(opened);
      BY_HANDLE_FILE_INFORMATION information{};
      if (!::GetFileInformationByHandle(opened, &information)) return LastError();
      if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ERROR_CANT_RESOLVE_FILENAME;
      if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_PATH_NOT_FOUND;  // as a file on the way is
    }
  }

  std::mutex heldMutex_;
  std::vector<HeldPath> held_;
};

}  // namespace

SystemCalls& RealSystemCalls() {
  static Win32Calls* const calls = new Win32Calls;  // never taken down, as SystemFileSystem()
  return *calls;
}

}  // namespace droprate::droptable
