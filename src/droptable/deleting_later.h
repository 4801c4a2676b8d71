#pragma once
// What pruning and undo set aside (journal.h) is deleted after the command
// has ended, so that nobody waits for it:
//   a command:  SetAsideOldest -> let the folder's lock go -> DeleteLater
//   DeleteLater: this program started again, detached, with
//               "delete-set-aside JOURNAL NAMES..." -> where it cannot be
//               started, or DROPRATE_PRUNE_INLINE asks for it (tests and
//               benchmarks that clean up after themselves), deleted here
//   the program started again: its main hands its arguments to
//               RunDeleteSetAside before anything else.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/file_system.h"
#include "droptable/journal.h"

namespace droprate::droptable {

inline constexpr std::string_view kDeleteSetAsideCommand = "delete-set-aside";

// Starts this program again with arguments, reading and writing nowhere and
// inheriting nothing: it outlives this one, and no terminal, console or pipe
// waits for it. False when it could not be started.
using StartDetached = std::function<bool(const std::vector<std::string>& arguments)>;
bool StartThisProgramDetached(const std::vector<std::string>& arguments);

// Whether DROPRATE_PRUNE_INLINE asks for set-aside folders to be deleted
// before the command ends.
bool PruneInlineAsked();

// Hands the folders to a process started by startDetached, or deletes them
// here (on fs) when there is none, it fails, or inline pruning is asked for.
void DeleteLater(FileSystem& fs, const SetAsideFolders& setAside,
                 const StartDetached& startDetached);

// When the arguments after the program's name ask for the deleting, does it
// and says true. Only folders set aside in a journal's folder are touched,
// whatever the arguments name.
bool RunDeleteSetAside(FileSystem& fs, const std::vector<std::string>& arguments);

}  // namespace droprate::droptable
