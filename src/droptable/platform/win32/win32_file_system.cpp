// The file system of a Windows machine, through the wide-character Win32
// calls. Paths are UTF-8 inside the program and UTF-16 only here.
#include <windows.h>

#include <array>
#include <cwctype>
#include <random>

#include "droptable/file_system.h"
#include "droptable/platform/win32/utf16.h"
#include "droptable/system_file_system.h"
#include "droptable/temporary_names.h"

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

// Gives the system's text for an error code, ready to be put inside a longer sentence: "Access is
// denied." with its line break loses both the break and the full stop. A code without a text gives
// "System error" and the number.
std::string Message(DWORD error) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its address
  // through the cast pointer, so the buffer must go back through LocalFree once it has been
  // copied.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text ? std::wstring(text, length) : std::wstring();
  if (text) ::LocalFree(text);
  if (message.empty()) message = L"System error " + std::to_wstring(error);
  while (!message.empty() &&
         (message.back() <= L' ' || message.back() == L'.' || message.back() == L'\u3002'))
    message.pop_back();
  return Narrow(message);
}

// Folds the many Win32 codes into the reasons the rest of the program tells apart. A code not
// listed becomes Other, and ErrorOf and Failure still pass on its number and text.
ErrorReason ReasonOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorReason::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorReason::AccessDenied;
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

SystemError ErrorOf(DWORD error) {
  return {static_cast<int>(error), Message(error), ReasonOf(error)};
}

// The caller passes the error code in, so it has to be read with GetLastError before any cleanup
// call can overwrite it.
FileError Failure(FileErrorKind kind, const std::string& path, DWORD error) {
  return {kind,           path, static_cast<int>(error), Message(error), FileErrorCause::System,
          ReasonOf(error)};
}

// No system call failed here, so the code is 0 and the message is empty; the cause alone tells
// what happened.
FileError NotRegularFile(const std::string& path) {
  return {FileErrorKind::Open, path, 0, {}, FileErrorCause::NotRegularFile};
}

// FILETIME counts 100 ns ticks from 1601. 116444736010000000 ticks lie 10000000 past the 1970
// mark, which times 100 is 1000000000 ns, one second. A tick just before 1970 wraps in the
// unsigned subtraction and comes out as -100 after the cast.
std::int64_t NanosecondsSinceEpoch(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;  // 1601 to 1970, in 100 ns
  return static_cast<std::int64_t>(ticks.QuadPart - kEpochTicks) * 100;
}

// The order matters: a link to a folder carries the directory attribute as well, so testing for a
// directory first would report it as a plain folder.
EntryKind KindOf(DWORD attributes) {
  // Symbolic links and junctions, to files or folders.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

// Owns one handle from CreateFileW and closes it on scope exit, so early returns need no cleanup.
// It cannot be copied, as two owners would close the same handle twice. Invalid means
// INVALID_HANDLE_VALUE, which is what CreateFileW returns on failure, and not null.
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
  // Closes it now; false when closing failed.
  bool Close() {
    // The handle is marked invalid even if closing failed, so that the destructor does not close
    // it a second time. Callers that write use this instead of the destructor because they need to
    // report a failure.
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Writes all of data from the file pointer on, or returns false. WriteFile takes a 32-bit length,
// so data goes in chunks of at most 1 GiB: 2.5 GiB takes chunks of 1, 1 and 0.5. A write that puts
// nothing counts as a failure, since the loop would otherwise not end. Empty data succeeds without
// a call.
bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(file, data.data(), chunk, &put, nullptr) || put == 0) return false;
    data.remove_prefix(put);
  }
  return true;
}

// The two overloads let Retrying judge both CreateFileW, which returns a handle, and calls such as
// DeleteFileW, which return a BOOL.
bool Failed(HANDLE handle) { return handle == INVALID_HANDLE_VALUE; }
bool Failed(BOOL done) { return !done; }

// Runs a call again, a few times over most of a second, while another
// program holds the file without sharing it: a virus scanner, an indexer or
// an editor saving lets go soon. Other failures return at once.
template <class Call>
auto Retrying(Call call) {
  constexpr int kTries = 5;  // waits of 50, 100, 200 and 400 ms between them
  for (int attempt = 1;; ++attempt) {
    const auto result = call();
    // On failure, the callers read GetLastError after this returns, so nothing that could change
    // the last error may come between the failing call and the return.
    if (!Failed(result) || attempt == kTries) return result;
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return result;
    ::Sleep(25u << attempt);
  }
}

// Reserved device names: "CON", "NUL", "COM1" and the like, with any extension.
bool IsDeviceName(std::string_view name) {
  // Only the part before the first dot counts, without trailing spaces: "nul .tar.gz" is cut to
  // "nul ", then "nul", and matches as "NUL".
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  // "COM1" to "COM9" and "LPT1" to "LPT9" match; "COM0" fails on the digit and "COM10" on the
  // length.
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The lock ends when its handle is closed, or when the process ends.
class HandleLock final : public HeldLock {
 public:
  // Takes ownership of file. The path is kept because CheckInPlace has to open it again later.
  HandleLock(HANDLE file, std::wstring path) : file_(file), path_(std::move(path)) {}
  ~HandleLock() override { ::CloseHandle(file_); }

  // Tells whether the path still names the locked file. TryLock shares deletion, so the file can
  // be renamed or deleted while the lock is held, and another file may then stand at the path. The
  // lock itself would not show this.
  std::optional<SystemError> CheckInPlace(bool& inPlace) const override {
    inPlace = false;
    // Asks for attributes only and shares everything, so that the check does not disturb other
    // users of the file. A link found at the path is opened as itself, not as its target.
    const Handle named(::CreateFileW(
        path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!named.valid()) {
      const DWORD error = ::GetLastError();
      // A missing file is an answer and not an error: inPlace stays false.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
      return ErrorOf(error);
    }
    BY_HANDLE_FILE_INFORMATION held{}, found{};
    if (!::GetFileInformationByHandle(file_, &held) ||
        !::GetFileInformationByHandle(named.get(), &found))
      return ErrorOf(::GetLastError());
    // The volume serial number and the two halves of the file index together identify a file on
    // this machine. Both handles are open during the comparison, so the index of a deleted file
    // cannot have been given to another one.
    inPlace = held.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
              held.nFileIndexHigh == found.nFileIndexHigh &&
              held.nFileIndexLow == found.nFileIndexLow;
    return std::nullopt;
  }

 private:
  HANDLE file_;
  std::wstring path_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) override {
    // The search call takes a pattern, not a folder: "C:/drop" becomes \\?\C:\drop\*. The
    // separator is added only when missing, so a root such as "C:/" does not get two.
    std::wstring pattern = SystemPath(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return ErrorOf(::GetLastError());
    do {
      const std::wstring_view name(found.cFileName);
      // In a do-while loop, continue still evaluates the condition, so the search moves on to the
      // next entry.
      if (name == L"." || name == L"..") continue;
      onEntry(Narrow(name), KindOf(found.dwFileAttributes));
    } while (::FindNextFileW(search, &found));
    // Read before FindClose, which may change it. The loop ends on any failure of FindNextFileW,
    // and only ERROR_NO_MORE_FILES means that the whole folder was listed.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return ErrorOf(error);
    return std::nullopt;
  }

  // Describes an entry. With followLinks a link is reported as what it leads to; without it, as a
  // Link with the resolved target path. A missing entry is no error: it returns nullopt and leaves
  // info as freshly constructed.
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override {
    info = EntryInfo{};
    // This call describes a link itself and not its target, which is how the reparse attribute
    // below comes to be seen.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_INVALID_NAME)
        return std::nullopt;
      return ErrorOf(error);
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the handle is of what the
      // link leads to, as the system resolves it.
      const Handle target(::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
      BY_HANDLE_FILE_INFORMATION led{};
      if (!target.valid() || !::GetFileInformationByHandle(target.get(), &led)) {
        const DWORD error = ::GetLastError();
        // A target that is missing is not reported as an error, but one that cannot be opened for
        // another reason, such as denied access, is.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return ErrorOf(error);
        // A link leading nowhere is no drop file.
        if (!followLinks) info.kind = EntryKind::Other;
        return std::nullopt;
      }
      if (followLinks) {
        info.kind = led.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Directory
                                                                    : EntryKind::File;
        info.readOnly = (led.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        // The cast comes before the shift because the high half is only 32 bits wide. A high half
        // of 1 and a low half of 5 give 4294967301 bytes.
        info.size = (static_cast<std::uint64_t>(led.nFileSizeHigh) << 32) | led.nFileSizeLow;
        info.modifiedNs = NanosecondsSinceEpoch(led.ftLastWriteTime);
        return std::nullopt;
      }
      std::wstring final(1024, L'\0');
      DWORD length = ::GetFinalPathNameByHandleW(target.get(), final.data(),
                                                 static_cast<DWORD>(final.size()), 0);
      // If the buffer is too small, the call returns the size needed, otherwise the length without
      // the terminator. A result at or above the buffer size therefore means a second call with
      // more room.
      if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(target.get(), final.data(),
                                             static_cast<DWORD>(final.size()), 0);
      }
      // Zero means that the call failed. The length is tested again because the target may have
      // been renamed to something longer between the two calls.
      if (length == 0 || length >= final.size()) return ErrorOf(::GetLastError());
      final.resize(length);
      if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\" + final.substr(7);
      else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
      info.kind = EntryKind::Link;
      info.linkTarget = Narrow(final);
      return std::nullopt;
    }
    // Links have returned by now, so this cannot give Link.
    info.kind = KindOf(data.dwFileAttributes);
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modifiedNs = NanosecondsSinceEpoch(data.ftLastWriteTime);
    return std::nullopt;
  }

  std::optional<SystemError> Identify(const std::string& path, FileIdentity& identity) override {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Links are followed, so a
    // link and its target get the same identity.
    const Handle file(Retrying([&] {
      return ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &information))
      return ErrorOf(::GetLastError());
    // Two paths name the same file when both volume and file are equal; links counts the hard
    // links to it.
    identity.volume = information.dwVolumeSerialNumber;
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.links = information.nNumberOfLinks;
    return std::nullopt;
  }

  // Opening it as replacing and writing it would, while letting every other
  // program do anything, fails only when another program holds it without
  // sharing it so.
  std::optional<SystemError> CheckNotInUse(const std::string& path) override {
    const Handle file(Retrying([&] {
      return ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (file.valid()) return std::nullopt;
    // Only sharing and lock violations are reported, and by then Retrying has already waited for
    // the other program to let go.
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return ErrorOf(error);
    return std::nullopt;  // not found, a folder, no access: the other checks say so
  }

  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override {
    // npos as the limit makes the limit tests in ReadFileHead have no effect, so the whole file is
    // read.
    return ReadFileHead(path, bytes, std::string::npos);
  }

  std::optional<FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                        std::size_t limit) override {
    // Only reading is shared, so the open fails while another program has the file open for
    // writing, and no one can start writing to it until the read is done.
    Handle file(Retrying([&] {
      return ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (!file.valid()) return Failure(FileErrorKind::Open, path, ::GetLastError());
    // A console, a pipe or a device is not on the disk.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return NotRegularFile(path);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size))
      return Failure(FileErrorKind::Open, path, ::GetLastError());
    // One byte more than the file's size lets the first read come back short and end the loop. A
    // 100-byte file gets a 101-byte buffer, reads 100 and stops, without a second read to find the
    // end.
    bytes.assign(std::min(static_cast<std::size_t>(size.QuadPart) + 1, limit), '\0');
    std::size_t filled = 0;
    for (;;) {
      // The buffer is full, so the file is longer than its size said or the limit is reached.
      // Below the limit the buffer doubles, but not past the limit. A limit of 0 leaves at once
      // with no bytes.
      if (filled == bytes.size()) {
        if (filled >= limit) break;
        bytes.resize(std::min(bytes.size() * 2, limit));
      }
      const DWORD wanted =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(file.get(), bytes.data() + filled, wanted, &got, nullptr))
        return Failure(FileErrorKind::Open, path, ::GetLastError());
      filled += got;
      if (got == 0 || got < wanted) break;
    }
    bytes.resize(filled);
    return std::nullopt;
  }

  // Writes the bytes to a temporary file beside the target, flushes and closes it, then moves it
  // over the target. A failure before the move leaves the old file as it was, and the temporary is
  // deleted.
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    const std::wstring target = SystemPath(path);
    // Read before the move, because afterwards the path names the new file and the old attributes
    // are gone. For a target that does not exist yet this is INVALID_FILE_ATTRIBUTES.
    const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
    const std::size_t slash = target.find_last_of(L'\\');
    // The folder keeps its final backslash and is empty for a bare name. Staying in the target's
    // folder keeps the final move a rename within one folder.
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring start =
        Widen(TemporaryNameStart(Narrow(target.substr(folder.size())), mark_));

    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    // CREATE_NEW fails when the name exists, so another file is not overwritten; a taken name
    // leads to new random letters, up to 100 times. Any other error would come back on every try
    // and ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary = folder + start + RandomLetters() + Widen(kTemporarySuffix);
      created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
      if (created != INVALID_HANDLE_VALUE) break;
      error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (created == INVALID_HANDLE_VALUE) return Failure(FileErrorKind::Create, path, error);
    Handle file(created);

    // Callers build the failure first, as an argument, so its error code is read before closing
    // and deleting can change it. The file must be closed before it is deleted, since it was
    // opened without sharing.
    const auto discard = [&](FileError failure) {
      if (file.valid()) file.Close();
      ::DeleteFileW(temporary.c_str());
      return failure;
    };
    // Flushed before the move, so that the target's name does not come to stand for data still
    // waiting in the cache.
    if (!WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get()))
      return discard(Failure(FileErrorKind::Write, path, ::GetLastError()));
    // The move needs the handle closed, because the file was opened without sharing deletion.
    if (!file.Close()) return discard(Failure(FileErrorKind::Write, path, ::GetLastError()));
    if (!Retrying([&] {
          return ::MoveFileExW(temporary.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }))
      return discard(Failure(FileErrorKind::Create, path, ::GetLastError()));
    // The new file takes the old one's attributes (hidden, system, archive):
    // moving does not carry them over.
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && oldAttributes != FILE_ATTRIBUTE_NORMAL)
      ::SetFileAttributesW(target.c_str(), oldAttributes & ~FILE_ATTRIBUTE_DIRECTORY);
    return std::nullopt;
  }

  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd) override {
    // Reading is needed to look at the last byte. Other programs may read but not write meanwhile,
    // so the end found below is still the end when the data is written.
    Handle file(Retrying([&] {
      return ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (!file.valid()) return Failure(FileErrorKind::Open, path, ::GetLastError());
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return NotRegularFile(path);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size))
      return Failure(FileErrorKind::Open, path, ::GetLastError());

    std::string data;
    data.reserve(bytes.size() + lineEnd.size());
    // Finishes an unfinished last line before adding to it: "a" plus "b" with a line end of "\r\n"
    // becomes "a\r\nb", while "a\r\n" gets just "b". An empty file has no line to finish.
    if (size.QuadPart > 0) {
      LARGE_INTEGER last;
      last.QuadPart = size.QuadPart - 1;
      char byte = '\n';
      DWORD got = 0;
      if (!::SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN) ||
          !::ReadFile(file.get(), &byte, 1, &got, nullptr))
        return Failure(FileErrorKind::Open, path, ::GetLastError());
      if (byte != '\r' && byte != '\n') data.append(lineEnd);
    }
    data.append(bytes);

    LARGE_INTEGER end;
    end.QuadPart = size.QuadPart;
    if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !WriteAll(file.get(), data) ||
        !::FlushFileBuffers(file.get())) {
      // Kept before the calls below, which would replace it with their own result.
      const DWORD error = ::GetLastError();
      // Cut back to the old length: no half line is left behind.
      ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
      ::SetEndOfFile(file.get());
      return Failure(FileErrorKind::Write, path, error);
    }
    if (!file.Close()) return Failure(FileErrorKind::Write, path, ::GetLastError());
    return std::nullopt;
  }

  std::optional<FileError> CutFile(const std::string& path, std::uint64_t size) override {
    Handle file(Retrying([&] {
      // Everything is shared, unlike in AppendToFile, so the file can be cut while another program
      // has it open, provided that program shares writing.
      return ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
    if (!file.valid()) return Failure(FileErrorKind::Open, path, ::GetLastError());
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile puts the end where the file pointer stands, so the pointer has to move first. A
    // size beyond the current end lengthens the file.
    if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()) ||
        !::FlushFileBuffers(file.get()))
      return Failure(FileErrorKind::Write, path, ::GetLastError());
    if (!file.Close()) return Failure(FileErrorKind::Write, path, ::GetLastError());
    return std::nullopt;
  }

  std::optional<SystemError> KeepVersion(const std::string& from, const std::string& to) override {
    const std::wstring source = SystemPath(from), target = SystemPath(to);
    // A hard link is a second name for the same data, so nothing is copied. If the target exists,
    // both this and the copy below fail, and an earlier version is not overwritten.
    if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return std::nullopt;
    // FAT and some network shares cannot link: keep a copy instead.
    if (::CopyFileW(source.c_str(), target.c_str(), /*failIfExists=*/TRUE)) return std::nullopt;
    return ErrorOf(::GetLastError());
  }

  std::optional<SystemError> Move(const std::string& from, const std::string& to) override {
    // Replaces an existing target file. No flag allows copying, so a move to another volume fails
    // instead of turning into a copy and a delete.
    if (Retrying([&] {
          return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }))
      return std::nullopt;
    return ErrorOf(::GetLastError());
  }

  std::optional<SystemError> MakeFolder(const std::string& path, FolderOptions options) override {
    const std::wstring folder = SystemPath(path);
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
      // Saved first, because reading the attributes can change the last error. An existing folder
      // counts as success unless it had to be new; an existing file of that name returns the
      // error.
      const DWORD error = ::GetLastError();
      const DWORD attributes = ::GetFileAttributesW(folder.c_str());
      if (error != ERROR_ALREADY_EXISTS || options.mustBeNew ||
          attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ErrorOf(error);
      return std::nullopt;
    }
    // Reached only for a folder made just now, so one that was already there keeps its attributes.
    if (options.hidden) ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return std::nullopt;
  }

  std::optional<SystemError> RemoveFile(const std::string& path) override {
    if (Retrying([&] { return ::DeleteFileW(SystemPath(path).c_str()); })) return std::nullopt;
    const DWORD error = ::GetLastError();
    // The aim is that the file is gone, so one already missing counts as removed.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return ErrorOf(error);
  }

  std::optional<SystemError> RemoveFolder(const std::string& path) override {
    // RemoveDirectoryW takes only an empty folder; one with entries returns an error, and one
    // already missing counts as removed.
    if (::RemoveDirectoryW(SystemPath(path).c_str())) return std::nullopt;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return ErrorOf(error);
  }

  // There are three outcomes: an error, nullopt with a lock when it was taken, and nullopt with an
  // empty lock when another holder has it. Callers must look at lock as well as at the result.
  std::optional<SystemError> TryLock(const std::string& path,
                                     std::unique_ptr<HeldLock>& lock) override {
    lock.reset();
    // Not inherited: a program started from the window never holds the lock.
    HANDLE file = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ErrorOf(::GetLastError());
    // Owns the handle from here on, so the returns below close it too.
    auto held = std::make_unique<HandleLock>(file, SystemPath(path));
    OVERLAPPED start{};
    // Locks the single byte at offset 0, which the system allows even in an empty file. Failing at
    // once instead of waiting is what makes this a try.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::nullopt;
      return ErrorOf(error);
    }
    lock = std::move(held);
    return std::nullopt;
  }

  // Windows tells whether a folder can be written only by trying: a folder's
  // read-only attribute does not keep files from being made in it.
  std::optional<SystemError> CheckWritable(const std::string&) override { return std::nullopt; }
  // The mark is kept and goes into the temporary names of later ReplaceFile calls, so it has to be
  // set before them.
  void MarkTemporaries(std::string_view mark) override { mark_ = mark; }

  // Every file is flushed as it is written: Windows has no call that flushes
  // one file system without rights an operator does not have.
  std::optional<SystemError> FlushFileSystem(const std::string&) override { return std::nullopt; }

  std::string AbsolutePath(std::string_view path) override {
    std::wstring wide = Widen(path);
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
    // Asked with no buffer, the call returns the size including the terminator; with one, the
    // length without it. C:\a gives 5 and then 4, so the resize drops the terminator.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::string(path);
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    full.resize(written);
    return Narrow(full);
  }

  bool IsAbsolute(std::string_view path) const override {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    // Accepts "C:\x", "C:/x" and "\\srv\share". "C:x" and "\x" are not absolute, as they still
    // depend on the current directory or drive.
    return (path.size() >= 3 && path[1] == ':' && separator(path[2])) ||
           (path.size() >= 2 && separator(path[0]) && separator(path[1]));
  }
  char Separator() const override { return '\\'; }
  bool IsSeparator(char byte) const override { return byte == '\\' || byte == '/'; }
  bool IsPlainName(std::string_view name) const override {
    // Refuses names that would not lead to an entry of that name in the folder: "." and ".." go
    // elsewhere, and "NUL.txt" may reach a device.
    if (name.empty() || name == "." || name == ".." || IsDeviceName(name)) return false;
    for (const char c : name)
      if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
    return true;
  }

  // Gives a condition that the program found itself the same code, text and reason as if Windows
  // had reported it. A folder maps to access denied because that is what Windows answers when one
  // is opened as a file.
  SystemError ErrorFor(Condition condition) const override {
    switch (condition) {
      case Condition::AccessDenied:
      case Condition::IsDirectory:
        return ErrorOf(ERROR_ACCESS_DENIED);
      case Condition::NotFound:
        return ErrorOf(ERROR_FILE_NOT_FOUND);
      case Condition::AlreadyExists:
        return ErrorOf(ERROR_ALREADY_EXISTS);
      case Condition::TooManyLinks:
        return ErrorOf(ERROR_CANT_RESOLVE_FILENAME);
    }
    return ErrorOf(ERROR_ACCESS_DENIED);
  }

 private:
  std::wstring RandomLetters() {
    constexpr std::wstring_view kLetters =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = random_();
    std::wstring letters;
    // Takes the number apart in base 62, lowest digit first: 125 gives 125 % 62 = 1, "b", then 125
    // / 62 = 2, "c". One draw thus serves for all the letters.
    for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i, bits /= kLetters.size())
      letters.push_back(kLetters[bits % kLetters.size()]);
    return letters;
  }

  // Seeded once for each object, so separate runs of the program draw different names; CREATE_NEW
  // settles the clashes that remain.
  std::mt19937_64 random_{std::random_device{}()};
  std::string mark_;
};

}  // namespace

// Built on the first call and kept until the program ends; callers do not own it. Everyone shares
// this one object, so a mark set through it applies to every later ReplaceFile.
FileSystem& SystemFileSystem() {
  static Win32FileSystem system;
  return system;
}

}  // namespace droprate::droptable
