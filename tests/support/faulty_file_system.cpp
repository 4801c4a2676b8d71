/*
 * Stands between the code under test and the real system calls, so a test can make a chosen call
 * fail or run an action right before it. Nearly every call goes through Check first, and an error
 * from there is returned in place of the real call. Calls on an open file carry only a handle, so
 * the opening calls note its path in openPaths_ and Close removes it again. Faults have to be
 * registered before the calls they are meant for, as each counts its matches from then on.
 */
#include "support/faulty_file_system.h"

#include <algorithm>

namespace droprate::testing_support {

using droptable::EntryKind;
using droptable::FileHandle;
using droptable::FileIdentity;
using droptable::FileStatus;

// The names stand in the order of the Call values. The assertion compares only the number of
// names, so two values swapped in one place would still compile and give wrong names.
const char* CallName(Call call) {
  static constexpr const char* kNames[] = {"Open",
                                           "Create",
                                           "Read",
                                           "Write",
                                           "Truncate",
                                           "Flush",
                                           "Close",
                                           "Rename",
                                           "Remove",
                                           "Sync",
                                           "Link",
                                           "MakeDirectory",
                                           "RemoveDirectory",
                                           "OpenLocked",
                                           "Status",
                                           "ReadLink",
                                           "ListDirectory",
                                           "Access",
                                           "InUseProbe",
                                           "ChangeOwner"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(Call::kCount));
  return kNames[static_cast<int>(call)];
}

// The fault fires once, at the nth call of this kind whose path contains pathPart; later matches
// go through.
void FaultySystemCalls::Fail(Call call, int error, int nth, std::string pathPart) {
  faults_.push_back({call, error, nth, std::move(pathPart), 0, {}});
}

// Error 0 means the real call still follows the action. The action runs while Check is walking
// faults_, so it must not add faults itself.
void FaultySystemCalls::Before(Call call, std::function<void()> action, int nth,
                               std::string pathPart) {
  faults_.push_back({call, 0, nth, std::move(pathPart), 0, std::move(action)});
}

// The call is counted whether or not it then fails, so retries show up in the counts.
int FaultySystemCalls::Check(Call call, const std::string& path) {
  ++counts_[static_cast<int>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || path.find(fault.pathPart) == std::string::npos) continue;
    // A fault that has fired keeps counting and never equals nth again, which lets the next one
    // have its turn: four faults with nth 1 fail four matching calls in a row, and the fifth goes
    // through.
    if (++fault.seen != fault.nth) continue;
    if (fault.action) fault.action();
    // Returning here hides the call from the faults after this one. With faults at nth 1 and then
    // nth 2, the first call fails, the second passes as the other fault's first match, and the
    // third fails.
    if (fault.error != 0) return fault.error;
  }
  return 0;
}

// An unknown handle gives an empty path, which a fault naming a path part does not match.
std::string FaultySystemCalls::PathOf(FileHandle file) const {
  const auto found = openPaths_.find(file);
  return found == openPaths_.end() ? std::string() : found->second;
}

// Overwrites an older entry, since the system may use a handle value again. A call can succeed
// without a file, and then there is nothing to note.
void FaultySystemCalls::Opened(int result, FileHandle file, const std::string& path) {
  if (result == 0 && file != droptable::kNoFile) openPaths_[file] = path;
}

// Counts as an Open, but the handle is not noted, so later calls on it are checked with an empty
// path.
int FaultySystemCalls::HoldFolder(const std::string& path, FileHandle& folder) {
  if (const int error = Check(Call::Open, path)) return error;
  return real_.HoldFolder(path, folder);
}

int FaultySystemCalls::Open(const std::string& path, OpenFor purpose, FileHandle& file) {
  // On an injected error nothing is opened and file keeps the value the caller gave it.
  if (const int error = Check(Call::Open, path)) return error;
  const int result = real_.Open(path, purpose, file);
  Opened(result, file, path);
  return result;
}

int FaultySystemCalls::CreateNew(const std::string& path, const FileStatus* like,
                                 FileHandle& file) {
  if (const int error = Check(Call::Create, path)) return error;
  const int result = real_.CreateNew(path, like, file);
  Opened(result, file, path);
  return result;
}

int FaultySystemCalls::ReadAt(FileHandle file, char* buffer, std::size_t size, std::uint64_t offset,
                              std::size_t& got) {
  if (const int error = Check(Call::Read, PathOf(file))) return error;
  return real_.ReadAt(file, buffer, size, offset, got);
}

int FaultySystemCalls::WriteAt(FileHandle file, const char* data, std::size_t size,
                               std::uint64_t offset, std::size_t& put) {
  if (const int error = Check(Call::Write, PathOf(file))) return error;
  // The cap makes short writes: with a limit of 4, ten bytes need at least three calls, of 4, 4
  // and 2. The caller has to go on from put, and each call is counted as a Write.
  return real_.WriteAt(file, data, std::min(size, writeLimit_), offset, put);
}

int FaultySystemCalls::Truncate(FileHandle file, std::uint64_t size) {
  if (const int error = Check(Call::Truncate, PathOf(file))) return error;
  return real_.Truncate(file, size);
}

int FaultySystemCalls::Flush(FileHandle file) {
  if (const int error = Check(Call::Flush, PathOf(file))) return error;
  return real_.Flush(file);
}

int FaultySystemCalls::Close(FileHandle file) {
  // Taken before the entry is erased, as Check below still needs it.
  const std::string path = PathOf(file);
  openPaths_.erase(file);
  // A failing close still releases the file, as the systems' own do.
  const int result = real_.Close(file);
  // An injected error takes the place of the real result.
  if (const int error = Check(Call::Close, path)) return error;
  return result;
}

int FaultySystemCalls::StatusOf(FileHandle file, FileStatus& status) {
  if (const int error = Check(Call::Status, PathOf(file))) return error;
  return real_.StatusOf(file, status);
}

int FaultySystemCalls::KeepOwner(FileHandle file, const FileStatus& like) {
  if (const int error = Check(Call::ChangeOwner, PathOf(file))) return error;
  return real_.KeepOwner(file, like);
}

int FaultySystemCalls::Status(const std::string& path, FileStatus& status, bool followLinks) {
  if (const int error = Check(Call::Status, path)) return error;
  return real_.Status(path, status, followLinks);
}

// Shares Call::Status with Status and StatusOf, so an nth for that kind counts all three together.
int FaultySystemCalls::Identify(const std::string& path, FileIdentity& identity, bool followLinks) {
  if (const int error = Check(Call::Status, path)) return error;
  return real_.Identify(path, identity, followLinks);
}

int FaultySystemCalls::ReadLink(const std::string& path, std::string& target) {
  if (const int error = Check(Call::ReadLink, path)) return error;
  return real_.ReadLink(path, target);
}

int FaultySystemCalls::ListDirectory(
    const std::string& path, const std::function<void(std::string_view, EntryKind)>& onEntry) {
  // An injected error comes before the first entry; onEntry is then not called at all.
  if (const int error = Check(Call::ListDirectory, path)) return error;
  return real_.ListDirectory(path, onEntry);
}

int FaultySystemCalls::ProbeInUse(const std::string& path) {
  if (const int error = Check(Call::InUseProbe, path)) return error;
  return real_.ProbeInUse(path);
}

int FaultySystemCalls::Rename(const std::string& from, const std::string& to) {
  // Matched by the new name, so a fault for a.txt meets the move that puts a finished file in its
  // place, whatever the file was called before.
  if (const int error = Check(Call::Rename, to)) return error;
  return real_.Rename(from, to);
}

int FaultySystemCalls::Remove(const std::string& path) {
  if (const int error = Check(Call::Remove, path)) return error;
  return real_.Remove(path);
}

int FaultySystemCalls::Link(const std::string& from, const std::string& to) {
  if (const int error = Check(Call::Link, to)) return error;
  return real_.Link(from, to);
}

int FaultySystemCalls::MakeDirectory(const std::string& path, bool hidden) {
  if (const int error = Check(Call::MakeDirectory, path)) return error;
  return real_.MakeDirectory(path, hidden);
}

int FaultySystemCalls::RemoveDirectory(const std::string& path) {
  if (const int error = Check(Call::RemoveDirectory, path)) return error;
  return real_.RemoveDirectory(path);
}

// Counted as ChangeOwner together with KeepOwner.
int FaultySystemCalls::GiveToFolderOwner(const std::string& path) {
  if (const int error = Check(Call::ChangeOwner, path)) return error;
  return real_.GiveToFolderOwner(path);
}

// Has a kind of its own, so faults set for Open pass it by; the path is noted all the same, for
// the calls on the handle later.
int FaultySystemCalls::OpenLocked(const std::string& path, FileHandle& file) {
  if (const int error = Check(Call::OpenLocked, path)) return error;
  const int result = real_.OpenLocked(path, file);
  Opened(result, file, path);
  return result;
}

int FaultySystemCalls::Access(const std::string& path, bool folder) {
  if (const int error = Check(Call::Access, path)) return error;
  return real_.Access(path, folder);
}

// Sorted in a copy, so tests need not depend on the order of syncing; a path synced twice is
// listed twice.
std::vector<std::string> FaultySystemCalls::Synced() const {
  std::vector<std::string> synced = synced_;
  std::sort(synced.begin(), synced.end());
  return synced;
}

int FaultySystemCalls::SyncPath(const std::string& path, bool folder) {
  // Noted before the check, so a sync that is made to fail is listed too.
  synced_.push_back(path);
  if (const int error = Check(Call::Sync, path)) return error;
  return real_.SyncPath(path, folder);
}

}  // namespace droprate::testing_support
