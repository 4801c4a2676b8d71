// The shapes real server folders have: tabs between the columns, count
// columns, #CHILD groups, byte-order marks, UTF-8 files beside GBK ones.
// Each case is a small folder of our own making, run as the front ends run
// a command: prepared from typed text, then through the journal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "droptable/command.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::Gbk;
using testing_support::PrintTo;
using testing_support::TempFolder;
using Files = std::map<std::string, std::string>;

// The three UTF-8 mark bytes stand in a string of their own because a hex escape runs on over any
// hex digits that follow: in one literal, the 1 of 1/2 would join the last byte.
const std::string kBom = "\xEF\xBB\xBF";

// Takes text as a user would type it. A field the command has no use for is passed as an empty
// string, and monsters matter only to commands on listed files.
CommandFields Fields(std::string factor, std::string item, std::string rate,
                     std::vector<std::string> monsters = {}) {
  return {std::move(factor), std::move(item), std::move(rate), std::move(monsters)};
}

// Failure can come at two stages. A refusal comes from preparing, and the summary is then empty;
// trouble met while running is in summary.stoppedBy or summary.refused, with refusal unset.
struct Outcome {
  std::optional<Refusal> refusal;
  OperationSummary summary;
};

// Prepares the command, then opens a journal on the directory found and runs through it. A refusal
// returns before a journal is opened. The session is a local, so it is gone on return and the next
// call in the same test opens its own.
Outcome RunOn(const TempFolder& folder, Command command, const CommandFields& fields,
              EncodingChoice encoding = EncodingChoice::Auto) {
  FileSystem& fs = SystemFileSystem();
  auto prepared = PrepareCommand(command, folder.path(), fields, encoding, fs);
  if (const auto* refusal = std::get_if<Refusal>(&prepared)) return {*refusal, {}};
  auto opened = JournalSession::Open(std::get<PreparedCommand>(prepared).directory, fs,
                                     std::chrono::milliseconds(0));
  auto& journal = std::get<JournalSession>(opened);
  return {std::nullopt, RunCommand(std::get<PreparedCommand>(prepared), journal, {})};
}

// One row of the table. The name also becomes the GoogleTest name, so it must be unique and made
// of letters and digits. A file in before but not in after is written and not checked, as where
// other files only supply the folder's encoding.
struct FolderCase {
  const char* name;
  Files before;
  Command command;
  CommandFields fields;
  Files after;  // the files that must hold these bytes afterwards
};

class RealFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(RealFolderTest, ComesOutAsTheServerNeedsIt) {
  TempFolder folder;
  for (const auto& [name, bytes] : GetParam().before) folder.Write(name, bytes);
  const Outcome outcome = RunOn(folder, GetParam().command, GetParam().fields);
  // These three checks come before the bytes are compared, so that a mismatch below means a wrong
  // edit and not a command that was refused or stopped. Skipped files are not looked at.
  ASSERT_FALSE(outcome.refusal);
  ASSERT_FALSE(outcome.summary.stoppedBy);
  ASSERT_FALSE(outcome.summary.refused);
  for (const auto& [name, bytes] : GetParam().after) EXPECT_EQ(folder.Read(name), bytes) << name;
}

// 金币 stands both in the inner group at 1/1 and outside at 1/50. Scaling everything changes the
// header to 1/600 and the outer entry to 1/100, because scaling the contents too would apply the
// factor twice. Scaling 金币 alone leaves the header and gives 1/2 and 1/100; removing it at rate 1
// takes just the inner line. The uneven blanks around the brackets must survive.
const std::string kGroup =
    Gbk("#CHILD 1/300 RANDOM\r\n"
        "(\r\n"
        "1/1 天魔神甲\r\n"
        "  ( \r\n"
        "1/1 金币\r\n"
        " )\r\n"
        ")\r\n"
        "1/50 金币\r\n");

// A changed entry gets one space after the rate but keeps the separator before its count; an entry
// left alone keeps its tabs. A typed count narrows the match, so 900 spares both the 24000 line
// and the one without a count. A missing numerator reads as 1, so /1 becomes 1/2. A file whose own
// text does not decide its encoding follows the folder: two UTF-8 files against one GBK file give
// UTF-8, one against one gives GBK.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RealFolderTest,
    testing::Values(
        FolderCase{"TabsAfterTheDenominatorAreScaled",
                   {{"a.txt", Gbk("1/206\t天魔神甲\r\n1/1\t金币\t24000\r\n1/2 \t金币  900\r\n")}},
                   Command::ScaleAll,
                   Fields("2", "", ""),
                   {{"a.txt", Gbk("1/412 天魔神甲\r\n1/2 金币\t24000\r\n1/4 金币  900\r\n")}}},
        FolderCase{"TabbedEntriesAreRemoved",
                   {{"a.txt", Gbk("1/2\t强效金创药\r\n1/2 强效金创药\r\n1/20\t强效金创药\r\n")}},
                   Command::RemoveFromAll,
                   Fields("", "强效金创药", "2"),
                   {{"a.txt", Gbk("1/20\t强效金创药\r\n")}}},
        FolderCase{"TypedCountReachesOnlyThatCount",
                   {{"a.txt", Gbk("1/1 金币 900\r\n1/1\t金币\t24000\r\n1/1 金币\r\n")}},
                   Command::ScaleItem,
                   Fields("2", " 金币\t900 ", ""),
                   {{"a.txt", Gbk("1/2 金币 900\r\n1/1\t金币\t24000\r\n1/1 金币\r\n")}}},
        FolderCase{"ScalingAllChangesAGroupOnceByItsHeader",
                   {{"a.txt", kGroup}},
                   Command::ScaleAll,
                   Fields("2", "", ""),
                   {{"a.txt", Gbk("#CHILD 1/600 RANDOM\r\n(\r\n1/1 天魔神甲\r\n  ( \r\n1/1 金币\r\n"
                                  " )\r\n)\r\n1/100 金币\r\n")}}},
        FolderCase{"ScalingAnItemReachesIntoGroups",
                   {{"a.txt", kGroup}},
                   Command::ScaleItem,
                   Fields("2", "金币", ""),
                   {{"a.txt", Gbk("#CHILD 1/300 RANDOM\r\n(\r\n1/1 天魔神甲\r\n  ( \r\n1/2 金币\r\n"
                                  " )\r\n)\r\n1/100 金币\r\n")}}},
        FolderCase{"RemovalReachesIntoGroupsAndKeepsTheBrackets",
                   {{"a.txt", kGroup}},
                   Command::RemoveFromAll,
                   Fields("", "金币", "1"),
                   {{"a.txt", Gbk("#CHILD 1/300 RANDOM\r\n(\r\n1/1 天魔神甲\r\n  ( \r\n )\r\n)\r\n"
                                  "1/50 金币\r\n")}}},
        FolderCase{
            "UnclosedGroupRunsToTheEndAndStrayCloserIsOrdinary",
            {{"a.txt", ")\n1/5 Axe\n#CHILD 1/10 RANDOM\n1/5 Bow\n(\n1/7 Gold"}},
            Command::ScaleAll,
            Fields("2", "", ""),
            {{"a.txt", ")\r\n1/10 Axe\r\n#CHILD 1/20 RANDOM\r\n1/10 Bow\r\n(\r\n1/7 Gold\r\n"}}},
        FolderCase{"AByteOrderMarkIsKeptAndNoPartOfTheFirstLine",
                   {{"a.txt", kBom + ";1/2 太阳水\n1/2 太阳水\n"}},
                   Command::RemoveFromAll,
                   Fields("", "太阳水", "2"),
                   {{"a.txt", kBom + ";1/2 太阳水\r\n"}}},
        FolderCase{"AByteOrderMarkStaysWhenScaled",
                   {{"a.txt", kBom + "1/2 太阳水\n"}},
                   Command::ScaleAll,
                   Fields("3", "", ""),
                   {{"a.txt", kBom + "1/6 太阳水\r\n"}}},
        FolderCase{
            "AMarkAloneTakesTheEntryAsItsFirstLine",
            {{"a.txt", kBom}, {"b.txt", kBom + "1/5 Gold"}},
            Command::AddToAll,
            Fields("", "金创药", "10"),
            {{"a.txt", kBom + "1/10 金创药\r\n"}, {"b.txt", kBom + "1/5 Gold\r\n1/10 金创药\r\n"}}},
        FolderCase{"NoNumeratorCountColumnsAndNoFinalBreak",
                   {{"a.txt", Gbk(";怪物\n/1  金币  20000\n1/10 鹿茸")}},
                   Command::ScaleAll,
                   Fields("2", "", ""),
                   {{"a.txt", Gbk(";怪物\r\n1/2 金币  20000\r\n1/20 鹿茸\r\n")}}},
        FolderCase{"NamesInAnyCaseAndWithABlankAreVisited",
                   {{"Deer.TXT", "1/5 Axe\n"}, {"Wolf .txt", "1/5 Axe\n"}},
                   Command::ScaleAll,
                   Fields("2", "", ""),
                   {{"Deer.TXT", "1/10 Axe\r\n"}, {"Wolf .txt", "1/10 Axe\r\n"}}},
        FolderCase{
            "AUtf8FolderWithoutAMarkGetsUtf8",
            {{"a.txt", "1/5 鸡肉\n"}, {"b.txt", "1/6 鹿茸\r\n"}},
            Command::AddToAll,
            Fields("", "金创药", "10"),
            {{"a.txt", "1/5 鸡肉\n1/10 金创药\r\n"}, {"b.txt", "1/6 鹿茸\r\n1/10 金创药\r\n"}}},
        FolderCase{"AMixedFolderWritesEachFileInItsOwn",
                   {{"gbk.txt", Gbk("1/5 鸡肉\r\n")}, {"utf8.txt", kBom + "1/5 鸡肉\r\n"}},
                   Command::AddToAll,
                   Fields("", "金创药", "10"),
                   {{"gbk.txt", Gbk("1/5 鸡肉\r\n1/10 金创药\r\n")},
                    {"utf8.txt", kBom + "1/5 鸡肉\r\n1/10 金创药\r\n"}}},
        FolderCase{"AMixedFolderMatchesEachFileInItsOwn",
                   {{"gbk.txt", Gbk("1/5 鸡肉\r\n")}, {"utf8.txt", "1/5 鸡肉\r\n"}},
                   Command::ScaleItem,
                   Fields("2", "鸡肉", ""),
                   {{"gbk.txt", Gbk("1/10 鸡肉\r\n")}, {"utf8.txt", "1/10 鸡肉\r\n"}}},
        // Bytes of another code page (EUC-KR here) in a comment do not decide.
        FolderCase{"ForeignCommentsDoNotDecide",
                   {{"a.txt", ";\xC7\xD1\xB1\xB9\r\n1/5 鸡肉\r\n"}},
                   Command::AddToAll,
                   Fields("", "金创药", "10"),
                   {{"a.txt", ";\xC7\xD1\xB1\xB9\r\n1/5 鸡肉\r\n1/10 金创药\r\n"}}},
        FolderCase{"AnUndecidedFileTakesTheFoldersEncoding",
                   {{"ascii.txt", "1/5 Gold\r\n"},
                    {"a.txt", "1/5 鸡肉\r\n"},
                    {"b.txt", "1/5 鹿茸\r\n"},
                    {"c.txt", Gbk("1/5 狼皮\r\n")}},
                   Command::AddToListed,
                   Fields("", "金创药", "10", {"ascii"}),
                   {{"ascii.txt", "1/5 Gold\r\n1/10 金创药\r\n"}}},
        FolderCase{"AnUndecidedFileTakesGbkOnATie",
                   {{"ascii.txt", "1/5 Gold\r\n"},
                    {"a.txt", "1/5 鸡肉\r\n"},
                    {"c.txt", Gbk("1/5 狼皮\r\n")}},
                   Command::AddToListed,
                   Fields("", "金创药", "10", {"ascii"}),
                   {{"ascii.txt", "1/5 Gold\r\n" + Gbk("1/10 金创药\r\n")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tripling 1000000000 gives 3000000000, above the largest signed 32-bit value, so the denominator
// stops at 2147483647 and the line is noted as capped. Rates that cannot be read keep their bytes
// and do not stop the rest: the header goes from 1/10 to 1/30 and Axe from 1/5 to 1/15.
TEST(RealFolders, ScalingNamesWhatItCouldNotReadAndWhatItCapped) {
  TempFolder folder;
  folder.Write("a.txt", Gbk("1/1000000000 神勇之物\r\n1/1.5.0 X\r\n;1/abc 注释\r\n1/abc Y\r\n"
                            "#CHILD 1/10 RANDOM\r\n(\r\n1/x Z\r\n)\r\n1/5 Axe\r\n"));
  const OperationSummary summary = RunOn(folder, Command::ScaleAll, Fields("3", "", "")).summary;
  EXPECT_EQ(folder.Read("a.txt"),
            Gbk("1/2147483647 神勇之物\r\n1/1.5.0 X\r\n;1/abc 注释\r\n1/abc Y\r\n"
                "#CHILD 1/30 RANDOM\r\n(\r\n1/x Z\r\n)\r\n1/15 Axe\r\n"));
  // Comments and a group's own entries are not counted.
  ASSERT_EQ(summary.notUnderstood.count, 2u);
  EXPECT_EQ(summary.notUnderstood.first[0].file, "a.txt");
  EXPECT_EQ(summary.notUnderstood.first[0].number, 2u);
  EXPECT_EQ(summary.notUnderstood.first[0].text, "1/1.5.0 X");
  EXPECT_EQ(summary.notUnderstood.first[1].number, 4u);
  ASSERT_EQ(summary.capped.count, 1u);
  EXPECT_EQ(summary.capped.first[0].number, 1u);
  EXPECT_EQ(summary.gbkFiles, 1u);
}

TEST(RealFolders, NamedLinesAreCountedBeyondTheTenKept) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 25; ++i) bytes += "1/abc X\r\n";
  folder.Write("a.txt", bytes);
  const OperationSummary summary = RunOn(folder, Command::ScaleAll, Fields("2", "", "")).summary;
  // The count goes on to 25 while the list stops at its limit, so the size of the list must not be
  // taken for the total.
  EXPECT_EQ(summary.notUnderstood.count, 25u);
  EXPECT_EQ(summary.notUnderstood.first.size(), kNotedLinesKept);
}

TEST(RealFolders, AForcedEncodingRefusesAFileClearlyInTheOther) {
  TempFolder folder;
  folder.Write("gbk.txt", Gbk("1/5 鸡肉\r\n"));
  folder.Write("utf8.txt", "1/5 鸡肉\r\n");
  for (const auto& [choice, file, found] :
       {std::tuple{EncodingChoice::Gbk, "utf8.txt", FileEncoding::Utf8},
        std::tuple{EncodingChoice::Utf8, "gbk.txt", FileEncoding::Gbk}}) {
    const Outcome outcome = RunOn(folder, Command::AddToAll, Fields("", "Axe", "10"), choice);
    // The clash is reported by the run and not by preparing, so it is in the summary; a refusal
    // from PrepareCommand would leave this field empty.
    ASSERT_TRUE(outcome.summary.refused) << file;
    EXPECT_EQ(outcome.summary.refused->why, EncodingRefusal::FileInOtherEncoding);
    EXPECT_EQ(outcome.summary.refused->file, file);
    EXPECT_EQ(outcome.summary.refused->found, found);
  }
  // Even the file that fits the forced encoding is unchanged after both rounds: a single clash
  // leaves the whole folder as it was.
  EXPECT_EQ(folder.Read("gbk.txt"), Gbk("1/5 鸡肉\r\n"));
  EXPECT_EQ(folder.Read("utf8.txt"), "1/5 鸡肉\r\n");
  // A file of plain ASCII is no evidence against either; an ASCII name is
  // the same bytes in both.
  folder.Write("gbk.txt", "1/5 Axe\r\n");
  const Outcome added =
      RunOn(folder, Command::AddToAll, Fields("", "Axe", "10"), EncodingChoice::Utf8);
  EXPECT_FALSE(added.summary.refused);
  EXPECT_EQ(folder.Read("gbk.txt"), "1/5 Axe\r\n1/10 Axe\r\n");
  EXPECT_EQ(folder.Read("utf8.txt"), "1/5 鸡肉\r\n1/10 Axe\r\n");
  EXPECT_EQ(added.summary.utf8Files, 2u);
}

// The majority is the folder's before the edit, also when the edit removes
// the only lines that made some files UTF-8: the dry run, which changes
// nothing, must find what the real run finds.
TEST(RealFolders, ADryRunAndTheRealRunTakeTheSameMajority) {
  // Two UTF-8 files outvote one GBK file, so the undecided c.txt is taken as UTF-8 and the count
  // is three. Judged after the removal, only b.txt would still speak for an encoding. The emoji
  // has no GBK form, so b.txt is skipped.
  TempFolder folder;
  folder.Write("a1.txt", "1/5 宝石😀\r\n");
  folder.Write("a2.txt", "1/5 宝石😀\r\n");
  folder.Write("b.txt", Gbk("1/9 金币\r\n"));
  folder.Write("c.txt", "1/5 Axe\r\n");
  FileSystem& fs = SystemFileSystem();
  const auto prepared = std::get<PreparedCommand>(PrepareCommand(
      Command::RemoveFromAll, folder.path(), Fields("", "宝石😀", "5"), EncodingChoice::Auto, fs));
  RunOptions dry;
  dry.dryRun = true;
  // The preview has to come first, because the real run empties a1.txt and a2.txt and leaves it
  // nothing to find.
  const OperationSummary preview = PreviewCommand(prepared, fs, dry);
  const OperationSummary real =
      RunOn(folder, Command::RemoveFromAll, Fields("", "宝石😀", "5")).summary;
  for (const OperationSummary* summary : {&preview, &real}) {
    EXPECT_TRUE(summary->skipped.size() == 1 && summary->skipped[0].name == "b.txt");
    EXPECT_EQ(summary->entriesRemoved, 2u);
    EXPECT_EQ(summary->utf8Files, 3u);
  }
  EXPECT_EQ(folder.Read("a1.txt"), "");
}

TEST(RealFolders, ANameSomeFilesCannotHoldSkipsThoseAndNoneRefuses) {
  TempFolder folder;
  folder.Write("gbk.txt", Gbk("1/5 鸡肉\r\n"));
  folder.Write("utf8.txt", "1/5 鸡肉\r\n");
  // One file that can hold the name is enough for the command to run: utf8.txt gets the entry, and
  // gbk.txt is listed as skipped with its bytes untouched.
  const Outcome added = RunOn(folder, Command::AddToAll, Fields("", "宝石😀", "10"));
  ASSERT_FALSE(added.refusal);
  EXPECT_EQ(folder.Read("utf8.txt"), "1/5 鸡肉\r\n1/10 宝石😀\r\n");
  EXPECT_EQ(folder.Read("gbk.txt"), Gbk("1/5 鸡肉\r\n"));
  ASSERT_EQ(added.summary.skipped.size(), 1u);
  EXPECT_EQ(added.summary.skipped[0].name, "gbk.txt");
  EXPECT_EQ(added.summary.skipped[0].reason, SkipReason::NameNotHeld);

  // Now both files are GBK and neither can hold the name, so the run refuses as a whole instead of
  // skipping them one by one.
  folder.Write("utf8.txt", Gbk("1/5 狼皮\r\n"));
  const Outcome refused = RunOn(folder, Command::RemoveFromAll, Fields("", "宝石😀", "10"));
  ASSERT_TRUE(refused.summary.refused);
  EXPECT_EQ(refused.summary.refused->why, EncodingRefusal::NoFileHoldsName);
}

// Adding decides a file's encoding as every other command does, from all of
// it: a file UTF-8 in its head and GBK further down is GBK for every command.
TEST(RealFolders, AddingDecidesAFilesEncodingFromAllOfIt) {
  TempFolder folder;
  // UTF-8 by its first lines; GBK bytes far below make the whole file GBK,
  // as find and removal read it.
  std::string big = "1/5 鸡肉\r\n";
  while (big.size() < (std::size_t{1} << 20)) big += "1/100 Gold\r\n";
  // 0xB8 cannot begin a UTF-8 character, so this one line, after 1 MiB of valid UTF-8, rules that
  // encoding out for the whole file.
  folder.Write("big.txt", big + "1/7 \xB8\xAB\r\n");
  // Undecided by its head: a Chinese line only past the first 64 KiB.
  std::string late(std::size_t{70} << 10, ';');
  // The filler is a single comment line of 71680 bytes. Reading only the first 65536 would find
  // nothing but semicolons and leave the file undecided.
  folder.Write("late.txt", late + "\r\n1/5 鸡肉\r\n");
  FileSystem& fs = SystemFileSystem();
  const auto directory = DropDirectory::Open(folder.path(), fs);
  const OperationSummary summary =
      RunEdit(*directory, Targets::EveryDropFile(*directory, fs),
              AddEntry{*Rate::FromText("10"), *Item::FromTyped("金创药")}, fs, {});
  EXPECT_EQ(summary.entriesAdded, 2u);
  EXPECT_TRUE(folder.Read("big.txt").ends_with("\r\n1/10 " + Gbk("金创药") + "\r\n"));
  EXPECT_TRUE(folder.Read("late.txt").ends_with("\r\n1/10 金创药\r\n"));
  // The search decides each file's encoding again from the bytes now on disk, so an entry added in
  // the wrong encoding would not be found.
  const auto found = FindEntries(*directory, Targets::EveryDropFile(*directory, fs),
                                 Item::FromTyped("金创药"), fs);
  EXPECT_EQ(found.entries.size(), 2u) << "find sees every entry adding wrote";
}

TEST(RealFolders, AReadOnlyFileTheCommandLeavesAsItIsDoesNotStopIt) {
  TempFolder folder;
  // This file has no Bow and already ends in CRLF, so neither of the first two commands has a byte
  // to change in it.
  folder.Write("a.txt", "1/5 Axe\r\n", 0444);
  folder.Write("b.txt", "1/5 Bow\r\n");
  const OperationSummary scaled = RunOn(folder, Command::ScaleItem, Fields("2", "Bow", "")).summary;
  EXPECT_FALSE(scaled.stoppedBy);
  EXPECT_EQ(folder.Read("b.txt"), "1/10 Bow\r\n");
  // The rate is 10 because the scaling above turned 1/5 into 1/10; with 5 nothing would match and
  // b.txt would not come out empty.
  const OperationSummary removed =
      RunOn(folder, Command::RemoveFromAll, Fields("", "Bow", "10")).summary;
  EXPECT_FALSE(removed.stoppedBy);
  EXPECT_EQ(folder.Read("b.txt"), "");
  // Nothing of the read-only file is kept, so nothing read-only is left in
  // the journal for a roll back, an undo or the dropping of old commands to
  // trip over (Windows cannot replace or delete a read-only file).
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::u8path(folder.path() + ".droprate"))) {
    // The iterator throws if the folder is missing, so having no journal folder at all fails the
    // test too.
    if (!entry.is_regular_file()) continue;
    EXPECT_NE(entry.status().permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none)
        << entry.path().string();
  }
  // One it would change still stops it, before anything changed.
  folder.Write("b.txt", "1/5 Axe\r\n");
  // Both files now hold a matching entry. The command stops on a.txt, and b.txt must keep 1/5, so
  // the folder is not left half scaled.
  const OperationSummary stopped =
      RunOn(folder, Command::ScaleItem, Fields("2", "Axe", "")).summary;
  ASSERT_TRUE(stopped.stoppedBy);
  EXPECT_EQ(stopped.stoppedBy->cause, FileErrorCause::ReadOnly);
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Axe\r\n");
}

}  // namespace
}  // namespace droprate::droptable
