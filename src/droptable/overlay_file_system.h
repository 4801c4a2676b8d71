#pragma once
// What a dry run writes to instead of the disk: reads and checks go to the
// disk, writes are kept in memory for the files that will be read again (a
// monster listed twice, a link to another drop file) and forgotten otherwise,
// so that memory stays near the size of the largest file.

#include <map>
#include <set>

#include "droptable/forwarding_file_system.h"

namespace droprate::droptable {

class OverlayFileSystem final : public ForwardingFileSystem {
 public:
  // keep: the paths whose new content later steps will read.
  OverlayFileSystem(FileSystem& disk, std::set<std::string> keep)
      : ForwardingFileSystem(disk), keep_(std::move(keep)) {}

  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override;
  std::optional<FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                        std::size_t limit) override;
  // Read through ReadFile, so that what this run wrote is what is read.
  std::optional<FileError> ReadFileFrom(const std::string& path, std::uint64_t offset,
                                        std::string& bytes) override {
    return FileSystem::ReadFileFrom(path, offset, bytes);
  }
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override;
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd, Appended& appended) override;
  std::optional<FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                              const AppendChooser& choose) override;
  std::optional<FileError> OverwriteFile(const std::string& path, std::string_view bytes) override {
    return ReplaceFile(path, bytes);
  }
  // A dry run cuts nothing, keeps no versions, moves nothing, takes no lock
  // and has nothing to flush.
  std::optional<FileError> CutFile(const std::string& path, std::uint64_t) override {
    return FileErrorOf(FileErrorKind::Write, path, Refused());
  }
  void MarkTemporaries(std::string_view) override {}
  std::optional<SystemError> KeepVersion(const std::string&, const std::string&) override {
    return Refused();
  }
  std::optional<SystemError> CopyVersion(const std::string&, const std::string&) override {
    return Refused();
  }
  std::optional<SystemError> Move(const std::string&, const std::string&) override {
    return Refused();
  }
  std::optional<SystemError> MakeFolder(const std::string&, FolderOptions) override {
    return Refused();
  }
  std::optional<SystemError> RemoveFile(const std::string&) override { return Refused(); }
  std::optional<SystemError> RemoveFolder(const std::string&) override { return Refused(); }
  std::optional<SystemError> TryLock(const std::string&, std::unique_ptr<HeldLock>&) override {
    return Refused();
  }
  std::optional<SystemError> FlushFileSystem(const std::string&) override { return std::nullopt; }

 private:
  SystemError Refused() const { return ErrorFor(Condition::AccessDenied); }

  std::set<std::string> keep_;
  std::map<std::string, std::string> written_;
};

}  // namespace droprate::droptable
