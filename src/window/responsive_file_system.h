#pragma once
// The disk as a window uses it. Some long work moves no progress bar: the
// checks and the journal's kept versions before a command's first file, an
// undo, a recovery, and dropping old commands once a result is shown. Before
// each call that such work makes once a file, the window is given a moment
// (it decides how often to repaint in it), so that it never stops drawing.

#include <functional>
#include <utility>

#include "droptable/forwarding_file_system.h"

namespace droprate::window {

class ResponsiveFileSystem final : public droptable::ForwardingFileSystem {
 public:
  ResponsiveFileSystem(droptable::FileSystem& disk, std::function<void()> moment)
      : ForwardingFileSystem(disk), moment_(std::move(moment)) {}

  std::optional<droptable::SystemError> Inspect(const std::string& path, droptable::EntryInfo& info,
                                                bool followLinks) override {
    moment_();
    return ForwardingFileSystem::Inspect(path, info, followLinks);
  }
  std::optional<droptable::FileError> ReadFile(const std::string& path,
                                               std::string& bytes) override {
    moment_();
    return ForwardingFileSystem::ReadFile(path, bytes);
  }
  std::optional<droptable::FileError> ReadFileHead(const std::string& path, std::string& bytes,
                                                   std::size_t limit) override {
    moment_();
    return ForwardingFileSystem::ReadFileHead(path, bytes, limit);
  }
  std::optional<droptable::FileError> ReadFileFrom(const std::string& path, std::uint64_t offset,
                                                   std::string& bytes) override {
    moment_();
    return ForwardingFileSystem::ReadFileFrom(path, offset, bytes);
  }
  std::optional<droptable::SystemError> KeepVersion(const std::string& from,
                                                    const std::string& to) override {
    moment_();
    return ForwardingFileSystem::KeepVersion(from, to);
  }
  std::optional<droptable::SystemError> CopyVersion(const std::string& from,
                                                    const std::string& to) override {
    moment_();
    return ForwardingFileSystem::CopyVersion(from, to);
  }
  std::optional<droptable::FileError> OverwriteFile(const std::string& path,
                                                    std::string_view bytes) override {
    moment_();
    return ForwardingFileSystem::OverwriteFile(path, bytes);
  }
  std::optional<droptable::SystemError> Move(const std::string& from,
                                             const std::string& to) override {
    moment_();
    return ForwardingFileSystem::Move(from, to);
  }
  std::optional<droptable::SystemError> RemoveFile(const std::string& path) override {
    moment_();
    return ForwardingFileSystem::RemoveFile(path);
  }

 private:
  std::function<void()> moment_;
};

}  // namespace droprate::window
