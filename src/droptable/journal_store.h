#pragma once
// The journal's entries on disk: the folder of each kept command, listed, read
// back whole (journal_format.h), made and dropped. It decides nothing about
// what a command does; JournalSession (journal.h) does, through it.
//   ReadEntry:   one entry's records, read and understood whole
//   CreateEntry: the next number -> its folder, made new (never an old one
//                taken over)
//   SetAside:    rename the entry to "<entry>-<random>.trash" (one step): it
//                has left the journal
//   DeleteSetAside (journal.h): lock "<trash>/lock" -> delete what the folder holds; any
//                thread or process may, later, without the journal's lock
//   Drop:        SetAside -> DeleteSetAside

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "droptable/file_system.h"
#include "droptable/journal_format.h"

namespace droprate::droptable {

class JournalStore {
 public:
  // folder: the journal's, ending in the separator.
  JournalStore(FileSystem& fs, std::string folder) : fs_(&fs), folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // An entry's folder, ending in the separator.
  std::string EntryPath(std::uint64_t number) const;

  // The numbers of the entries, in order.
  [[nodiscard]] std::optional<FileError> EntryNumbers(std::vector<std::uint64_t>& numbers) const;
  // An entry's records; empty when its manifest was never put in place. A
  // record that is there but cannot be read whole is JournalDamaged; one
  // that cannot be looked at, the failing call's error.
  [[nodiscard]] std::optional<FileError> ReadEntry(std::uint64_t number,
                                                   std::optional<StoredCommand>& read) const;

  // Makes the folder of a new entry numbered after the newest, and sets
  // entry.number and entry.path.
  [[nodiscard]] std::optional<FileError> CreateEntry(StoredCommand& entry);
  // Takes an entry out of the journal by one rename; name is the folder's
  // new name, whose files are then left to DeleteSetAside.
  [[nodiscard]] std::optional<SystemError> SetAside(std::uint64_t number, std::string& name);
  // Removes an entry: setting it aside first makes the removal one step,
  // whatever part of the deleting a kill interrupts.
  [[nodiscard]] std::optional<SystemError> Drop(std::uint64_t number);
  // Whether Drop could rename the entry now: makes and removes the folder it
  // would rename into, so that an undo does not start when it could not end.
  [[nodiscard]] std::optional<SystemError> CheckCanDrop(std::uint64_t number);
  // The folders set aside in the journal's folder, being deleted or left:
  // what a kill cut short, or what the process that set it aside left.
  std::vector<std::string> SetAsideNames() const;

 private:
  // A new name to set an entry aside under.
  std::string TrashPath(std::uint64_t number) const;
  void RemoveFolderAndFiles(const std::string& folder);

  FileSystem* fs_;
  std::string folder_;
};

}  // namespace droprate::droptable
