/*
 * Numbers the calls that change the disk and throws Killed from one chosen call, so a test can cut
 * a command short at each step in turn. The overrides work alike: Change() counts the call and may
 * throw, and then the base class passes it on to the system's file system. Whatever is not
 * overridden here goes uncounted, so a step number depends on the changing calls alone.
 */
#pragma once
// The machine's file system, except that the nth call that changes something
// throws instead of running: the program stops there as if it were killed,
// leaving the disk as that moment left it.

#include <stdexcept>

#include "droptable/forwarding_file_system.h"
#include "droptable/system_file_system.h"

namespace droprate::testing_support {

// Leaves through the code under test as an ordinary exception, so a handler for std::exception on
// the way up would take it before the test does.
struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

class AbortingFileSystem final : public droptable::ForwardingFileSystem {
 public:
  // Stops at the nth changing call (from 1); 0 never stops.
  explicit AbortingFileSystem(int nth)
      : droptable::ForwardingFileSystem(droptable::SystemFileSystem()), nth_(nth) {}
  // Includes the call that threw and calls that failed. After a run with nth 0 it is the number of
  // steps at which that run could be stopped.
  int changes() const { return changes_; }

  // One step, whatever the real replacement does inside: a stop falls before it or after it.
  std::optional<droptable::FileError> ReplaceFile(const std::string& path,
                                                  std::string_view bytes) override {
    Change();
    return ForwardingFileSystem::ReplaceFile(path, bytes);
  }
  std::optional<droptable::FileError> AppendToFile(const std::string& path, std::string_view bytes,
                                                   std::string_view lineEnd,
                                                   droptable::Appended& appended) override {
    Change();
    return ForwardingFileSystem::AppendToFile(path, bytes, lineEnd, appended);
  }
  // The count comes before choose is run, so a call counts even if it ends up appending nothing.
  std::optional<droptable::FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                                         const AppendChooser& choose) override {
    Change();
    return ForwardingFileSystem::AppendAfterLooking(path, limit, choose);
  }
  std::optional<droptable::FileError> CutFile(const std::string& path,
                                              std::uint64_t size) override {
    Change();
    return ForwardingFileSystem::CutFile(path, size);
  }
  std::optional<droptable::SystemError> KeepVersion(const std::string& from,
                                                    const std::string& to) override {
    Change();
    return ForwardingFileSystem::KeepVersion(from, to);
  }
  std::optional<droptable::SystemError> CopyVersion(const std::string& from,
                                                    const std::string& to) override {
    Change();
    return ForwardingFileSystem::CopyVersion(from, to);
  }
  std::optional<droptable::FileError> OverwriteFile(const std::string& path,
                                                    std::string_view bytes) override {
    Change();
    return ForwardingFileSystem::OverwriteFile(path, bytes);
  }
  std::optional<droptable::SystemError> Move(const std::string& from,
                                             const std::string& to) override {
    Change();
    return ForwardingFileSystem::Move(from, to);
  }
  std::optional<droptable::SystemError> MakeFolder(const std::string& path,
                                                   FolderOptions options) override {
    Change();
    return ForwardingFileSystem::MakeFolder(path, options);
  }
  std::optional<droptable::SystemError> RemoveFile(const std::string& path) override {
    Change();
    return ForwardingFileSystem::RemoveFile(path);
  }
  std::optional<droptable::SystemError> RemoveFolder(const std::string& path) override {
    Change();
    return ForwardingFileSystem::RemoveFolder(path);
  }
  // Counted as a step too, so a run can stop between the last write and its flush.
  std::optional<droptable::SystemError> FlushFileSystem(const std::string& folder) override {
    Change();
    return ForwardingFileSystem::FlushFileSystem(folder);
  }

 private:
  // Must come before the forwarding call, or the change would already be on disk when the throw
  // comes. With nth_ 3, two changes run and the third throws; with 0 nothing matches, as the count
  // is 1 at the first comparison.
  void Change() {
    if (++changes_ == nth_) throw Killed();
  }

  int nth_;
  int changes_ = 0;
};

}  // namespace droprate::testing_support
