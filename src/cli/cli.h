#pragma once
// droprate-cli: the file commands for operators on a terminal.
//   arguments (UTF-8) -> drop directory -> checks and conversion (as the
//   window does them) -> operation -> completion text and summary, or a
//   unified diff of what would change with --dry-run; then, once the
//   folder is free again, the oldest kept command leaves the journal in a
//   process of its own.

#include <ostream>

#include "droptable/deleting_later.h"

namespace droprate::cli {

enum ExitStatus : int {
  kDone = 0,
  kRefused = 1,    // bad or missing input; nothing touched
  kFileError = 2,  // a drop file could not be read or written; the command stopped
  kSkipped = 3,    // done, but some files or monsters were passed over
};

// Starts this program again with arguments (UTF-8), detached, for the
// deleting nobody waits for (droptable/deleting_later.h).
using droptable::StartDetached;

// Without startDetached, the deleting is done before returning. The
// deleting's own subcommand (kDeleteSetAsideCommand) no help lists.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool showProgress,
        const StartDetached& startDetached = {});

}  // namespace droprate::cli
