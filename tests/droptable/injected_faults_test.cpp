// Faults injected through the system calls beneath the file system: each
// leaves the old bytes, no temporary file, and an error of the right kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "droptable/drop_files.h"
#include "droptable/edits.h"
#include "droptable/find.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/file_error_text.h"
#include "support/journaled_folder.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::AccessDenied;
using testing_support::Add;
using testing_support::Call;
using testing_support::CannotLink;
using testing_support::DeviceError;
using testing_support::DiskFull;
using testing_support::ErrorText;
using testing_support::FaultyFileSystem;
using testing_support::InjectedError;
using testing_support::ReadOnlyDisk;
using testing_support::Remove;
using testing_support::Scale;
using testing_support::TempFolder;
using Lines = std::vector<std::string>;

// Makes single system calls fail, or memory run out, while saves, edits, searches and journaled
// commands run on a real temporary folder, then compares the returned error with the bytes left on
// disk. Faults are armed on a wrapper before the operation under test, and that wrapper has to be
// the file system the operation is given, or they do not strike. Edits run directly keep the files
// finished before a stop, whereas commands run through a journal session are rolled back or can be
// undone. The fixture shares one folder and one lazily opened directory among its helpers.
struct SaveFault {
  const char* name;
  Call call;
  InjectedError (*error)();
  FileErrorKind kind;
};

class SaveFaultTest : public testing::TestWithParam<SaveFault> {};

// A table row names the call to fail, the error to give it and the kind the save must report. The
// old file ends in a bare "\n" and the new text in "\r\n", so even a partly replaced file would
// differ from the expected bytes.
TEST_P(SaveFaultTest, OldBytesSurviveAndNoTemporaryIsLeft) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\n");
  FaultyFileSystem faulty;
  faulty.Fail(GetParam().call, GetParam().error().code);
  const DropDirectory directory = *DropDirectory::Open(folder.path(), faulty);
  const auto error = DropFiles(faulty, directory).Save(folder.PathOf("a.txt"), "1/200 Axe\r\n");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, GetParam().kind);
  EXPECT_EQ(error->code, GetParam().error().code);
  // The caller must hear of the file it asked to save, not of a temporary one the failing call may
  // have been working on.
  EXPECT_EQ(error->path, folder.PathOf("a.txt"));
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Names(), Lines{"a.txt"});
}

// Write, flush and close failures all count as Write, while a refused rename is reported as
// Create, the same kind as a temporary file that cannot be made.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    testing::Values(SaveFault{"CreateFails", Call::Create, ReadOnlyDisk, FileErrorKind::Create},
                    SaveFault{"DiskFull", Call::Write, DiskFull, FileErrorKind::Write},
                    SaveFault{"WriteFails", Call::Write, DeviceError, FileErrorKind::Write},
                    SaveFault{"FlushFails", Call::Flush, DeviceError, FileErrorKind::Write},
                    SaveFault{"CloseFails", Call::Close, DeviceError, FileErrorKind::Write},
                    SaveFault{"RenameFails", Call::Rename, AccessDenied, FileErrorKind::Create}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InjectedFaults, AnAppendThatFailsPartWayIsUndone) {
  TempFolder folder;
  FileSystem& fs = SystemFileSystem();
  const DropDirectory directory = *DropDirectory::Open(folder.path(), fs);
  folder.Write("a.txt", "1/5 Bow");
  FaultyFileSystem faulty;
  // With writes capped at 4 bytes the new entry needs more than one. The first gets through and
  // the second reports a full disk, so there is a partial append to take back.
  faulty.LimitWrites(4);
  faulty.Fail(Call::Write, DiskFull().code, 2);
  const auto error = DropFiles(faulty, directory).Append(folder.PathOf("a.txt"), "1/100 Axe");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, FileErrorKind::Write);
  // The old text has no line break at its end, so a break left behind by the append would show
  // here as well.
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Bow");
}

class InjectedFaultsTest : public testing::Test {
 protected:
  const DropDirectory& Dir() {
    if (!directory) directory = DropDirectory::Open(folder.path(), fs);
    return *directory;
  }
  // The folder as a flush names it: without its closing separator.
  std::string FolderItself() const {
    return std::string(folder.path()).substr(0, std::string(folder.path()).size() - 1);
  }
  OperationSummary RunAll(const Edit& edit) {
    return RunEdit(Dir(), Targets::EveryDropFile(Dir(), fs), edit, fs, {});
  }

  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  // Declared after folder and so destroyed before it: the directory is let go before the temporary
  // folder goes.
  std::optional<DropDirectory> directory;
};

TEST_F(InjectedFaultsTest, AFileAlreadyInTheNormalFormIsNotWrittenNorNeedsToBeWritable) {
  folder.Write("a.txt", "1/5 Bow\r\n");
  FaultyFileSystem faulty;
  const OperationSummary summary =
      RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Remove("100", "Axe"), faulty, {});
  // Nothing matches 1/100 Axe and the line already ends in "\r\n", so the file is visited without
  // a temporary file being created.
  EXPECT_EQ(faulty.Count(Call::Create), 0);
  EXPECT_EQ(summary.filesVisited, 1u);
  EXPECT_EQ(summary.filesWritten, 0u);

  // Read-only, it stops only an edit that would change it.
  folder.Write("a.txt", "1/5 Bow\r\n", 0444);
  // The same read-only file passes an edit that finds nothing to change, then stops one that would
  // take its entry out.
  EXPECT_FALSE(RunAll(Remove("100", "Axe")).stoppedBy);
  const auto stopped = RunAll(Remove("5", "Bow")).stoppedBy;
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->kind, FileErrorKind::Create);
  EXPECT_EQ(stopped->code, AccessDenied().code);
}

// A file of plain ASCII takes the encoding most of the folder's files show:
// a file that cannot be read leaves that vote unknown, and nothing is read
// in a guessed encoding.
TEST_F(InjectedFaultsTest, AFileThatCannotBeReadStopsTheEncodingVote) {
  folder.Write("a.txt", "1/5 Axe\r\n;1/9 \xE9\x87\x91\r\n");
  folder.Write("b.txt", "1/5 \xE9\x87\x91\r\n");
  FaultyFileSystem faulty;
  // The fault strikes the first read of a path holding b.txt. a.txt stays readable, yet the edit
  // must stop with the error of b.txt.
  faulty.Fail(Call::Read, DeviceError().code, 1, "b.txt");
  const auto scaled =
      RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Scale("2", "\xE9\x87\x91"), faulty, {});
  ASSERT_TRUE(scaled.stoppedBy);
  EXPECT_EQ(scaled.stoppedBy->code, DeviceError().code);
  EXPECT_NE(scaled.stoppedBy->path.find("b.txt"), std::string::npos) << scaled.stoppedBy->path;
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\r\n;1/9 \xE9\x87\x91\r\n");

  FaultyFileSystem again;
  again.Fail(Call::Read, DeviceError().code, 1, "b.txt");
  const FindResult found =
      FindEntries(Dir(), Targets::EveryDropFile(Dir(), again), Item("\xE9\x87\x91"), again);
  ASSERT_TRUE(found.stoppedBy);
  EXPECT_EQ(found.stoppedBy->code, DeviceError().code);
}

// Running out of memory is an error like any other: a command takes back
// what it had changed, a search says so; nothing aborts.
class MemoryRunsOut final : public ForwardingFileSystem {
 public:
  // Throws at the first read, or with removing at the first removal, of a
  // path holding at.
  MemoryRunsOut(FileSystem& disk, std::string at, bool removing = false)
      : ForwardingFileSystem(disk), at_(std::move(at)), removing_(removing) {}
  // Throws before the call is handed on, so bytes is not touched. With removing set, reads pass
  // straight through and only RemoveFile can throw.
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override {
    if (!removing_ && path.find(at_) != std::string::npos) throw std::bad_alloc();
    return ForwardingFileSystem::ReadFile(path, bytes);
  }
  std::optional<SystemError> RemoveFile(const std::string& path) override {
    if (removing_ && path.find(at_) != std::string::npos) {
      ++thrown;
      throw std::bad_alloc();
    }
    return ForwardingFileSystem::RemoveFile(path);
  }
  int thrown = 0;

 private:
  std::string at_;
  bool removing_;
};

TEST_F(InjectedFaultsTest, RunningOutOfMemoryIsAnErrorLikeAnyOther) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe\r\n");
  MemoryRunsOut disk(fs, "b.txt");
  auto opened = JournalSession::Open(Dir(), disk, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
  const OperationSummary summary = std::get<JournalSession>(opened).Run(
      Targets::EveryDropFile(Dir(), disk), Scale("2"), Command::ScaleAll, {}, {});
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_EQ(summary.stoppedBy->cause, FileErrorCause::OutOfMemory);
  // Had the journal not taken the command back, a.txt could be left at 1/200 beside an unscaled
  // b.txt.
  EXPECT_TRUE(summary.rolledBack);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\r\n");

  // Preparing has to succeed on the same disk, so the bad_alloc comes up inside RunSearch, which
  // has no changes to take back and only reports.
  const auto search = PrepareSearch(Dir().path(), "Axe", {}, disk);
  ASSERT_TRUE(std::holds_alternative<PreparedSearch>(search));
  const FindResult found = RunSearch(std::get<PreparedSearch>(search), disk);
  ASSERT_TRUE(found.stoppedBy);
  EXPECT_EQ(found.stoppedBy->cause, FileErrorCause::OutOfMemory);
}

// Once its commit record is on disk a command is done, whatever runs out
// after: it is reported done, and it can be undone.
TEST_F(InjectedFaultsTest, RunningOutOfMemoryAfterTheCommitKeepsTheCommandDone) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", ";nothing to scale\r\n");
  {
    // Only removals of paths holding the journal folder's name throw, so the scaling itself can
    // finish. The disk is declared before the session and therefore outlives it, and the braces
    // end both before the journal is opened again.
    MemoryRunsOut disk(fs, std::string(kJournalFolderName), /*removing=*/true);
    auto opened = JournalSession::Open(Dir(), disk, std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
    const OperationSummary summary = std::get<JournalSession>(opened).Run(
        Targets::EveryDropFile(Dir(), disk), Scale("2"), Command::ScaleAll, {}, {});
    EXPECT_FALSE(summary.stoppedBy) << ErrorText(summary.stoppedBy);
    EXPECT_EQ(summary.filesWritten, 1u);
    // Without at least one throw the test would pass without having tried anything.
    EXPECT_GT(disk.thrown, 0);
  }
  EXPECT_NE(folder.Read("a.txt"), "1/100 Axe\r\n");
  auto opened = JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
  JournalSession& journal = std::get<JournalSession>(opened);
  std::vector<JournalEntry> history;
  ASSERT_FALSE(journal.History(history));
  EXPECT_EQ(history.size(), 1u);
  const UndoSummary undo = journal.UndoLast();
  EXPECT_FALSE(undo.stoppedBy) << ErrorText(undo.stoppedBy);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
}

TEST_F(InjectedFaultsTest, AFileThatFailsPartWayLeavesItAndTheRestUntouched) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.Write(name, "1/100 Axe\n1/5 Bow\n");
  FaultyFileSystem faulty;
  faulty.Fail(Call::Write, DiskFull().code, 1, "b.txt");

  const auto summary =
      RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Remove("100", "Axe"), faulty, {});
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_EQ(summary.stoppedBy->kind, FileErrorKind::Write);
  EXPECT_EQ(summary.stoppedBy->code, DiskFull().code);
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Bow\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\n1/5 Bow\n");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\n1/5 Bow\n");
  EXPECT_EQ(folder.Names(), (Lines{"a.txt", "b.txt", "c.txt"}));
  // What was written is flushed even when a command stops (the file it
  // stopped at too, which it had begun to write): never c.txt.
  EXPECT_EQ(faulty.Synced(),
            (Lines{FolderItself(), folder.PathOf("a.txt"), folder.PathOf("b.txt")}));
}

// A command flushes at its end what it wrote, each file and the folder
// that names it, once; never what it left alone, nor the whole disk.
TEST_F(InjectedFaultsTest, EachCommandFlushesWhatItWroteOnceAtTheEnd) {
  for (const char* name : {"a.txt", "b.txt"}) folder.Write(name, "1/100 Axe\n");
  folder.Write("c.txt", "1/100 Bow\r\n");
  FaultyFileSystem faulty;
  RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Remove("100", "Axe"), faulty, {});
  EXPECT_EQ(faulty.Synced(),
            (Lines{FolderItself(), folder.PathOf("a.txt"), folder.PathOf("b.txt")}));
  RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Scale("2"), faulty, {});
  EXPECT_EQ(faulty.Count(Call::Sync), 3 + 2) << "c.txt and the folder";

  faulty.Fail(Call::Sync, DeviceError().code);
  const auto stopped =
      RunEdit(Dir(), Targets::EveryDropFile(Dir(), faulty), Add("5", "Bow"), faulty, {}).stoppedBy;
  EXPECT_EQ(ErrorText(stopped), "Stream write error");
}

// Through the journal: its barriers flush the entry (its folder, which
// names the kept versions, the journal's folder, the records) and the files
// the edit changed with their folder; a file the edit left alone, and the
// kept versions' bytes (on the disk long since), are not flushed.
TEST_F(InjectedFaultsTest, AJournaledCommandFlushesItsEntryAndWhatItChanged) {
  folder.Write("a.txt", "1/100 Axe\n");
  folder.Write("b.txt", "1/100 Bow\r\n");
  FaultyFileSystem faulty;
  {
    JournalSession journal = testing_support::OpenJournal(Dir(), faulty);
    const OperationSummary summary =
        journal.Run(Targets::EveryDropFile(Dir(), faulty), Remove("100", "Axe"),
                    Command::RemoveFromAll, {}, {});
    ASSERT_FALSE(summary.stoppedBy) << ErrorText(summary.stoppedBy);
  }
  const std::string separator(1, fs.Separator());
  const std::string journal = folder.PathOf(".droprate");
  const std::string entry = journal + separator + "00000001";
  const Lines synced = faulty.Synced();
  for (const std::string& path : {FolderItself(), folder.PathOf("a.txt"), journal, entry,
                                  entry + separator + "manifest", entry + separator + "committed"})
    EXPECT_TRUE(std::count(synced.begin(), synced.end(), path)) << path;
  for (const std::string& path :
       {folder.PathOf("b.txt"), entry + separator + "0", entry + separator + "1"})
    EXPECT_FALSE(std::count(synced.begin(), synced.end(), path)) << path;
}

// Where the disk makes no hard links (FAT, some network shares), the journal
// keeps copies of the old files instead, and the undo puts them back.
TEST(InjectedFaults, WithoutHardLinksTheJournalKeepsCopies) {
  TempFolder folder;
  testing_support::WriteOldFiles(folder);
  FaultyFileSystem faulty;
  for (int nth = 1; nth <= 10; ++nth) faulty.Fail(Call::Link, CannotLink().code);
  const DropDirectory directory = *DropDirectory::Open(folder.path(), faulty);
  {
    JournalSession journal = testing_support::OpenJournal(directory, faulty);
    const auto summary = journal.Run(Targets::EveryDropFile(directory, faulty), Scale("2"),
                                     Command::ScaleAll, {}, {});
    ASSERT_FALSE(summary.stoppedBy) << ErrorText(summary.stoppedBy);
  }
  // Shows that a link was tried first, so the undo below really rests on what the journal did
  // after the refusal.
  EXPECT_GT(faulty.Count(Call::Link), 0);
  EXPECT_NE(testing_support::DropFilesIn(folder), testing_support::kOldFiles);
  JournalSession journal = testing_support::OpenJournal(directory, faulty);
  const UndoSummary undo = journal.UndoLast();
  EXPECT_FALSE(undo.stoppedBy) << ErrorText(undo.stoppedBy);
  EXPECT_EQ(testing_support::DropFilesIn(folder), testing_support::kOldFiles);
}

// A journal entry's folder that cannot be made under the next number (on
// Windows, a folder just deleted that another program still has open) is
// made under the one after: the command goes on, and can be undone.
TEST(InjectedFaults, AnEntryFolderThatCannotBeMadeTakesTheNextNumber) {
  TempFolder folder;
  testing_support::WriteOldFiles(folder);
  FaultyFileSystem faulty;
  // The pattern is the journal's folder name, a separator and the "0" that entry folder names
  // begin with. Making the journal's own folder does not match it, so the one fault falls on the
  // first entry.
  faulty.Fail(Call::MakeDirectory, AccessDenied().code, 1,
              std::string(kJournalFolderName) + faulty.fs().Separator() + "0");
  const DropDirectory directory = *DropDirectory::Open(folder.path(), faulty);
  {
    JournalSession journal = testing_support::OpenJournal(directory, faulty);
    const auto summary = journal.Run(Targets::EveryDropFile(directory, faulty), Scale("2"),
                                     Command::ScaleAll, {}, {});
    ASSERT_FALSE(summary.stoppedBy) << ErrorText(summary.stoppedBy);
  }
  EXPECT_EQ(faulty.Count(Call::MakeDirectory), 3) << "the journal's folder, then two numbers";
  JournalSession journal = testing_support::OpenJournal(directory, faulty);
  std::vector<JournalEntry> history;
  ASSERT_FALSE(journal.History(history));
  ASSERT_EQ(history.size(), 1u);
  // Number 1 was refused, so the only entry carries number 2, and the gap must not hinder the
  // undo.
  EXPECT_EQ(history[0].number, 2u);
  EXPECT_FALSE(journal.UndoLast().stoppedBy);
  EXPECT_EQ(testing_support::DropFilesIn(folder), testing_support::kOldFiles);
}

}  // namespace
}  // namespace droprate::droptable
