/*
 * Hands each overridden call, with its arguments unchanged, to one inner file system and returns
 * that system's answer. It keeps no state but the reference to it, so wrappers can be stacked. A
 * derived class overrides the calls it wants to change and reaches the inner system through
 * disk(). Calls the inner system makes on itself do not come back through those overrides.
 */
#pragma once
// A file system that passes every call on to another one: the base of the
// ones that change a few calls on their way to the disk (the journal's
// recording one, the dry run's overlay, the tests' killing one), so that
// each of them states only what it changes.

#include "droptable/file_system.h"

namespace droprate::droptable {

class ForwardingFileSystem : public FileSystem {
 public:
  // Explicit, so that a plain FileSystem is not turned into a wrapper by an implicit conversion.
  explicit ForwardingFileSystem(FileSystem& disk) : disk_(disk) {}

  std::optional<SystemError> ListFolder(
      const std::string& folder,
      const std::function<void(std::string_view name, EntryKind kind)>& onEntry) override {
    return disk_.ListFolder(folder, onEntry);
  }
  // followLinks has no default here. Default arguments go by the static type, so the two-argument
  // form works through a FileSystem reference such as disk().
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override {
    return disk_.Inspect(path, info, followLinks);
  }
  std::optional<SystemError> Identify(const std::string& path, FileIdentity& identity) override {
    return disk_.Identify(path, identity);
  }
  std::optional<SystemError> CheckNotInUse(const std::string& path) override {
    return disk_.CheckNotInUse(path);
  }
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override {
    return disk_.ReadFile(path, bytes);
  }
  std::optional<FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                        std::size_t limit) override {
    return disk_.ReadFileHead(path, bytes, limit);
  }
  std::optional<FileError> ReadFileFrom(const std::string& path, std::uint64_t offset,
                                        std::string& bytes) override {
    return disk_.ReadFileFrom(path, offset, bytes);
  }
  // Each way of writing is forwarded separately: overriding this one does not catch OverwriteFile
  // or the appends. RecordingFileSystem therefore overrides those too, and sends OverwriteFile
  // through its own ReplaceFile.
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    return disk_.ReplaceFile(path, bytes);
  }
  std::optional<FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                              const AppendChooser& choose) override {
    // A derived class can pass a chooser of its own that wraps this one, to see the bytes before
    // they are written.
    return disk_.AppendAfterLooking(path, limit, choose);
  }
  std::optional<FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                        std::string_view lineEnd, Appended& appended) override {
    return disk_.AppendToFile(path, bytes, lineEnd, appended);
  }
  std::optional<SystemError> KeepVersion(const std::string& from, const std::string& to) override {
    return disk_.KeepVersion(from, to);
  }
  std::optional<SystemError> CopyVersion(const std::string& from, const std::string& to) override {
    return disk_.CopyVersion(from, to);
  }
  std::optional<FileError> OverwriteFile(const std::string& path, std::string_view bytes) override {
    return disk_.OverwriteFile(path, bytes);
  }
  std::optional<SystemError> Move(const std::string& from, const std::string& to) override {
    return disk_.Move(from, to);
  }
  std::optional<SystemError> MakeFolder(const std::string& path, FolderOptions options) override {
    return disk_.MakeFolder(path, options);
  }
  std::optional<SystemError> RemoveFile(const std::string& path) override {
    return disk_.RemoveFile(path);
  }
  std::optional<SystemError> RemoveFolder(const std::string& path) override {
    return disk_.RemoveFolder(path);
  }
  std::optional<SystemError> TryLock(const std::string& path,
                                     std::unique_ptr<HeldLock>& lock) override {
    // The lock is the inner system's object, so later calls on it, such as CheckInPlace, do not
    // pass through this class.
    return disk_.TryLock(path, lock);
  }
  std::optional<SystemError> HoldFolder(const std::string& folder,
                                        std::unique_ptr<HeldFolder>& held) override {
    return disk_.HoldFolder(folder, held);
  }
  std::optional<FileError> CutFile(const std::string& path, std::uint64_t size) override {
    return disk_.CutFile(path, size);
  }
  std::optional<SystemError> CheckWritable(const std::string& path) override {
    return disk_.CheckWritable(path);
  }
  // No mark is stored here: it must reach the system that makes the saves.
  void MarkTemporaries(std::string_view mark) override { disk_.MarkTemporaries(mark); }
  std::optional<SystemError> FlushFileSystem(const std::string& folder) override {
    return disk_.FlushFileSystem(folder);
  }
  std::string AbsolutePath(std::string_view path) override { return disk_.AbsolutePath(path); }
  bool IsAbsolute(std::string_view path) const override { return disk_.IsAbsolute(path); }
  char Separator() const override { return disk_.Separator(); }
  bool IsSeparator(char byte) const override { return disk_.IsSeparator(byte); }
  bool IsPlainName(std::string_view name) const override { return disk_.IsPlainName(name); }
  bool NamesIgnoreCase() const override { return disk_.NamesIgnoreCase(); }
  bool FilesCanBeHeld() const override { return disk_.FilesCanBeHeld(); }
  // Lets a derived class refuse a call with the same code and message the inner system would give,
  // as RecordingFileSystem does for a file that was not planned.
  SystemError ErrorFor(Condition condition) const override { return disk_.ErrorFor(condition); }

 protected:
  // An override must forward through this: calling its own method of the same name would recurse
  // without end.
  FileSystem& disk() const { return disk_; }

 private:
  // Not owned: the inner system must outlive this object.
  FileSystem& disk_;
};

}  // namespace droprate::droptable
