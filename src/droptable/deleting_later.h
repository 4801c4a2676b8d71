#pragma once
// What pruning and undo set aside (journal.h) is deleted after the command
// has ended, so that nobody waits for it:
//   a command:  SetAsideOldest -> let the folder's lock go -> DeleteLater
//   DeleteLater: this program started again, detached, with
//               "delete-set-aside JOURNAL NAMES..." -> where it cannot be
//               started, or DROPRATE_PRUNE_INLINE asks for it (tests and
//               benchmarks that clean up after themselves), deleted here
//   the program started again: its main hands its arguments to
//               RunStartedDeleteSetAside before anything else, which lets
//               its starter go (LetTheStarterGo), then deletes.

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
// The same for another program (tests start the command line so).
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments);

// In the program so started (RunStartedDeleteSetAside): where its starter waits for it
// to end (POSIX, so that no finished child is left behind in a window that
// runs for hours), goes on in a process of its own and lets the started one
// end at once. Nothing to do on Windows, whose starter waits for nothing.
void LetTheStarterGo();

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
// The same in the program StartThisProgramDetached started, whose main hands
// it its arguments first: it lets its starter go before it deletes.
bool RunStartedDeleteSetAside(FileSystem& fs, const std::vector<std::string>& arguments);

}  // namespace droprate::droptable
