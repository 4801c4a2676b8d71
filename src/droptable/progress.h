#pragma once
// How far a long piece of work has come, through every phase of it. A
// command goes through checking every file, keeping the old versions, the
// edit itself and recording what it wrote; an undo through checking,
// keeping and restoring; opening a journal through reading its entries and
// putting right what a killed command left. Each phase has a weight, its
// share of the whole work's cost, and a WorkMeter turns the steps of each
// into the share of the whole that is done:
//   work -> meter.Step(phase, done, total) -> Progress{phase, ..., share}
//        -> the report (a window's bar, the command line's count)

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>

namespace droprate::droptable {

enum class Phase {
  Checking,   // every file looked at before anything changes
  Keeping,    // the old versions kept in the journal
  Editing,    // the files changed, one target after the other
  Recording,  // what was written noted, and flushed to disk
  Reading,    // a journal's entries read on opening
  Restoring,  // files put back: an undo, or what a killed command left
};
inline constexpr std::size_t kPhases = 6;

struct Progress {
  // In the edit: the targets handled (passed over ones included), of all,
  // and the files worked on so far. Before it, 0; after it, all.
  std::size_t done = 0;
  std::size_t total = 0;
  std::size_t visited = 0;
  Phase phase = Phase::Editing;
  // The share of the whole work that is done, 0 to 1, never going back.
  double share = 0;
};

using ProgressReport = std::function<void(const Progress&)>;

class WorkMeter {
 public:
  // The phases the work goes through, in order, each with its weight (what
  // it costs, in any unit: the number of files times the cost of each).
  WorkMeter(ProgressReport report, std::initializer_list<std::pair<Phase, double>> weights);

  // Gives a phase its weight once it is known (before the phase begins).
  void Weigh(Phase phase, double weight);
  // done of total steps of a phase are done; the phases before it are over.
  // Reported when the share has moved by a thousandth, or the phase is over.
  void Step(Phase phase, std::size_t done, std::size_t total);
  // A phase over, or passed over.
  void Finish(Phase phase) { Step(phase, 1, 1); }
  // The edit's own progress, with the share of the whole work.
  void Edited(Progress progress);

  bool active() const { return static_cast<bool>(report_); }

 private:
  double ShareAt(Phase phase, double doneInPhase) const;
  void Report(Progress progress, double share, bool always);

  void Sum();

  ProgressReport report_;
  std::array<Phase, kPhases> order_{};
  std::size_t phases_ = 0;
  std::array<double, kPhases> before_{};  // the weight of the phases before each
  std::array<double, kPhases> weight_{};
  double whole_ = 0;
  double reported_ = -1;
  Progress last_;
};

// The meters of the journal's work, each phase weighed by what its steps
// cost against the edit's reading and saving of a file, so that a bar moves
// through the whole work in step with the time it takes. A command checks
// each of its targets kChecksPerTarget times (its encoding, whether another
// program holds it, whether it can be saved, the plan), keeps the old
// versions (none for an add), edits, and records; an undo checks, keeps what
// it replaces and restores.
inline constexpr std::size_t kChecksPerTarget = 4;
WorkMeter CommandMeter(ProgressReport report, std::size_t targets, bool appending);
WorkMeter UndoMeter(ProgressReport report, std::size_t files);

}  // namespace droprate::droptable
