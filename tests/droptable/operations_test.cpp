/*
 * Runs the scale, add and remove commands on a real temporary folder and checks the bytes left on
 * disk, the returned OperationSummary and the progress calls. A test writes drop files, runs a
 * command and reads the files back; where it needs a failure or a call count, it passes a
 * FaultyFileSystem through RunOptions. Scaling and removal stop at the first file error and keep
 * what earlier files received, while adding notes a file it cannot extend as skipped and goes on.
 */
#include "droptable/droptable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/faulty_file_system.h"
#include "support/file_error_text.h"
#include "support/temp_folder.h"

namespace droptable {
namespace {

using testing_support::Call;
using testing_support::FaultyFileSystem;
using testing_support::FileErrorText;
using testing_support::Gbk;
using testing_support::TempFolder;
using Lines = std::vector<std::string>;
using Progress = std::vector<std::pair<std::size_t, std::size_t>>;

class OperationsTest : public testing::Test {
 protected:
  // The callback captures this, so the returned options must not outlive the test that asked for
  // them. Calls are kept in order, which lets a test check the sequence as well as its length.
  RunOptions RecordingProgress() {
    RunOptions options;
    options.progress = [this](std::size_t done, std::size_t total) { progress.emplace_back(done, total); };
    return options;
  }

  TempFolder folder;
  Progress progress;
};

// A factor of 2 doubles the denominator, so 1/5 becomes 1/10. The rewrite also trims leading
// blanks, leaves one space after the rate, ends each line in CRLF and adds a missing last break.
// Four entries change, three in the first file and one in b.txt; notes.md is left alone and is not
// in the progress total of 2.
TEST_F(OperationsTest, ScaleRewritesEveryFileInTheNormalForm) {
  folder.Write(Gbk("鸡.txt"), Gbk(";鸡\n1/5 鸡肉\n  1/200   布鞋\n1/1 金币 20"));
  folder.Write("b.txt", "1/100 Axe\r\n");
  folder.Write("notes.md", "1/100 Axe\n");

  const OperationSummary summary = ScaleDropRates(folder.path(), "2", std::nullopt, RecordingProgress());

  EXPECT_EQ(folder.Read(Gbk("鸡.txt")), Gbk(";鸡\r\n1/10 鸡肉\r\n1/400 布鞋\r\n1/2 金币 20\r\n"));
  EXPECT_EQ(folder.Read("b.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(folder.Read("notes.md"), "1/100 Axe\n");
  EXPECT_EQ(progress, (Progress{{1, 2}, {2, 2}}));
  EXPECT_EQ(summary.filesVisited, 2u);
  EXPECT_EQ(summary.filesWritten, 2u);
  EXPECT_EQ(summary.entriesChanged, 4u);
}

// The typed name is trimmed, then compared whole and with case, so BattleAxe, Axe2 and axe keep
// 1/100. An entry behind a semicolon is scaled too, whereas removal leaves such lines in place.
TEST_F(OperationsTest, ScaleOneItemTouchesOnlyItsEntries) {
  folder.Write("a.txt", "1/100 Axe\n1/100 BattleAxe\n1/100 Axe2\n1/100 axe\n;1/100 Axe\n");
  ScaleDropRates(folder.path(), "3", " Axe ");
  EXPECT_EQ(folder.Read("a.txt"), "1/300 Axe\r\n1/100 BattleAxe\r\n1/100 Axe2\r\n1/100 axe\r\n;1/300 Axe\r\n");
}

// Only the line break differs afterwards, which is why the file counts as written with no entry
// changed.
TEST_F(OperationsTest, AFactorThatDoesNotParseChangesNoEntryButNormalises) {
  folder.Write("a.txt", "1/100 Axe\n");
  const OperationSummary summary = ScaleDropRates(folder.path(), " ", std::nullopt);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(summary.entriesChanged, 0u);
  EXPECT_EQ(summary.filesWritten, 1u);
}

TEST_F(OperationsTest, AFileAlreadyInTheNormalFormIsNotWrittenAgainButStillChecked) {
  folder.Write("a.txt", "1/5 Bow\r\n");
  FaultyFileSystem fs;
  RunOptions options;
  options.fileSystem = &fs;
  const OperationSummary summary = RemoveEntriesFromAll(folder.path(), "100", "Axe", options);
  EXPECT_EQ(fs.Count(Call::CreateTemporary), 0);
  EXPECT_EQ(summary.filesVisited, 1u);
  EXPECT_EQ(summary.filesWritten, 0u);

  // The same command has nothing to change here either, yet it must fail: a read-only file is an
  // error even when its content would stay the same.
  folder.Write("a.txt", "1/5 Bow\r\n", 0444);
  EXPECT_EQ(FileErrorText([&] { RemoveEntriesFromAll(folder.path(), "100", "Axe"); }),
            "Cannot create file \"" + folder.PathOf("a.txt") + "\". Permission denied");
}

TEST_F(OperationsTest, AFolderWithoutDropFilesIsDoneAtOnce) {
  const OperationSummary summary = ScaleDropRates(folder.path(), "2", std::nullopt, RecordingProgress());
  EXPECT_EQ(summary.filesVisited, 0u);
  EXPECT_TRUE(progress.empty());
}

TEST_F(OperationsTest, AReadOnlyFileStopsScalingThere) {
  folder.Write("a.txt", "1/100 Axe\n");
  folder.Write("b.txt", "1/100 Axe\n", 0444);
  folder.Write("c.txt", "1/100 Axe\n");

  EXPECT_EQ(FileErrorText([&] { ScaleDropRates(folder.path(), "2", std::nullopt); }),
            "Cannot create file \"" + folder.PathOf("b.txt") + "\". Permission denied");
  // Files are taken in name order. a.txt was done before b.txt failed and stays scaled, since
  // nothing is rolled back at this level, and c.txt is not reached.
  EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\n");
}

TEST_F(OperationsTest, AFileThatFailsPartWayLeavesItAndTheRestUntouched) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.Write(name, "1/100 Axe\n1/5 Bow\n");
  FaultyFileSystem fs;
  fs.Fail(Call::Write, ENOSPC, 1, "b.txt");
  RunOptions options;
  options.fileSystem = &fs;

  EXPECT_EQ(FileErrorText([&] { RemoveEntriesFromAll(folder.path(), "100", "Axe", options); }),
            "Stream write error");
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Bow\r\n");
  // b.txt keeps even its bare LF breaks, so the failed write did not reach the file itself, and
  // the exact listing below shows that no temporary file stays behind.
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\n1/5 Bow\n");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\n1/5 Bow\n");
  EXPECT_EQ(folder.Names(), (Lines{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(fs.Count(Call::Sync), 1) << "what was written is flushed even when a command stops";
}

TEST_F(OperationsTest, AFolderNamedLikeADropFileStopsScaling) {
  folder.MakeFolder("a.txt");
  EXPECT_EQ(FileErrorText([&] { ScaleDropRates(folder.path(), "2", std::nullopt); }),
            "Cannot open file \"" + folder.PathOf("a.txt") + "\". Is a directory");
}

TEST_F(OperationsTest, EachCommandFlushesOnceAtTheEnd) {
  for (const char* name : {"a.txt", "b.txt"}) folder.Write(name, "1/100 Axe\n");
  FaultyFileSystem fs;
  RunOptions options;
  options.fileSystem = &fs;
  ScaleDropRates(folder.path(), "2", std::nullopt, options);
  // Two files were written but the count is one, so the flush belongs to the command and not to
  // each file.
  EXPECT_EQ(fs.Count(Call::Sync), 1);

  fs.Fail(Call::Sync, EIO);
  EXPECT_EQ(FileErrorText([&] { AddEntryToAll(folder.path(), "1/5 Bow", options); }), "Stream write error");
}

TEST_F(OperationsTest, AddAppendsToEveryDropFileAndReportsTheOnesItCannot) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe", 0444);
  folder.Write("c.txt", "1/100 Axe");
  folder.MakeFolder("d.txt");

  // Adding does not look for an equal entry, so a.txt ends up with the line twice. c.txt lacks a
  // final break and gets one first, or the old and new entries would run together.
  const OperationSummary summary = AddEntryToAll(folder.path(), "1/100 Axe", RecordingProgress());

  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n1/100 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\r\n1/100 Axe\r\n");
  EXPECT_EQ(summary.entriesAdded, 2u);
  ASSERT_EQ(summary.skipped.size(), 2u);
  EXPECT_EQ(summary.skipped[0].name, "b.txt");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::AppendFailed);
  EXPECT_EQ(summary.skipped[0].detail, "Cannot open file \"" + folder.PathOf("b.txt") + "\". Permission denied");
  EXPECT_EQ(summary.skipped[1].name, "d.txt");
  EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{4, 4}));
}

TEST_F(OperationsTest, AddToListedMonsters) {
  folder.Write("Hen.txt", "1/5 Egg\r\n");
  // Hen is listed twice and gets the entry twice. Names holding a slash or a backslash are
  // refused, and the skipped list follows the order given here.
  const Lines names{"Hen", "Deer", "Hen", "../Hen", "sub\\Hen"};

  const OperationSummary summary = AddEntryToListed(folder.path(), names, "1/100 Axe");

  EXPECT_EQ(folder.Read("Hen.txt"), "1/5 Egg\r\n1/100 Axe\r\n1/100 Axe\r\n");
  EXPECT_EQ(folder.Names(), Lines{"Hen.txt"});
  ASSERT_EQ(summary.skipped.size(), 3u);
  EXPECT_EQ(summary.skipped[0].name, "Deer");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::NoDropFile);
  EXPECT_EQ(summary.skipped[1].reason, SkipReason::UnsafeName);
  EXPECT_EQ(summary.skipped[2].reason, SkipReason::UnsafeName);
  EXPECT_EQ(summary.entriesAdded, 2u);
}

// Rates compare as numbers, so 1/0100 matches 100 and 1/1000 does not. A count after the name does
// not prevent a match, so 1/100 Axe 3 goes as well; with the plain 1/100 Axe that makes three
// removals.
TEST_F(OperationsTest, RemoveDeletesWholeMatchingEntriesOnly) {
  folder.Write("a.txt",
               "1/100 Axe\n1/1000 Axe\n1/100 BattleAxe\n1/5 Axe 100\n;1/100 Axe\n1/0100 Axe\n"
               "1/100 Axe 3\n1/50 Axe\n1/100 axe\n");
  folder.Write("b.txt", "1/5 Bow\n");

  const OperationSummary summary = RemoveEntriesFromAll(folder.path(), "100", "Axe", RecordingProgress());

  EXPECT_EQ(folder.Read("a.txt"),
            "1/1000 Axe\r\n1/100 BattleAxe\r\n1/5 Axe 100\r\n;1/100 Axe\r\n1/50 Axe\r\n1/100 axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\r\n") << "a file without a match is still normalised";
  EXPECT_EQ(summary.entriesRemoved, 3u);
  EXPECT_EQ(summary.filesWritten, 2u);
  EXPECT_EQ(progress, (Progress{{1, 2}, {2, 2}}));
}

TEST_F(OperationsTest, RemoveFromListedReportsEachProcessedFile) {
  folder.Write("Hen.txt", "1/100 Axe\n1/5 Egg\n");
  folder.Write("Deer.txt", "1/100 Axe\n");
  const OperationSummary summary =
      RemoveEntriesFromListed(folder.path(), {"Wolf", "Hen", "a/b"}, "100", "Axe", RecordingProgress());

  EXPECT_EQ(folder.Read("Hen.txt"), "1/5 Egg\r\n");
  EXPECT_EQ(folder.Read("Deer.txt"), "1/100 Axe\n");
  // The first number is the place in the list and not a tally of processed files: Hen is second of
  // three, and the skipped Wolf and a/b make no call.
  EXPECT_EQ(progress, (Progress{{2, 3}}));
  ASSERT_EQ(summary.skipped.size(), 2u);
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::NoDropFile);
  EXPECT_EQ(summary.skipped[1].reason, SkipReason::UnsafeName);
}

TEST_F(OperationsTest, ADryRunWritesNothingAndShowsEachChange) {
  folder.Write("a.txt", "1/100 Axe\n;keep\n");
  folder.Write("b.txt", "1/5 Bow\n");
  folder.Write("c.txt", "nothing here\n");
  std::vector<FileChange> changes;
  RunOptions options;
  options.dryRun = true;
  // Both commands below fill the same list: a.txt and b.txt from scaling, then b.txt again from
  // adding. c.txt has no entry to scale and is not reported.
  options.onChange = [&](const FileChange& change) { changes.push_back(change); };

  const OperationSummary scaled = ScaleDropRates(folder.path(), "2", std::nullopt, options);
  AddEntryToListed(folder.path(), {"b"}, "1/7 Axe", options);

  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n;keep\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\n");
  EXPECT_EQ(folder.Read("c.txt"), "nothing here\n");
  EXPECT_EQ(scaled.entriesChanged, 2u);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].path, folder.PathOf("a.txt"));
  EXPECT_EQ(changes[0].before, (Lines{"1/100 Axe", ";keep"}));
  EXPECT_EQ(changes[0].after, (Lines{"1/200 Axe", ";keep"}));
  // The scaling was only simulated, so adding starts from 1/5 and not from 1/10.
  EXPECT_EQ(changes[2].after, (Lines{"1/5 Bow", "1/7 Axe"}));
}

}  // namespace
}  // namespace droptable
