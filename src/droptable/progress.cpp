#include "droptable/progress.h"

#include <algorithm>

namespace droprate::droptable {

WorkMeter::WorkMeter(ProgressReport report, std::initializer_list<std::pair<Phase, double>> weights)
    : report_(std::move(report)) {
  for (const auto& [phase, weight] : weights) {
    if (phases_ == kPhases) break;
    order_[phases_++] = phase;
    weight_[static_cast<std::size_t>(phase)] = std::max(weight, 0.0);
  }
  Sum();
}

void WorkMeter::Sum() {
  whole_ = 0;
  for (std::size_t i = 0; i < phases_; ++i) {
    const auto at = static_cast<std::size_t>(order_[i]);
    // With weights 1, 3 and 4, before_ becomes 0, 1 and 4 and whole_ 8, so half of the third phase
    // gives (4 + 2) / 8 = 0.75.
    before_[at] = whole_;
    whole_ += weight_[at];
  }
}

void WorkMeter::Weigh(Phase phase, double weight) {
  weight_[static_cast<std::size_t>(phase)] = std::max(weight, 0.0);
  Sum();
}

double WorkMeter::ShareAt(Phase phase, double doneInPhase) const {
  if (whole_ <= 0) return 0;  // nothing to do: nothing to show done
  const auto at = static_cast<std::size_t>(phase);
  return (before_[at] + weight_[at] * std::clamp(doneInPhase, 0.0, 1.0)) / whole_;
}

void WorkMeter::Report(Progress progress, double share, bool always) {
  if (!report_) return;
  // Weigh can enlarge whole_ and so lower the computed share; the last reported one is the floor.
  // reported_ starts at -1, which lets the first report through even at share 0.
  share = std::max(share, std::max(reported_, 0.0));
  if (!always && share - reported_ < 0.001) return;
  reported_ = share;
  progress.share = share;
  last_ = progress;
  report_(progress);
}

void WorkMeter::Step(Phase phase, std::size_t done, std::size_t total) {
  if (!report_) return;
  // Starting from last_ carries the edit's counts into reports of later phases.
  Progress progress = last_;
  progress.phase = phase;
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  Report(progress, ShareAt(phase, fraction), done >= total);
}

void WorkMeter::Edited(Progress progress) {
  if (!report_) return;
  progress.phase = Phase::Editing;
  const double fraction = progress.total == 0 ? 1.0
                                              : static_cast<double>(progress.done) /
                                                    static_cast<double>(progress.total);
  Report(progress, ShareAt(Phase::Editing, fraction), true);
}

namespace {

// Measured on ext4: a check takes a fiftieth of the edit of a file, a link a third.
constexpr double kCheckCost = 0.25;   // each of the checks of a target
constexpr double kKeepCost = 3;       // keeping a file's old version (a link)
constexpr double kEditCost = 8;       // reading a file and saving it anew
constexpr double kRecordCost = 1;     // looking at a written file; the flush
constexpr double kUndoCheckCost = 2;  // looking at and reading a file to restore
constexpr double kRestoreCost = 4;    // putting a file's old version back

}  // namespace

WorkMeter CommandMeter(ProgressReport report, std::size_t targets, bool appending) {
  const double count = static_cast<double>(targets);
  return WorkMeter(std::move(report),
                   {{Phase::Checking, static_cast<double>(kChecksPerTarget) * count * kCheckCost},
                    {Phase::Keeping, appending ? 0 : count * kKeepCost},
                    {Phase::Editing, count * kEditCost},
                    {Phase::Recording, count * kRecordCost}});
}

WorkMeter UndoMeter(ProgressReport report, std::size_t files) {
  const double count = static_cast<double>(files);
  return WorkMeter(std::move(report), {{Phase::Checking, count * kUndoCheckCost},
                                       {Phase::Keeping, count * kKeepCost},
                                       {Phase::Restoring, count * kRestoreCost}});
}

}  // namespace droprate::droptable
