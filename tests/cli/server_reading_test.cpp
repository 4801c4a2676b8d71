// The command line on one small folder per shape real server folders have,
// where the servers' own reading decides what a command may touch.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "droptable/drop_directory.h"
#include "support/temp_folder.h"

namespace droprate::cli {
namespace {

using testing_support::Gbk;
using testing_support::TempFolder;

struct Result {
  int status;
  std::string out;
  std::string err;
};

// The command with the folder as its last word.
Result RunIn(const TempFolder& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "droprate-cli");
  arguments.push_back(folder.path());
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  const int status = Run(static_cast<int>(argv.size()), argv.data(), out, err, false, {});
  return {status, out.str(), err.str()};
}

// Whether the folder's journal keeps a command: a folder named by its number.
bool HasJournalEntry(const TempFolder& folder) {
  const std::filesystem::path journal = folder.PathOf(droptable::kJournalFolderName);
  if (!std::filesystem::exists(journal)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(journal)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

TEST(ServerReading, ADenominatorBelowOneIsLeftAndNamed) {
  TempFolder folder;
  const std::string armour = Gbk("1/00 灵魂战衣(男)\r\n1/0.6 Axe\r\n1/100 Axe\r\n1/-100 Axe\r\n");
  folder.Write("a.txt", armour);
  const Result result = RunIn(folder, {"scale", "--factor", "2"});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(folder.Read("a.txt"),
            Gbk("1/00 灵魂战衣(男)\r\n1/0.6 Axe\r\n1/200 Axe\r\n1/-200 Axe\r\n"));
  EXPECT_EQ(result.out, "修改完成\n处理文件 1 个，改写 1 个，修改爆率 2 条\n");
  EXPECT_EQ(result.err,
            "分母小于1、服务器不会爆出的爆率 2 行：\n"
            "  「a.txt」第 1 行：1/00 灵魂战衣(男)\n"
            "  「a.txt」第 2 行：1/0.6 Axe\n");
}

TEST(ServerReading, CommentsAreNeverChanged) {
  TempFolder folder;
  const std::string text = "; Last Updates 22/07 by admin\r\n  ;1/100 Axe\r\n1/100 Axe\r\n";
  folder.Write("a.txt", text);
  EXPECT_EQ(RunIn(folder, {"scale", "--factor", "2"}).status, kDone);
  EXPECT_EQ(folder.Read("a.txt"), "; Last Updates 22/07 by admin\r\n  ;1/100 Axe\r\n1/200 Axe\r\n");
  // find still lists a commented entry, marked.
  const Result found = RunIn(folder, {"find", "--item", "axe"});
  EXPECT_NE(found.out.find("已注释\t  ;1/100 Axe\ta.txt:2"), std::string::npos) << found.out;
}

TEST(ServerReading, ItemNamesMatchInEitherLetterCase) {
  TempFolder folder;
  folder.Write("a.txt", "1/4 SunPotion\r\n1/4 Sunpotion\r\n1/4 SUNPOTION\r\n1/4 SunPotions\r\n" +
                            Gbk("1/4 癆\r\n1/4 癮\r\n"));
  Result found = RunIn(folder, {"find", "--item", "sunpotion"});
  EXPECT_NE(found.out.find("怪物 1 个"), std::string::npos) << found.out;
  EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 5) << found.out;
  // GBK characters whose second byte is a letter's code match only themselves.
  found = RunIn(folder, {"find", "--item", "癮"});
  EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 3) << found.out;

  EXPECT_EQ(RunIn(folder, {"remove", "--rate", "4", "--item", "SunPotion"}).status, kDone);
  EXPECT_EQ(folder.Read("a.txt"), "1/4 SunPotions\r\n" + Gbk("1/4 癆\r\n1/4 癮\r\n"));
  EXPECT_EQ(RunIn(folder, {"scale", "--factor", "2", "--item", "癆"}).status, kDone);
  EXPECT_EQ(folder.Read("a.txt"), "1/4 SunPotions\r\n" + Gbk("1/8 癆\r\n1/4 癮\r\n"));
  // Adding writes the item as typed.
  EXPECT_EQ(RunIn(folder, {"add", "--rate", "9", "--item", "sunPOTION"}).status, kDone);
  EXPECT_TRUE(folder.Read("a.txt").ends_with("1/9 sunPOTION\r\n"));
}

TEST(ServerReading, AFolderThatShowsNoEncodingIsAskedForOne) {
  TempFolder folder;
  // An English server: nothing but ASCII outside its comments.
  folder.Write("Hen.txt", "1/4 SunPotion\r\n;\xB8\xAB\r\n");
  folder.Write("Deer.txt", "1/9 Bow\r\n");
  Result result = RunIn(folder, {"add", "--rate", "10", "--item", "金创药"});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_NE(result.err.find("--encoding gbk"), std::string::npos) << result.err;
  EXPECT_EQ(folder.Read("Deer.txt"), "1/9 Bow\r\n");
  EXPECT_FALSE(HasJournalEntry(folder));
  // A name in ASCII needs no encoding.
  EXPECT_EQ(RunIn(folder, {"add", "--rate", "10", "--item", "Gold"}).status, kDone);
  result = RunIn(folder, {"--encoding", "utf-8", "add", "--rate", "10", "--item", "金创药"});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(folder.Read("Deer.txt"), "1/9 Bow\r\n1/10 Gold\r\n1/10 金创药\r\n");
  result = RunIn(folder, {"history"});
  EXPECT_NE(result.out.find("编码 UTF-8"), std::string::npos) << result.out;
  // A folder with no drop files is not refused: there is nothing to add to,
  // which is all it says, and no journal is made for it.
  TempFolder empty;
  result = RunIn(empty, {"add", "--rate", "10", "--item", "金创药"});
  EXPECT_EQ(result.status, kDone);
  EXPECT_EQ(result.out, "没有找到爆率文件\n");
  EXPECT_EQ(empty.Names(), std::vector<std::string>{});
}

TEST(ServerReading, AddingPassesOverAFileThatEndsInsideAGroup) {
  TempFolder folder;
  folder.Write("open.txt", "1/5 Axe\r\n#CHILD 1/3 RANDOM\r\n(\r\n1/2 Bow\r\n");
  folder.Write("header.txt", "1/5 Axe\n#CHILD 1/3 RANDOM\n\n");
  folder.Write("closed.txt", "#CHILD 1/3 RANDOM\r\n(\r\n1/2 Bow\r\n)\r\n");
  // The inner group closed, the outer one still open; and one far longer
  // than the part of its end read first.
  const std::string nested = "#CHILD 1/10 RANDOM\r\n(\r\n" + std::string(8000, ';') +
                             "\r\n#CHILD 1/5 RANDOM\r\n(\r\n1/3 Bow\r\n)\r\n";
  folder.Write("nested.txt", nested);
  const Result result = RunIn(folder, {"add", "--rate", "10", "--item", "Gold"});
  EXPECT_EQ(result.status, kSkipped);
  EXPECT_EQ(result.err,
            "跳过 3 项：\n"
            "  「header.txt」：文件末尾的 #CHILD 组没有闭合，新爆率会成为组里的一项\n"
            "  「nested.txt」：文件末尾的 #CHILD 组没有闭合，新爆率会成为组里的一项\n"
            "  「open.txt」：文件末尾的 #CHILD 组没有闭合，新爆率会成为组里的一项\n");
  EXPECT_EQ(folder.Read("nested.txt"), nested);
  EXPECT_EQ(folder.Read("open.txt"), "1/5 Axe\r\n#CHILD 1/3 RANDOM\r\n(\r\n1/2 Bow\r\n");
  EXPECT_EQ(folder.Read("header.txt"), "1/5 Axe\n#CHILD 1/3 RANDOM\n\n");
  EXPECT_EQ(folder.Read("closed.txt"), "#CHILD 1/3 RANDOM\r\n(\r\n1/2 Bow\r\n)\r\n1/10 Gold\r\n");
}

TEST(ServerReading, NothingFoundChangesNothingAndSaysSo) {
  TempFolder folder;
  folder.Write("with.txt", "1/4 SunPotion\n1/9 Bow\n");
  folder.Write("without.txt", "1/9 Bow\n");
  Result result = RunIn(folder, {"remove", "--rate", "500", "--item", "活动礼卷"});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err, "没有找到物品「活动礼卷」1/500 的爆率，没有改动任何文件\n");
  result = RunIn(folder, {"scale", "--factor", "2", "--item", "活动礼卷"});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err, "没有找到物品「活动礼卷」的爆率，没有改动任何文件\n");
  EXPECT_FALSE(HasJournalEntry(folder));
  // Only a file with a changed line is written; its line breaks become CR LF.
  result = RunIn(folder, {"scale", "--factor", "2", "--item", "SunPotion"});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(result.out, "修改完成\n处理文件 2 个，改写 1 个，修改爆率 1 条\n");
  EXPECT_EQ(folder.Read("with.txt"), "1/8 SunPotion\r\n1/9 Bow\r\n");
  EXPECT_EQ(folder.Read("without.txt"), "1/9 Bow\n");
  // A listed monster in whose file nothing was found is named.
  result = RunIn(folder, {"remove", "--rate", "9", "--item", "Bow", "--monster", "with",
                          "--monster", "without", "--monster", "with"});
  EXPECT_EQ(result.status, kSkipped) << result.err;
  EXPECT_EQ(result.err, "跳过 1 项：\n  「with」：在列表中重复，只改了一次\n");
  EXPECT_EQ(folder.Read("without.txt"), "");
}

TEST(ServerReading, FindKeepsItsColumnsAndCountsSubfolderCopies) {
  TempFolder folder;
  folder.Write("a.txt", "1/5\tAxe\t3\r\n");
  folder.MakeFolder("copies");
  folder.MakeFolder("copies/older");
  folder.Write("copies/a.txt", "1/5 Axe\r\n");
  folder.Write("copies/older/a.txt", "1/5 Axe\r\n");
  folder.Write("copies/notes.md", "1/5 Axe\r\n");
  Result result = RunIn(folder, {"find", "--item", "Axe"});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_NE(result.out.find("\na\t1/5\t\t1/5 Axe 3\ta.txt:1\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "子文件夹里另有 2 个 .txt 文件，没有修改\n");
  result = RunIn(folder, {"scale", "--factor", "2"});
  EXPECT_EQ(result.out,
            "修改完成\n处理文件 1 个，改写 1 个，修改爆率 1 条\n子文件夹里另有 2 个 .txt "
            "文件，没有修改\n");
  EXPECT_EQ(folder.Read("copies/a.txt"), "1/5 Axe\r\n");
  // Adding and listed monsters work on the folder's own files only, and say nothing of them.
  result = RunIn(folder, {"add", "--rate", "3", "--item", "Bow"});
  EXPECT_EQ(result.out.find("子文件夹"), std::string::npos) << result.out;
}

// A name holds no tab on Windows; elsewhere it is as much a cell as a line.
TEST(ServerReading, FindKeepsItsColumnsWhateverTheNames) {
  SKIP_ON_WINDOWS("a tab in a file name");
  TempFolder folder;
  folder.Write("a\tb.txt", "1/5 Axe\r\n");
  const Result result = RunIn(folder, {"find", "--item", "Axe"});
  EXPECT_NE(result.out.find("\na b\t1/5\t\t1/5 Axe\ta b.txt:1\n"), std::string::npos) << result.out;
}

// A drop file no command can write without garbling it (UTF-16, UTF-32, NUL
// bytes), or too large for any drop table, is named and left as it is.
TEST(ServerReading, FilesThatAreNoTextOrTooLargeAreNamedAndLeft) {
  TempFolder folder;
  const std::string utf16(
      "\xFF\xFE"
      "1\0/\0"
      "5\0 \0A\0x\0e\0\r\0\n\0",
      18);
  const std::string utf16Plain(
      "1\0/\0"
      "5\0 \0A\0x\0e\0\r\0\n\0",
      16);
  const std::string nul("1/5 Axe\r\n1/6 A\0xe\r\n", 19);
  folder.Write("utf16.txt", utf16);
  folder.Write("plain16.txt", utf16Plain);
  folder.Write("zero.txt", nul);  // "nul.txt" is a device on Windows
  // A NUL byte far from the end of a file whose end shows nothing open.
  const std::string early = std::string("1/5 A\0xe\r\n", 10) + std::string(8000, ';') + "\r\n";
  folder.Write("early.txt", early);
  folder.Write("ok.txt", "1/5 Axe\r\n");
  folder.Write("huge.txt", "1/5 Axe\r\n");
  std::filesystem::resize_file(folder.PathOf("huge.txt"), std::uintmax_t{300} << 20);
  const std::vector<std::vector<std::string>> commands{{"find", "--item", "Axe"},
                                                       {"scale", "--factor", "2"},
                                                       {"remove", "--rate", "10", "--item", "axe"},
                                                       {"add", "--rate", "7", "--item", "Bow"}};
  for (const auto& command : commands) {
    const Result result = RunIn(folder, command);
    EXPECT_EQ(result.status, command[0] == "find" ? kDone : kSkipped) << command[0] << result.err;
    for (const char* name : {"「utf16.txt」", "「plain16.txt」", "「zero.txt」", "「early.txt」"})
      EXPECT_NE(result.err.find(std::string(name) + "：不是文本文件"), std::string::npos)
          << command[0] << result.err;
    EXPECT_NE(result.err.find("「huge.txt」：文件大于 256 MiB"), std::string::npos)
        << command[0] << result.err;
  }
  EXPECT_EQ(folder.Read("utf16.txt"), utf16);
  EXPECT_EQ(folder.Read("plain16.txt"), utf16Plain);
  EXPECT_EQ(folder.Read("zero.txt"), nul);
  EXPECT_EQ(folder.Read("early.txt"), early);
  EXPECT_EQ(std::filesystem::file_size(folder.PathOf("huge.txt")), std::uintmax_t{300} << 20);
  EXPECT_EQ(folder.Read("ok.txt"), "1/7 Bow\r\n");
}

// What a file or a journal holds never drives the terminal: control
// characters are shown as \xNN in find, the reports and the history.
TEST(ServerReading, ControlCharactersAreShownEscaped) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\x1B[2J\r\n1/abc \x1B]0;x\x07\r\n");
  Result result = RunIn(folder, {"find", "--item", "Axe\x1B[2J"});
  EXPECT_EQ(result.out.find('\x1B'), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("1/5 Axe\\x1B[2J"), std::string::npos) << result.out;
  result = RunIn(folder, {"scale", "--factor", "2"});
  EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("1/abc \\x1B]0;x\\x07"), std::string::npos) << result.err;
  result = RunIn(folder, {"add", "--rate", "3", "--item", "Bow\x1B[31m"});
  result = RunIn(folder, {"history"});
  EXPECT_EQ(result.out.find('\x1B'), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("「Bow\\x1B[31m」"), std::string::npos) << result.out;
}

// find, scaling and removal read each file in one encoding, by one rule: a
// file of plain ASCII in a UTF-8 folder is read as UTF-8 by all of them.
TEST(ServerReading, FindSeesWhatTheCommandsSee) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 金创药\r\n");
  folder.Write("b.txt", "1/5 Axe\r\n;1/9 金创药\r\n");
  Result result = RunIn(folder, {"find", "--item", "金创药"});
  EXPECT_NE(result.out.find("已注释\t;1/9 金创药\tb.txt:2"), std::string::npos) << result.out;
  EXPECT_EQ(RunIn(folder, {"scale", "--factor", "2", "--item", "金创药"}).status, kDone);
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Axe\r\n;1/9 金创药\r\n");
  EXPECT_EQ(folder.Read("a.txt"), "1/10 金创药\r\n");
}

}  // namespace
}  // namespace droprate::cli
