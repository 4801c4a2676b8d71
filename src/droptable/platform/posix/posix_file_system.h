/*
 * Declares a FileSystem that puts path-based file operations on top of a SystemCalls object.
 * Operations report failure through an optional error, and an empty optional means there was none.
 * The questions about the form of a path, and the check for use elsewhere, are answered inline
 * without any system call. State between calls is just the reference to the system calls and the
 * mark last given for temporaries.
 */
#pragma once
// The file system of a POSIX machine, made of the system calls it is given.

#include "droptable/file_system.h"
#include "droptable/platform/posix/system_calls.h"

namespace droprate::droptable::posix {

class PosixFileSystem final : public FileSystem {
 public:
  // Keeps a reference and takes no ownership, so calls has to outlive this object.
  explicit PosixFileSystem(SystemCalls& calls) : calls_(calls) {}

  std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) override;
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override;
  std::optional<SystemError> Identify(const std::string& path, FileIdentity& identity) override;
  // POSIX has no sharing modes: a file open elsewhere can still be replaced.
  std::optional<SystemError> CheckNotInUse(const std::string&) override { return std::nullopt; }
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override;
  std::optional<FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                        std::size_t limit) override;
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd) override;
  std::optional<FileError> CutFile(const std::string& path, std::uint64_t size) override;
  std::optional<SystemError> KeepVersion(const std::string& from, const std::string& to) override;
  std::optional<SystemError> Move(const std::string& from, const std::string& to) override;
  std::optional<SystemError> MakeFolder(const std::string& path, FolderOptions options) override;
  std::optional<SystemError> RemoveFile(const std::string& path) override;
  std::optional<SystemError> RemoveFolder(const std::string& path) override;
  std::optional<SystemError> TryLock(const std::string& path,
                                     std::unique_ptr<HeldLock>& lock) override;
  std::optional<SystemError> CheckWritable(const std::string& path) override;
  // Copies the bytes, so the caller's view may end after the call; a later mark replaces the
  // earlier one.
  void MarkTemporaries(std::string_view mark) override { mark_ = mark; }
  std::optional<SystemError> FlushFileSystem(const std::string& folder) override;
  std::string AbsolutePath(std::string_view path) override;
  // The emptiness test has to come first, since path[0] of an empty view is out of bounds. "/a" is
  // absolute; "a/b" and "" are not.
  bool IsAbsolute(std::string_view path) const override { return !path.empty() && path[0] == '/'; }
  char Separator() const override { return '/'; }
  bool IsSeparator(char byte) const override { return byte == '/'; }
  // The explicit length 2 keeps the NUL byte in the searched set; without it the view would end
  // after the slash. So "a/b" and a name with a NUL inside are refused, while ".a" and "..." pass.
  bool IsPlainName(std::string_view name) const override {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  }
  SystemError ErrorFor(Condition condition) const override;

 private:
  std::optional<SystemError> CopyFile(const std::string& from, const std::string& to);
  void TakeFolderOwner(const std::string& path);

  SystemCalls& calls_;
  std::string mark_;
};

// The system's message for an errno value, without a closing point.
std::string SystemMessage(int error);

}  // namespace droprate::droptable::posix
