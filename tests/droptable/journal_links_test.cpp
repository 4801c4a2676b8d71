// A drop file with other names (hard links) through every failing call, short
// writes and kills inside its writes in place, and what a stop says is still
// new where even its roll back could not begin.
#include <gtest/gtest.h>

#include <filesystem>

#include "droptable/journal.h"
#include "droptable/journal_format.h"
#include "droptable/system_file_system.h"
#include "support/aborting_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/journaled_folder.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::Call;
using testing_support::DropFilesIn;
using testing_support::FaultyFileSystem;
using testing_support::Files;
using testing_support::kOldFiles;
using testing_support::OpenJournal;
using testing_support::Scale;
using testing_support::TempFolder;
using testing_support::WriteOldFiles;

// The commit record is written but its flush fails, and the record cannot be
// removed either (a disk that turned read-only after an I/O error): the roll
// back cannot begin, the command stands as done for the next session, and
// the stop does not claim to know how many files are still new (the report
// then says what the edit wrote).
TEST(StopReports, AStopThatCannotTakeItsCommitRecordBackClaimsNothingPutBack) {
  for (int k = 1; k <= 12; ++k) {
    TempFolder folder;
    WriteOldFiles(folder);
    FaultyFileSystem faulty;
    faulty.Fail(Call::Sync, testing_support::DeviceError().code, k);
    faulty.Fail(Call::Remove, testing_support::DeviceError().code, 1, "committed");
    const DropDirectory dir = *DropDirectory::Open(folder.path(), SystemFileSystem());
    OperationSummary stopped;
    {
      JournalSession journal = OpenJournal(dir, faulty);
      stopped =
          journal.Run(Targets::EveryDropFile(dir, faulty), Scale("2"), Command::ScaleAll, {}, {});
    }
    if (!stopped.stoppedBy || stopped.rolledBack) continue;
    if (DropFilesIn(folder) == kOldFiles) continue;
    // Here: the files are all new.
    EXPECT_FALSE(stopped.leftForRecovery) << "sync #" << k << ": claimed to know what is new";
    EXPECT_GT(stopped.filesWritten, 0u);
    JournalSession next = OpenJournal(dir, SystemFileSystem());
    std::vector<JournalEntry> history;
    ASSERT_FALSE(next.History(history));
    EXPECT_FALSE(next.recovery().happened()) << "the next session does not put them back";
    EXPECT_EQ(history.size(), 1u) << "the command stands as done";
    EXPECT_NE(DropFilesIn(folder), kOldFiles);
    return;
  }
  ADD_FAILURE() << "no sync landed on the commit's flush";
}

// A drop folder whose a.txt has a second name outside it (a backup made with
// hard links): every call of every kind failed in turn, in the command, in
// the next session's recovery and in the undo. After the next clean session
// both names are one file holding the old bytes or the new, and a stop that
// says it changed nothing changed nothing.
struct Linked {
  Linked() {
    root.MakeFolder("drops");
    for (const auto& [name, bytes] : kOldFiles) root.Write("drops/" + name, bytes);
    root.MakeFolder("backup");
    root.MakeHardLink("backup/a.txt", "drops/a.txt");
  }
  DropDirectory Dir() const {
    return *DropDirectory::Open(root.PathOf("drops"), SystemFileSystem());
  }
  std::string OneFile(const std::string& where) const {
    EXPECT_TRUE(root.SameFile("backup/a.txt", "drops/a.txt")) << where;
    const std::string bytes = root.Read("drops/a.txt");
    EXPECT_EQ(root.Read("backup/a.txt"), bytes) << where;
    return bytes;
  }
  Files Drops() const {
    Files files;
    for (const auto& name : std::filesystem::directory_iterator(root.PathOf("drops"))) {
      const std::string n = name.path().filename().string();
      if (n != kJournalFolderName) files[n] = root.Read("drops/" + n);
    }
    return files;
  }
  TempFolder root;
};

OperationSummary RunScale(const DropDirectory& dir, FileSystem& fs) {
  auto opened = JournalSession::Open(dir, fs, std::chrono::milliseconds(0));
  if (auto* refusal = std::get_if<JournalRefusal>(&opened)) {
    OperationSummary refused;
    refused.stoppedBy = refusal->error;
    refused.rolledBack = true;
    return refused;
  }
  return std::get<JournalSession>(opened).Run(Targets::EveryDropFile(dir, fs), Scale("2"),
                                              Command::ScaleAll, {}, {});
}

TEST(HardLinks, EveryFailingCallOfTheCommandLeavesOneFileOldOrNew) {
  Files newFiles;
  {
    Linked reference;
    ASSERT_FALSE(RunScale(reference.Dir(), SystemFileSystem()).stoppedBy);
    newFiles = reference.Drops();
  }
  int faults = 0;
  for (const Call call : testing_support::kEveryCall) {
    for (const auto& [errorName, error] : testing_support::EveryInjectedError()) {
      for (int k = 1;; ++k) {
        Linked place;
        FaultyFileSystem fs;
        fs.Fail(call, error, k);
        const OperationSummary summary = RunScale(place.Dir(), fs);
        const bool reached = fs.Count(call) >= k;
        const std::string where = std::string(testing_support::CallName(call)) + " #" +
                                  std::to_string(k) + " failing with " + errorName;
        if (summary.rolledBack) {
          EXPECT_EQ(place.Drops(), kOldFiles) << where;
        }
        auto next =
            JournalSession::Open(place.Dir(), SystemFileSystem(), std::chrono::milliseconds(0));
        ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << where;
        place.OneFile(where);
        const Files after = place.Drops();
        EXPECT_TRUE(after == kOldFiles || after == newFiles) << where;
        if (!reached) break;
        ++faults;
      }
    }
  }
  EXPECT_GT(faults, 0);
}

TEST(HardLinks, EveryFailingCallOfTheUndoLeavesOneFileOldOrNew) {
  int faults = 0;
  for (const Call call : testing_support::kEveryCall) {
    for (int k = 1;; ++k) {
      Linked place;
      ASSERT_FALSE(RunScale(place.Dir(), SystemFileSystem()).stoppedBy);
      const Files newFiles = place.Drops();
      FaultyFileSystem fs;
      const DropDirectory dir = *DropDirectory::Open(place.root.PathOf("drops"), fs);
      UndoSummary undo;
      bool reached = true;
      {
        auto opened = JournalSession::Open(dir, fs, std::chrono::milliseconds(0));
        ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
        fs.Fail(call, testing_support::DeviceError().code, k);
        const int before = fs.Count(call);
        undo = std::get<JournalSession>(opened).UndoLast();
        reached = fs.Count(call) - before >= k;
      }
      const std::string where =
          std::string(testing_support::CallName(call)) + " #" + std::to_string(k);
      if (undo.stoppedBy && undo.rolledBack) {
        EXPECT_EQ(place.Drops(), newFiles) << where;
      }
      auto next =
          JournalSession::Open(place.Dir(), SystemFileSystem(), std::chrono::milliseconds(0));
      ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << where;
      place.OneFile(where);
      if (undo.stoppedBy) {
        EXPECT_EQ(place.Drops(), newFiles) << where;
      } else {
        EXPECT_EQ(place.Drops(), kOldFiles) << where;
      }
      if (!reached) break;
      ++faults;
    }
  }
  EXPECT_GT(faults, 0);
}

// Writes cut short (a nearly full disk) make an in-place write part new.
TEST(HardLinks, ShortWritesAreTakenBack) {
  Linked place;
  FaultyFileSystem fs;
  fs.LimitWrites(3);
  fs.Fail(Call::Write, testing_support::DiskFull().code, 2, "a.txt");
  const OperationSummary summary = RunScale(place.Dir(), fs);
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_TRUE(summary.rolledBack);
  EXPECT_EQ(place.Drops(), kOldFiles);
  place.OneFile("after the stop");
}

// A kill in the middle of an in-place write (after its first few bytes), in
// the command, then in the undo, then in the recovery of either.
TEST(HardLinks, AKillInsideAWriteInPlaceIsPutRight) {
  using testing_support::Killed;
  const auto killAt = [](FaultyFileSystem& fs, int nth) {
    fs.LimitWrites(2);
    fs.Before(
        Call::Write, [] { throw Killed(); }, nth, "a.txt");
  };
  // The recovery killed mid-write too, a few times, then a clean one.
  const auto RecoverKilledThenClean = [&](const Linked& place, const std::string& where) {
    for (int again = 2; again <= 4; ++again) {
      FaultyFileSystem fs;
      killAt(fs, again);
      try {
        auto opened = JournalSession::Open(place.Dir(), fs, std::chrono::milliseconds(0));
      } catch (const Killed&) {
      }
    }
    auto next = JournalSession::Open(place.Dir(), SystemFileSystem(), std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<JournalSession>(next)) << where;
    place.OneFile(where);
  };
  Files newFiles;
  {
    Linked reference;
    ASSERT_FALSE(RunScale(reference.Dir(), SystemFileSystem()).stoppedBy);
    newFiles = reference.Drops();
  }
  for (int nth = 2; nth <= 6; ++nth) {
    const std::string where = "command killed at write " + std::to_string(nth);
    Linked place;
    {
      FaultyFileSystem fs;
      killAt(fs, nth);
      try {
        RunScale(place.Dir(), fs);
      } catch (const Killed&) {
      }
    }
    RecoverKilledThenClean(place, where);
    EXPECT_EQ(place.Drops(), kOldFiles) << where;
  }
  for (int nth = 2; nth <= 6; ++nth) {
    const std::string where = "undo killed at write " + std::to_string(nth);
    Linked place;
    ASSERT_FALSE(RunScale(place.Dir(), SystemFileSystem()).stoppedBy);
    {
      FaultyFileSystem fs;
      killAt(fs, nth);
      try {
        auto opened = JournalSession::Open(place.Dir(), fs, std::chrono::milliseconds(0));
        std::get<JournalSession>(opened).UndoLast();
      } catch (const Killed&) {
      }
    }
    RecoverKilledThenClean(place, where);
    const Files after = place.Drops();
    EXPECT_TRUE(after == kOldFiles || after == newFiles) << where;
  }
}

// A file that gains a second name after the command (a `cp -al` backup made
// between the command and its undo) stays one file through the undo.
TEST(HardLinks, ANameGainedSinceTheCommandStaysOneFileThroughTheUndo) {
  TempFolder root;
  root.MakeFolder("drops");
  for (const auto& [name, bytes] : kOldFiles) root.Write("drops/" + name, bytes);
  const DropDirectory dir = *DropDirectory::Open(root.PathOf("drops"), SystemFileSystem());
  ASSERT_FALSE(RunScale(dir, SystemFileSystem()).stoppedBy);
  root.MakeFolder("backup");
  root.MakeHardLink("backup/a.txt", "drops/a.txt");
  const UndoSummary undo = OpenJournal(dir, SystemFileSystem()).UndoLast();
  ASSERT_FALSE(undo.stoppedBy);
  EXPECT_TRUE(root.SameFile("backup/a.txt", "drops/a.txt")) << "the undo split the file";
  EXPECT_EQ(root.Read("backup/a.txt"), root.Read("drops/a.txt"));
}

// After an undo, the restored file is no second name of the set-aside
// entry's kept version, even before that folder is deleted: the next command
// replaces it as any file with one name.
TEST(HardLinks, TheJournalsOwnLinkIsNoSecondName) {
  TempFolder root;
  WriteOldFiles(root);
  const DropDirectory dir = *DropDirectory::Open(root.path(), SystemFileSystem());
  ASSERT_FALSE(RunScale(dir, SystemFileSystem()).stoppedBy);
  {
    JournalSession journal = OpenJournal(dir, SystemFileSystem());
    ASSERT_FALSE(journal.UndoLast().stoppedBy);
    (void)journal.TakeSetAside();  // deleted later (another process, or it failed)
  }
  std::error_code ec;
  EXPECT_EQ(std::filesystem::hard_link_count(root.PathOf("a.txt"), ec), 1u)
      << "a.txt is still linked from the set-aside folder";
  ASSERT_FALSE(RunScale(dir, SystemFileSystem()).stoppedBy);
  std::string manifest;
  for (const auto& e : std::filesystem::directory_iterator(root.PathOf(".droprate")))
    if (std::filesystem::exists(e.path() / "manifest"))
      manifest = root.Read(".droprate/" + e.path().filename().string() + "/manifest");
  EXPECT_EQ(manifest.find(" overwrite "), std::string::npos) << manifest;
}

}  // namespace
}  // namespace droprate::droptable
