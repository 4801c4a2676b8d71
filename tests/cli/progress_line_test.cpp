#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/columns.h"
#include "texts/command_line.h"

namespace droprate::cli {
namespace {

using droptable::Phase;
using droptable::Progress;
namespace words = texts::cli;

Progress At(Phase phase, double share, std::size_t done = 0, std::size_t total = 0) {
  return {done, total, done, phase, share};
}

TEST(ProgressText, SaysWhatIsDoneAndHowFarTheWholeWorkHasCome) {
  const struct {
    Progress progress;
    std::string text;
  } cases[] = {
      {At(Phase::Checking, 0), "检查文件 / checking the files: 0%"},
      {At(Phase::Keeping, 0.071), "备份原文件 / keeping the old versions: 7%"},
      // The edit also counts its targets.
      {At(Phase::Editing, 0.4567, 9000, 20000), "修改文件 / editing the files: 45% (9000/20000)"},
      // Not done before it is.
      {At(Phase::Recording, 0.999, 20000, 20000), "记录修改 / recording what was written: 99%"},
      {At(Phase::Recording, 1, 20000, 20000), "记录修改 / recording what was written: 100%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressText(words::CommandProgress(c.progress.phase), c.progress), c.text);
  EXPECT_EQ(ProgressText(words::OpeningProgress(Phase::Restoring), At(Phase::Restoring, 0.5)),
            "撤回上次被中断的命令 / putting back a stopped command: 50%");
  EXPECT_EQ(ProgressText(words::UndoProgress(Phase::Restoring), At(Phase::Restoring, 0.5)),
            "恢复文件 / restoring the files: 50%");
}

// A command's reports as the journal makes them, and what the line shows of
// them on a terminal: each line written over the one before from its start.
TEST(ProgressLine, ShowsEveryPhaseFromTheFirstReport) {
  auto now = std::chrono::steady_clock::time_point{};
  std::ostringstream err;
  ProgressLine line(err, true, [&] { return now; });
  const droptable::ProgressReport report = line.Report(words::CommandProgress);
  const auto expectShown = [&](const Progress& progress, const std::string& text) {
    err.str("");
    report(progress);
    EXPECT_EQ(err.str(), text) << ProgressText(words::CommandProgress(progress.phase), progress);
  };
  // Written from the line's start, blanks covering what is left of a
  // longer line before it.
  std::size_t widest = 0;
  const auto over = [&](const std::string& text) {
    widest = std::max(widest, Columns(text));
    return "\r" + text + std::string(widest - Columns(text), ' ');
  };

  expectShown(At(Phase::Checking, 0), over("检查文件 / checking the files: 0%"));
  // Within a tenth of a second of the last line, a phase's next report waits.
  expectShown(At(Phase::Checking, 0.05), "");
  // Something else being done is shown at once.
  expectShown(At(Phase::Keeping, 0.07), over("备份原文件 / keeping the old versions: 7%"));
  expectShown(At(Phase::Editing, 0.3, 1, 3), over("修改文件 / editing the files: 30% (1/3)"));
  expectShown(At(Phase::Editing, 0.6, 2, 3), "");
  // The edit's last target, whenever it comes.
  expectShown(At(Phase::Editing, 0.9, 3, 3), over("修改文件 / editing the files: 90% (3/3)"));
  expectShown(At(Phase::Recording, 0.95, 3, 3), over("记录修改 / recording what was written: 95%"));
  expectShown(At(Phase::Recording, 0.96, 3, 3), "");
  now += std::chrono::milliseconds(100);
  expectShown(At(Phase::Recording, 0.97, 3, 3), over("记录修改 / recording what was written: 97%"));
  now += std::chrono::milliseconds(99);
  expectShown(At(Phase::Recording, 1, 3, 3), "");

  // Cleared as wide as the widest line; the next work starts afresh.
  err.str("");
  line.Clear();
  EXPECT_EQ(err.str(), "\r" + std::string(widest, ' ') + "\r");
  widest = 0;
  expectShown(At(Phase::Checking, 0), over("检查文件 / checking the files: 0%"));
  // A phase passed over (an add keeps no old versions) ends where the one
  // before left the share: nothing is kept, so nothing says so.
  now += std::chrono::seconds(1);
  expectShown(At(Phase::Keeping, 0), "");
  expectShown(At(Phase::Editing, 0.3, 1, 3), over("修改文件 / editing the files: 30% (1/3)"));
}

}  // namespace
}  // namespace droprate::cli
