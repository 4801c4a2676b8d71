#pragma once
// droprate-cli: the file commands for operators on a terminal.
//   arguments (UTF-8) -> drop directory -> checks and conversion (as the
//   window does them) -> operation -> completion text and summary, or a
//   unified diff of what would change with --dry-run; then, once the
//   folder is free again, the oldest kept command leaves the journal in a
//   process of its own.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace droprate::cli {

enum ExitStatus : int {
  kDone = 0,
  kRefused = 1,    // bad or missing input; nothing touched
  kFileError = 2,  // a drop file could not be read or written; the command stopped
  kSkipped = 3,    // done, but some files or monsters were passed over
};

// Starts this program again with arguments (UTF-8), detached, its output
// going nowhere, for housekeeping nobody waits for; false when it could not.
using StartDetached = std::function<bool(const std::vector<std::string>& arguments)>;

// Without startDetached, housekeeping is done before returning.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool showProgress,
        const StartDetached& startDetached = {});

// The housekeeping's own subcommand, which no help lists.
inline constexpr const char* kDeleteSetAsideCommand = "delete-set-aside";

}  // namespace droprate::cli
