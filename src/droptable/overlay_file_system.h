#pragma once
// What a dry run writes to instead of the disk: reads and checks go to the
// disk, writes are kept in memory for the files that will be read again (a
// monster listed twice, a link to another drop file) and forgotten otherwise,
// so that memory stays near the size of the largest file.

#include <map>
#include <set>

#include "droptable/file_system.h"

namespace droptable {

class OverlayFileSystem final : public FileSystem {
 public:
  // keep: the paths whose new content later steps will read.
  OverlayFileSystem(FileSystem& disk, std::set<std::string> keep)
      : disk_(disk), keep_(std::move(keep)) {}

  std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) override {
    return disk_.ListFolder(folder, onEntry);
  }
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override {
    return disk_.Inspect(path, info, followLinks);
  }
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override;
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd) override;
  // A dry run keeps no versions, moves nothing and takes no lock.
  std::optional<SystemError> KeepVersion(const std::string&, const std::string&) override {
    return Refused();
  }
  std::optional<SystemError> Move(const std::string&, const std::string&) override {
    return Refused();
  }
  std::optional<SystemError> MakeFolder(const std::string&, bool) override { return Refused(); }
  std::optional<SystemError> RemoveFile(const std::string&) override { return Refused(); }
  std::optional<SystemError> RemoveFolder(const std::string&) override { return Refused(); }
  std::optional<SystemError> TryLock(const std::string&, std::unique_ptr<HeldLock>&) override {
    return Refused();
  }
  std::optional<SystemError> FlushFileSystem(const std::string&) override { return std::nullopt; }
  std::string AbsolutePath(std::string_view path) override { return disk_.AbsolutePath(path); }
  bool IsAbsolute(std::string_view path) const override { return disk_.IsAbsolute(path); }
  char Separator() const override { return disk_.Separator(); }
  bool IsSeparator(char byte) const override { return disk_.IsSeparator(byte); }
  bool IsPlainName(std::string_view name) const override { return disk_.IsPlainName(name); }
  SystemError ErrorFor(Condition condition) const override { return disk_.ErrorFor(condition); }

 private:
  SystemError Refused() const { return disk_.ErrorFor(Condition::AccessDenied); }

  FileSystem& disk_;
  std::set<std::string> keep_;
  std::map<std::string, std::string> written_;
};

}  // namespace droptable
