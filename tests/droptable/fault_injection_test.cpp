// Runs every command through the folder's journal over a small folder once
// for each call it makes of each kind, failing just that call, and checks that
// nothing is lost: once the next command has put right what a failure left,
// every drop file holds its old bytes, or every one its new bytes (when adding,
// its new bytes or it is named as skipped); no temporary file is left; and the
// failure reaches the caller with its code. The faults are the platform's
// own error codes, failed at its system calls, on POSIX and on Windows alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "droptable/edits.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/aborting_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/journaled_folder.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::AbortingFileSystem;
using testing_support::Add;
using testing_support::BrokenJournalRule;
using testing_support::Call;
using testing_support::CallName;
using testing_support::DeviceError;
using testing_support::DropFilesIn;
using testing_support::EveryInjectedError;
using testing_support::FaultyFileSystem;
using testing_support::Files;
using testing_support::kEveryCall;
using testing_support::Killed;
using testing_support::kOldFiles;
using testing_support::Monsters;
using testing_support::PrintTo;
using testing_support::Remove;
using testing_support::Scale;
using testing_support::TempFolder;
using testing_support::WriteOldFiles;

struct OperationCase {
  const char* name;
  Command command;
  Edit edit;
  std::vector<std::string> listed;
};

// The command through a journal of its own, or the file error that kept the
// journal from opening.
OperationSummary RunJournaled(const OperationCase& c, const DropDirectory& directory,
                              FileSystem& fs) {
  auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  if (auto* refusal = std::get_if<JournalRefusal>(&opened)) {
    OperationSummary refused;
    refused.stoppedBy = refusal->error;
    refused.rolledBack = true;
    return refused;
  }
  JournalSession& journal = std::get<JournalSession>(opened);
  const Targets targets = c.listed.empty()
                              ? Targets::EveryDropFile(directory, fs)
                              : Targets::ListedMonsters(directory, Monsters(c.listed), fs);
  return journal.Run(targets, c.edit, c.command, {}, {});
}

class FaultInjectionTest : public testing::TestWithParam<OperationCase> {};

TEST_P(FaultInjectionTest, EveryFailingCallLeavesAllOldOrAllNewBytes) {
  const bool adding = std::holds_alternative<AddEntry>(GetParam().edit.action);
  Files newFiles;
  {
    TempFolder reference;
    WriteOldFiles(reference);
    RunJournaled(GetParam(), *DropDirectory::Open(reference.path(), SystemFileSystem()),
                 SystemFileSystem());
    newFiles = DropFilesIn(reference);
  }

  int faults = 0;
  for (const Call call : kEveryCall) {
    for (const auto& [errorName, error] : EveryInjectedError()) {
      for (int k = 1;; ++k) {
        TempFolder folder;
        WriteOldFiles(folder);
        FaultyFileSystem fs;
        fs.Fail(call, error, k);
        const DropDirectory directory = *DropDirectory::Open(folder.path(), SystemFileSystem());
        const OperationSummary summary = RunJournaled(GetParam(), directory, fs);
        const bool reached = fs.Count(call) >= k;
        const std::string where =
            std::string(CallName(call)) + " #" + std::to_string(k) + " failing with " + errorName;
        if (summary.rolledBack) {
          EXPECT_EQ(DropFilesIn(folder), kOldFiles) << where << ": said it changed no file";
        }
        EXPECT_EQ(BrokenJournalRule(folder), "") << where;
        // The next command puts right whatever the failure left.
        const auto next =
            JournalSession::Open(directory, SystemFileSystem(), std::chrono::milliseconds(0));
        ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << where;
        EXPECT_EQ(BrokenJournalRule(folder), "") << where << ", then opened";

        const Files after = DropFilesIn(folder);
        ASSERT_EQ(after.size(), kOldFiles.size())
            << where << ": a file was added or a temporary left";
        bool allNew = true;
        for (const auto& [name, bytes] : after) allNew = allNew && bytes == newFiles.at(name);
        if (adding) {
          for (const auto& [name, bytes] : after) {
            const bool skipped =
                std::any_of(summary.skipped.begin(), summary.skipped.end(),
                            [&](const SkippedFile& s) { return name.starts_with(s.name); });
            EXPECT_TRUE(bytes == newFiles.at(name) || bytes == kOldFiles.at(name))
                << where << ": " << name;
            if (bytes != newFiles.at(name) && !summary.stoppedBy) {
              EXPECT_TRUE(skipped) << where << ": " << name << " kept its old bytes unnamed";
            }
          }
        } else {
          EXPECT_TRUE(allNew || after == kOldFiles) << where << ": some files old, some new";
        }
        if (summary.stoppedBy) {
          EXPECT_EQ(summary.stoppedBy->code, error)
              << where << ": " << texts::FormatFileError(*summary.stoppedBy);
        }
        if (!reached) {
          EXPECT_TRUE(!summary.stoppedBy && allNew)
              << where << ": the run without a fault did not finish";
          break;
        }
        ++faults;
      }
    }
  }
  EXPECT_GT(faults, 0);
  RecordProperty("faults", faults);
  std::printf("%s: %d injected faults survived\n", GetParam().name, faults);
}

// A folder left by a command killed after it had changed a drop file.
bool KillMidRun(const TempFolder& folder, const OperationCase& c, int& kill) {
  for (kill = 1;; ++kill) {
    TempFolder probe;
    WriteOldFiles(probe);
    AbortingFileSystem aborting(kill);
    try {
      RunJournaled(c, *DropDirectory::Open(probe.path(), aborting), aborting);
      return false;  // ran to the end before a drop file changed
    } catch (const Killed&) {
    }
    if (DropFilesIn(probe) == kOldFiles) continue;
    WriteOldFiles(folder);
    AbortingFileSystem again(kill);
    try {
      RunJournaled(c, *DropDirectory::Open(folder.path(), again), again);
    } catch (const Killed&) {
    }
    return DropFilesIn(folder) != kOldFiles;
  }
}

std::string Where(Call call, int k) {
  return std::string(CallName(call)) + " #" + std::to_string(k);
}

// Every call the putting right and the undoing make, failed in turn: each
// either finishes, or stops with its error and leaves what the next session
// can still finish. Nothing is guessed from a call that failed.
TEST_P(FaultInjectionTest, RecoveryUnderAnyFaultFinishesOrStopsWithNothingGuessed) {
  int faults = 0;
  for (const Call call : kEveryCall) {
    for (int k = 1;; ++k) {
      TempFolder folder;
      int kill = 0;
      ASSERT_TRUE(KillMidRun(folder, GetParam(), kill)) << "no kill landed mid-run";
      const Files interrupted = DropFilesIn(folder);
      FaultyFileSystem fs;
      fs.Fail(call, DeviceError().code, k);
      const DropDirectory directory = *DropDirectory::Open(folder.path(), SystemFileSystem());
      bool reached = false;
      {
        auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
        reached = fs.Count(call) >= k;
        if (auto* refusal = std::get_if<JournalRefusal>(&opened)) {
          ASSERT_TRUE(refusal->error) << Where(call, k);
        } else {
          EXPECT_TRUE(std::get<JournalSession>(opened).recovery().happened()) << Where(call, k);
          EXPECT_EQ(DropFilesIn(folder), kOldFiles) << Where(call, k) << ": recovered, not old";
        }
      }
      EXPECT_EQ(BrokenJournalRule(folder), "") << Where(call, k);
      // A clean session finishes it, whatever the failure left.
      const auto next =
          JournalSession::Open(directory, SystemFileSystem(), std::chrono::milliseconds(0));
      ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << Where(call, k);
      EXPECT_EQ(BrokenJournalRule(folder), "") << Where(call, k) << ", then opened";
      EXPECT_EQ(DropFilesIn(folder), kOldFiles)
          << Where(call, k) << " (interrupted state had " << interrupted.size() << " files)";
      if (!reached) break;
      ++faults;
    }
  }
  EXPECT_GT(faults, 0);
}

TEST_P(FaultInjectionTest, UndoUnderAnyFaultFinishesOrStopsWithTheCommandWhole) {
  Files newFiles;
  int faults = 0;
  for (const Call call : kEveryCall) {
    for (int k = 1;; ++k) {
      TempFolder folder;
      WriteOldFiles(folder);
      {
        const DropDirectory directory = *DropDirectory::Open(folder.path(), SystemFileSystem());
        RunJournaled(GetParam(), directory, SystemFileSystem());
      }
      newFiles = DropFilesIn(folder);
      if (newFiles == kOldFiles) GTEST_SKIP() << "the command changes nothing here";

      FaultyFileSystem fs;
      const DropDirectory directory = *DropDirectory::Open(folder.path(), fs);
      UndoSummary undo;
      {
        auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
        ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
        fs.Fail(call, DeviceError().code, k);
        const int before = fs.Count(call);
        undo = std::get<JournalSession>(opened).UndoLast();
        if (fs.Count(call) - before < k) {
          EXPECT_FALSE(undo.stoppedBy) << Where(call, k);
          EXPECT_EQ(DropFilesIn(folder), kOldFiles) << Where(call, k);
          break;
        }
      }
      if (undo.stoppedBy) {
        EXPECT_EQ(undo.stoppedBy->code, DeviceError().code)
            << Where(call, k) << ": " << texts::FormatFileError(*undo.stoppedBy);
        if (undo.rolledBack) {
          EXPECT_EQ(DropFilesIn(folder), newFiles) << Where(call, k);
        }
      } else {
        EXPECT_TRUE(undo.setAside.empty()) << Where(call, k) << ": a file was taken as changed";
        EXPECT_EQ(DropFilesIn(folder), kOldFiles) << Where(call, k);
      }
      EXPECT_EQ(BrokenJournalRule(folder), "") << Where(call, k);
      // The next session finishes what the fault left: the command stays
      // whole and undoable, or it is undone and gone.
      auto next = JournalSession::Open(directory, SystemFileSystem(), std::chrono::milliseconds(0));
      ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << Where(call, k);
      EXPECT_EQ(BrokenJournalRule(folder), "") << Where(call, k) << ", then opened";
      std::vector<JournalEntry> history;
      ASSERT_FALSE(std::get<JournalSession>(next).History(history)) << Where(call, k);
      if (undo.stoppedBy) {
        EXPECT_EQ(DropFilesIn(folder), newFiles) << Where(call, k);
        EXPECT_EQ(history.size(), 1u) << Where(call, k) << ": the command left the history";
      } else {
        EXPECT_TRUE(history.empty()) << Where(call, k);
      }
      ++faults;
    }
  }
  EXPECT_GT(faults, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultInjectionTest,
    testing::Values(
        OperationCase{"ScaleAll", Command::ScaleAll, Scale("2"), {}},
        OperationCase{"ScaleItem", Command::ScaleItem, Scale("3", "Axe"), {}},
        OperationCase{"AddToAll", Command::AddToAll, Add("7", "Bow"), {}},
        OperationCase{"RemoveFromAll", Command::RemoveFromAll, Remove("100", "Axe"), {}},
        OperationCase{"AddToListed", Command::AddToListed, Add("7", "Bow"), {"b", "c"}},
        OperationCase{
            "RemoveFromListed", Command::RemoveFromListed, Remove("100", "Axe"), {"a", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droprate::droptable
