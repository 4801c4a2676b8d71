#pragma once
// droprate-cli: the file commands for operators on a terminal.
//   arguments (UTF-8) -> drop directory -> checks and conversion (as the
//   window does them) -> operation -> completion text and summary, or a
//   unified diff of what would change with --dry-run.

#include <ostream>

namespace droprate::cli {

enum ExitStatus : int {
  kDone = 0,
  kRefused = 1,    // bad or missing input; nothing touched
  kFileError = 2,  // a drop file could not be read or written; the command stopped
  kSkipped = 3,    // done, but some files or monsters were passed over
};

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool showProgress);

}  // namespace droprate::cli
