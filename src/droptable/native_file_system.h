#pragma once
// The machine's file system, written once over the platform's system calls
// (system_calls.h): a FileSystem call becomes a few SystemCalls calls, and
// their codes become SystemError and FileError values. The real calls make
// SystemFileSystem(); the tests hand in calls that fail where they choose.

#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "droptable/file_system.h"
#include "droptable/system_calls.h"

namespace droprate::droptable {

class NativeFileSystem final : public FileSystem {
 public:
  explicit NativeFileSystem(SystemCalls& calls);

  std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) override;
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override;
  std::optional<SystemError> Identify(const std::string& path, FileIdentity& identity) override;
  std::optional<SystemError> CheckNotInUse(const std::string& path) override;
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override;
  std::optional<FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                        std::size_t limit) override;
  std::optional<FileError> ReadFileFrom(const std::string& path, std::uint64_t offset,
                                        std::string& bytes) override;
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                              const AppendChooser& choose) override;
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd, Appended& appended) override;
  std::optional<FileError> OverwriteFile(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> CutFile(const std::string& path, std::uint64_t size) override;
  std::optional<SystemError> KeepVersion(const std::string& from, const std::string& to) override;
  std::optional<SystemError> CopyVersion(const std::string& from, const std::string& to) override;
  std::optional<SystemError> Move(const std::string& from, const std::string& to) override;
  std::optional<SystemError> MakeFolder(const std::string& path, FolderOptions options) override;
  std::optional<SystemError> RemoveFile(const std::string& path) override;
  std::optional<SystemError> RemoveFolder(const std::string& path) override;
  std::optional<SystemError> TryLock(const std::string& path,
                                     std::unique_ptr<HeldLock>& lock) override;
  std::optional<SystemError> HoldFolder(const std::string& folder,
                                        std::unique_ptr<HeldFolder>& held) override;
  std::optional<SystemError> CheckWritable(const std::string& path) override;
  void MarkTemporaries(std::string_view mark) override { mark_ = mark; }
  // Flushes what this file system wrote since the last flush, wherever it
  // is: each file written and each folder whose entries changed, never the
  // whole disk, which also holds what other programs (a game's database,
  // its logs) have yet to write.
  std::optional<SystemError> FlushFileSystem(const std::string& folder) override;
  std::string AbsolutePath(std::string_view path) override { return calls_.AbsolutePath(path); }
  bool IsAbsolute(std::string_view path) const override { return calls_.IsAbsolute(path); }
  char Separator() const override { return calls_.Separator(); }
  bool IsSeparator(char byte) const override { return calls_.IsSeparator(byte); }
  bool IsPlainName(std::string_view name) const override { return calls_.IsPlainName(name); }
  bool NamesIgnoreCase() const override { return calls_.NamesIgnoreCase(); }
  bool FilesCanBeHeld() const override { return calls_.HasSharingModes(); }
  SystemError ErrorFor(Condition condition) const override;

 private:
  class OpenFile;
  // What the next flush puts on the disk: a file's data, a folder's
  // entries (the folder path leads to, or the one that holds it).
  void Written(const std::string& path);
  void MovingWritten(const std::string& from, const std::string& to);
  void FolderChanged(const std::string& path);
  void FolderOfChanged(const std::string& path);
  // At most limit bytes of a regular file, from offset on.
  std::optional<FileError> ReadPart(const std::string& path, std::uint64_t offset,
                                    std::size_t limit, std::string& bytes);
  // The same of a file open as handle, which held size bytes when opened.
  int ReadOpened(FileHandle handle, std::uint64_t size, std::uint64_t offset, std::size_t limit,
                 std::string& bytes);
  // Opens a file for purpose and looks at it: an error unless it is a
  // regular file, closed with file.
  std::optional<FileError> OpenRegularFile(const std::string& path, SystemCalls::OpenFor purpose,
                                           OpenFile& file, FileStatus& status);
  // A new file at a free name made of start, random letters and the
  // temporary suffix; the name made is left in path.
  int CreateTemporary(const std::string& start, const FileStatus* like, std::string& path,
                      FileHandle& file);
  // Writes bytes to a new temporary file named from start, made as like says
  // (CreateTemporary) with owner's owner (without, the folder's), and moves it
  // over target in one step; whatever fails, the temporary file is gone.
  // failed says which step failed: making or moving it (Create), or writing
  // it (Write).
  int WriteNewFile(const std::string& start, const FileStatus* like, const FileStatus* owner,
                   std::string_view bytes, const std::string& target, FileErrorKind& failed);
  std::optional<SystemError> ErrorOf(int code) const;
  FileError Failure(FileErrorKind kind, const std::string& path, int code) const;
  // Runs call again, a few times over most of a second, while it fails
  // because another program holds the file for a moment.
  template <class Call>
  int Retrying(Call call);
  // On Windows, replacing, renaming onto or removing a file another program
  // holds open fails as access denied, not as a sharing violation: the probe
  // a command checks its files with tells the two apart, so that a held file
  // is waited for, and named, as held. Elsewhere code as it is.
  int HeldInstead(int code, const std::string& path);

  SystemCalls& calls_;
  std::string mark_;
  std::mt19937_64 random_;
  // Files and folders (true) to flush; another thread may write meanwhile
  // (deleting what pruning set aside).
  std::mutex unflushedMutex_;
  std::set<std::pair<bool, std::string>> unflushed_;
};

}  // namespace droprate::droptable
