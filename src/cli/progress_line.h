#pragma once
// The progress line of a long piece of work on a terminal: what it is doing
// and how far the whole of it has come, from its first phase to its last
// (droptable/progress.h), as the window's bar shows it:
//   "修改文件 / editing the files: 45% (9000/20000)"
// It is moved with carriage returns and cleared with blanks only: no
// terminal sequences, which a console may not understand.

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "droptable/progress.h"

namespace droprate::cli {

// The line's text: what is being done, the share of the whole work done in
// whole percents, and in the edit the targets done of all.
std::string ProgressText(std::string_view doing, const droptable::Progress& progress);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Disabled, it writes nothing: for a log or a pipe, not a person.
  ProgressLine(std::ostream& err, bool enabled, Clock now = std::chrono::steady_clock::now);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Before anything else is written to err.
  void Clear();
  // The report of a piece of work, its phases worded by doing.
  droptable::ProgressReport Report(std::string_view (*doing)(droptable::Phase));
  // Shown at most every tenth of a second, but at once when the work moves
  // on to something else and when the edit's last target is done; the
  // first report of a piece of work is shown whatever it says.
  void Update(std::string_view doing, const droptable::Progress& progress);

 private:
  std::ostream& err_;
  bool enabled_;
  Clock now_;
  bool shown_ = false;
  std::string doing_;  // what the line shown says is being done
  double share_ = -1;  // of the last report
  std::size_t columns_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace droprate::cli
