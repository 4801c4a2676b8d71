#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>

#include "cli/columns.h"

namespace droprate::cli {

std::string ProgressText(std::string_view doing, const droptable::Progress& progress) {
  const auto percent = static_cast<int>(std::floor(std::clamp(progress.share, 0.0, 1.0) * 100));
  std::string text = std::string(doing) + ": " + std::to_string(percent) + "%";
  // Before and after the edit, its counts are 0 and all: they mean nothing.
  if (progress.phase == droptable::Phase::Editing)
    text += " (" + std::to_string(progress.done) + "/" + std::to_string(progress.total) + ")";
  return text;
}

ProgressLine::ProgressLine(std::ostream& err, bool enabled, Clock now)
    : err_(err), enabled_(enabled), now_(std::move(now)) {}

void ProgressLine::Clear() {
  if (shown_) err_ << "\r" << std::string(columns_, ' ') << "\r" << std::flush;
  shown_ = false;
  columns_ = 0;
  doing_.clear();
  share_ = -1;
}

droptable::ProgressReport ProgressLine::Report(std::string_view (*doing)(droptable::Phase)) {
  if (!enabled_) return {};
  return [this, doing](const droptable::Progress& progress) {
    Update(doing(progress.phase), progress);
  };
}

void ProgressLine::Update(std::string_view doing, const droptable::Progress& progress) {
  if (!enabled_) return;
  const bool moved = progress.share > share_;
  share_ = progress.share;
  // A phase the work passes over, having nothing to do in it, only ends,
  // the share where the one before left it: it is not said to be done.
  if (shown_ && doing != doing_ && !moved) return;
  const auto now = now_();
  const bool lastTarget =
      progress.phase == droptable::Phase::Editing && progress.done == progress.total;
  if (shown_ && doing == doing_ && !lastTarget && now - last_ < std::chrono::milliseconds(100))
    return;
  last_ = now;
  shown_ = true;
  doing_ = doing;
  const std::string line = ProgressText(doing, progress);
  const std::size_t columns = Columns(line);
  // A shorter line covers what is left of a longer one with blanks.
  err_ << "\r" << line << std::string(columns_ > columns ? columns_ - columns : 0, ' ')
       << std::flush;
  columns_ = std::max(columns_, columns);
}

}  // namespace droprate::cli
