#pragma once
// The machine's file system, except that the nth call that changes something
// throws instead of running: the program stops there as if it were killed,
// leaving the disk as that moment left it.

#include <stdexcept>

#include "droptable/file_system.h"
#include "droptable/system_file_system.h"

namespace testing_support {

struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

class AbortingFileSystem final : public droptable::FileSystem {
 public:
  // Stops at the nth changing call (from 1); 0 never stops.
  explicit AbortingFileSystem(int nth) : nth_(nth) {}
  int changes() const { return changes_; }

  std::optional<droptable::SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view, droptable::EntryKind)>& onEntry) override {
    return disk_.ListFolder(folder, onEntry);
  }
  std::optional<droptable::SystemError> Inspect(const std::string& path,
                                                droptable::EntryInfo& info,
                                                bool followLinks) override {
    return disk_.Inspect(path, info, followLinks);
  }
  std::optional<droptable::FileError> ReadFile(const std::string& path,
                                               std::string& bytes) override {
    return disk_.ReadFile(path, bytes);
  }
  std::optional<droptable::FileError> ReplaceFile(const std::string& path,
                                                  std::string_view bytes) override {
    Change();
    return disk_.ReplaceFile(path, bytes);
  }
  std::optional<droptable::FileError> AppendToFile(const std::string& path,
                                                   std::string_view bytes,
                                                   std::string_view lineEnd) override {
    Change();
    return disk_.AppendToFile(path, bytes, lineEnd);
  }
  std::optional<droptable::SystemError> KeepVersion(const std::string& from,
                                                    const std::string& to) override {
    Change();
    return disk_.KeepVersion(from, to);
  }
  std::optional<droptable::SystemError> Move(const std::string& from,
                                             const std::string& to) override {
    Change();
    return disk_.Move(from, to);
  }
  std::optional<droptable::SystemError> MakeFolder(const std::string& path, bool hidden) override {
    Change();
    return disk_.MakeFolder(path, hidden);
  }
  std::optional<droptable::SystemError> RemoveFile(const std::string& path) override {
    Change();
    return disk_.RemoveFile(path);
  }
  std::optional<droptable::SystemError> RemoveFolder(const std::string& path) override {
    Change();
    return disk_.RemoveFolder(path);
  }
  std::optional<droptable::SystemError> TryLock(
      const std::string& path, std::unique_ptr<droptable::HeldLock>& lock) override {
    return disk_.TryLock(path, lock);
  }
  std::optional<droptable::SystemError> FlushFileSystem(const std::string& folder) override {
    Change();
    return disk_.FlushFileSystem(folder);
  }
  std::string AbsolutePath(std::string_view path) override { return disk_.AbsolutePath(path); }
  bool IsAbsolute(std::string_view path) const override { return disk_.IsAbsolute(path); }
  char Separator() const override { return disk_.Separator(); }
  bool IsSeparator(char byte) const override { return disk_.IsSeparator(byte); }
  bool IsPlainName(std::string_view name) const override { return disk_.IsPlainName(name); }
  droptable::SystemError ErrorFor(droptable::Condition condition) const override {
    return disk_.ErrorFor(condition);
  }

 private:
  void Change() {
    if (++changes_ == nth_) throw Killed();
  }

  droptable::FileSystem& disk_ = droptable::SystemFileSystem();
  int nth_;
  int changes_ = 0;
};

}  // namespace testing_support
