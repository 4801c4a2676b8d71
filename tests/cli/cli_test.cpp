/*
 * Runs the command line program inside the test process and checks its exit status, its standard
 * output, its error output and the bytes left in the drop files. RunCli turns a list of arguments
 * into an argv call of Run and hands back what came out. The fixtures write a fresh temporary drop
 * folder for each test, so a test may damage files, links or the journal freely. Tests that need a
 * journal first run a real command to make one, then alter it on disk and run the next command
 * against it. Refusal and argument mistakes are tables of cases run through one parameterized test
 * each.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/columns.h"
#include "support/file_error_text.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::cli {
namespace {

using testing_support::PrintTo;

using testing_support::Gbk;
using testing_support::LocalName;
using testing_support::TempFolder;

// What one run left behind: the exit status (kDone, kSkipped, kRefused or kFileError in these
// tests) and the two streams kept apart, so that a test can require one of them to be empty.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Progress is off by default, so that error output holds just the messages and can be compared
// whole. The arguments are taken by value because the program's name is put in front of them.
Result RunCli(std::vector<std::string> arguments, bool showProgress = false,
              const StartDetached& startDetached = {}) {
  // Run reads argv as main gets it, with the program's name at index 0, so a test lists just what
  // follows the name. This insert must come before the pointers are taken, since it moves the
  // strings.
  arguments.insert(arguments.begin(), "droprate-cli");
  std::vector<const char*> argv;
  // The pointers lead into the strings of arguments, which must stay unchanged until Run returns.
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  const int status =
      Run(static_cast<int>(argv.size()), argv.data(), out, err, showProgress, startDetached);
  return {status, out.str(), err.str()};
}

class CliTest : public testing::Test {
 protected:
  // Three live entries in two files, plus one commented out with ";". The files differ on purpose:
  // one is GBK with CRLF line ends and a Chinese name, the other plain ASCII with a bare LF, so
  // that rewriting shows in the line ends too. Many expected counts below rest on these exact
  // lines.
  void SetUp() override {
    folder.Write(LocalName("鸡.txt"), Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));
    folder.Write("wolf.txt", "1/100 Axe\n");
  }
  TempFolder folder;
};

// The factor multiplies the denominator: 1/100 becomes 1/200 and 1/5 becomes 1/10. The count is 3,
// two in the first file and one in wolf.txt, as the commented line is left as it is.
TEST_F(CliTest, ScaleDoublesEveryEntry) {
  const Result result = RunCli({"scale", "--factor", "2", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(result.out, "修改完成\n处理文件 2 个，改写 2 个，修改爆率 3 条\n");
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/200 斧头\r\n;1/100 斧头\r\n1/10 鸡肉\r\n"));
  // The LF this file was written with has become CRLF, which is how a rewritten file ends its
  // lines.
  EXPECT_EQ(folder.Read("wolf.txt"), "1/200 Axe\r\n");
}

// The names are typed in UTF-8 while the file holds GBK, so a match proves the conversion. The
// second command depends on the first: the entry to remove is at 1/300 only because the scaling by
// 3 made it so.
TEST_F(CliTest, TypedItemNamesAreConvertedToTheFilesCodePage) {
  EXPECT_EQ(RunCli({"scale", "--factor", "3", "--item", "斧头", folder.path()}).status, kDone);
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/300 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));

  const Result removed = RunCli({"remove", "--rate", "300", "--item", "斧头", folder.path()});
  // Both files are read but only one holds the entry, hence 2 processed and 1 rewritten.
  EXPECT_EQ(removed.out, "删除完成\n处理文件 2 个，改写 1 个，删除爆率 1 条\n");
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk(";1/100 斧头\r\n1/5 鸡肉\r\n"));
}

// One listed monster has a file and the other has none. The command still does its work for the
// first, reports completion on standard output, names the second on the error output and ends with
// kSkipped instead of kDone.
TEST_F(CliTest, ListedMonstersAreFoundUnderTheirGbkNames) {
  const Result result = RunCli({"add", "--rate", "50", "--item", "金币", "--monster", "鸡",
                                "--monster", "鹿", folder.path()});
  EXPECT_EQ(result.status, kSkipped);
  // Listing monsters narrows the work, so wolf.txt is not among the processed files.
  EXPECT_EQ(result.out, "修改完成\n处理文件 1 个，新增爆率 1 条\n");
  EXPECT_EQ(result.err, "跳过 1 项：\n  「鹿」：没有这个怪物的爆率文件\n");
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")),
            Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n1/50 金币\r\n"));
}

// Here both the file's name and its text are UTF-8, so neither LocalName nor Gbk is used.
TEST_F(CliTest, Utf8DropFiles) {
  TempFolder utf8;
  utf8.Write("鸡.txt", "1/100 斧头\n");
  EXPECT_EQ(
      RunCli({"--encoding", "UTF-8", "remove", "--rate", "100", "--item", "斧头", utf8.path()})
          .status,
      kDone);
  // Removing the only entry leaves an empty file in place; the file itself is not deleted.
  EXPECT_EQ(utf8.Read("鸡.txt"), "");
}

// The diff is text for a terminal: the GBK content is shown in UTF-8 and the CRLF ends as plain
// line breaks. Only the file that would change gets a hunk, while the summary still counts both as
// processed.
TEST_F(CliTest, DryRunPrintsADiffAndWritesNothing) {
  const Result result =
      RunCli({"--dry-run", "scale", "--factor", "2", "--item", "斧头", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(result.out, "--- " + folder.PathOf("鸡.txt") + "\n+++ " + folder.PathOf("鸡.txt") +
                            "\n@@ -1,3 +1,3 @@\n-1/100 斧头\n+1/200 斧头\n ;1/100 斧头\n 1/5 鸡肉\n"
                            "演练，没有改动任何文件 / dry run, nothing was changed\n"
                            "处理文件 2 个，改写 1 个，修改爆率 1 条\n");
  // Compared byte for byte with what SetUp wrote, as a dry run may not even normalize line ends.
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));
  // This file keeps its bare LF, which a real rewrite would have turned into CRLF.
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
}

// A folder as real servers have them: GBK and UTF-8 side by side, a
// byte-order mark, a line no rule reads, a denominator above what servers read.
class CliRealFolderTest : public testing::Test {
 protected:
  // gbk.txt carries a stray 0xFF byte that the commands must carry through unchanged. utf8.txt has
  // a byte-order mark, a tab between rate and name, a rate that is no number, and a denominator
  // that still fits until it is scaled.
  void SetUp() override {
    folder.Write("gbk.txt", Gbk("1/100 斧头\r\n1/5 鸡肉 ") + "\xFF\r\n");
    // The escapes stand in literals of their own because a hex escape takes in every hex digit
    // after it: "\xBF" followed directly by "1/100" would be read as one longer escape.
    folder.Write("utf8.txt",
                 "\xEF\xBB\xBF"
                 "1/100\t斧头\r\n1/abc X\r\n1/1000000000 神勇之物\r\n");
  }
  TempFolder folder;
};

// Four entries count as changed, two in each file. 1000000000 times 3 is 3000000000, above
// 2147483647, so that entry is written at the cap and still counted. Lines passed over or capped
// are named on the error output with file and line number, yet the status stays kDone.
TEST_F(CliRealFolderTest, ScalingSaysTheEncodingsAndNamesWhatItPassedOverOrCapped) {
  const Result result = RunCli({"scale", "--factor", "3", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(result.out, "修改完成\n处理文件 2 个，改写 2 个，修改爆率 4 条\n编码：GBK、UTF-8\n");
  EXPECT_EQ(result.err,
            "没有读懂、保持原样的爆率行 1 行：\n  「utf8.txt」第 2 行：1/abc X\n"
            "超过服务器能读的最大分母、已写为 1/2147483647 的爆率 1 行：\n"
            "  「utf8.txt」第 3 行：1/1000000000 神勇之物\n");
  // The mark is kept and the unreadable line is untouched, but the tab of the scaled line has
  // become a single space, since a changed entry is written anew.
  EXPECT_EQ(folder.Read("utf8.txt"),
            "\xEF\xBB\xBF"
            "1/300 斧头\r\n1/abc X\r\n1/2147483647 神勇之物\r\n");
}

// Each file is decoded by its own encoding before it is shown, so Chinese reads correctly in both
// hunks.
TEST_F(CliRealFolderTest, ADryRunShowsEachFileInItsOwnEncoding) {
  const Result result =
      RunCli({"--dry-run", "add", "--rate", "10", "--item", "金创药", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  // The byte that does not decode appears as the four characters \xFF, so the diff stays printable
  // text.
  EXPECT_NE(result.out.find(" 1/5 鸡肉 \\xFF\n+1/10 金创药\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" 1/1000000000 神勇之物\n+1/10 金创药\n"), std::string::npos)
      << result.out;
}

// Adding appends a line and leaves the others as they are: the 0xFF byte, the byte-order mark and
// the tab all survive, unlike the tab in a scaled line. The same typed name ends up as GBK bytes
// in one file and UTF-8 bytes in the other.
TEST_F(CliRealFolderTest, AnAddedEntryIsWrittenInEachFilesEncoding) {
  EXPECT_EQ(RunCli({"add", "--rate", "10", "--item", "金创药", folder.path()}).status, kDone);
  EXPECT_EQ(folder.Read("gbk.txt"),
            Gbk("1/100 斧头\r\n1/5 鸡肉 ") + "\xFF\r\n" + Gbk("1/10 金创药\r\n"));
  EXPECT_EQ(folder.Read("utf8.txt"),
            "\xEF\xBB\xBF"
            "1/100\t斧头\r\n1/abc X\r\n1/1000000000 神勇之物\r\n1/10 金创药\r\n");
}

// Two outcomes of an encoding that does not fit. With the encoding detected for each file, only
// the file that cannot hold the emoji is skipped and the command goes on; with one forced for the
// folder, a file in another encoding refuses the whole command.
TEST_F(CliRealFolderTest, ANameAFileCannotHoldIsASkipAndAForcedEncodingARefusal) {
  const Result skipped = RunCli({"add", "--rate", "10", "--item", "宝石😀", folder.path()});
  EXPECT_EQ(skipped.status, kSkipped);
  EXPECT_EQ(skipped.err, "跳过 1 项：\n  「gbk.txt」：文件是GBK编码，无法写入这个物品名\n");

  // Taken after the first command, so that the comparison at the end speaks of the refused one
  // alone.
  const std::string before = folder.Read("gbk.txt");
  const Result refused =
      RunCli({"--encoding", "utf-8", "remove", "--rate", "100", "--item", "斧头", folder.path()});
  EXPECT_EQ(refused.status, kRefused);
  EXPECT_EQ(refused.err, "文件「gbk.txt」是GBK编码，不是指定的UTF-8编码，命令没有执行。\n");
  EXPECT_EQ(folder.Read("gbk.txt"), before);
}

// One command line that must be refused before any work. The name becomes part of the test's name,
// so it may hold only letters and digits.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;  // the drop folder is added at the end
  std::string error;
};

class CliRefusalTest : public CliTest, public testing::WithParamInterface<RefusalCase> {};

// The error is compared whole, so exactly one notice may be printed, and nothing may reach
// standard output.
TEST_P(CliRefusalTest, RefusesWithTheNoticeAndTouchesNothing) {
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back(folder.path());
  const Result result = RunCli(arguments);
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err, GetParam().error + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
}

// The checks tell a missing value from a bad one: a lone space counts as an item that was not
// filled in, while "2x" and a rate of 0 are filled in but not valid. The emoji is refused outright
// here, where no file of the folder is UTF-8, unlike in the mixed folder above where it is a skip.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefusalTest,
    testing::Values(
        RefusalCase{"NoFactor", {"scale"}, "倍率没有填写！"},
        RefusalCase{"BadFactor", {"scale", "--factor", "2x"}, "倍率必须是大于0的数字！"},
        RefusalCase{"BlankItem", {"scale", "--factor", "2", "--item", " "}, "物品的名称没有填写！"},
        RefusalCase{"NoRate", {"add", "--item", "Axe"}, "爆率没有填写！"},
        RefusalCase{"ZeroRate", {"remove", "--rate", "0", "--item", "Axe"}, "爆率必须是正整数！"},
        RefusalCase{"NotGbk", {"add", "--rate", "5", "--item", "😀"}, "包含GBK无法表示的字符！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, AMissingFolderIsRefused) {
  // The path ends in its separator, so appending a word names something inside the folder that
  // does not exist.
  const Result result = RunCli({"scale", "--factor", "2", folder.path() + "missing"});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err, "爆率目录不存在！\n找不到的文件夹：" + folder.path() + "missing\n");
}

// Mistakes in the command line share kRefused with the refusals of the commands, so a script can
// take that status as nothing having been done.
TEST_F(CliTest, UsageErrorsAreRefusals) {
  EXPECT_EQ(RunCli({}).status, kRefused);
  EXPECT_EQ(RunCli({"shuffle"}).status, kRefused);
  EXPECT_EQ(RunCli({"--encoding", "latin1", "scale", "--factor", "2", folder.path()}).status,
            kRefused);
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
}

// One mistake in the arguments themselves. The folder's path is known only once the fixture
// exists, long after the table is built, which is why the cases hold a placeholder.
struct ArgumentMistakeCase {
  const char* name;
  std::vector<std::string> arguments;  // "{dir}" stands for the drop folder
  std::string chinese;                 // the first line's Chinese half
};

class CliArgumentMistakeTest : public CliTest,
                               public testing::WithParamInterface<ArgumentMistakeCase> {};

// Said first in Chinese, the English after it, then where the help is.
TEST_P(CliArgumentMistakeTest, IsSaidInChineseThenInEnglish) {
  std::vector<std::string> arguments = GetParam().arguments;
  // An argument is replaced only when it is the placeholder as a whole, while in the expected text
  // it may stand in the middle of a sentence.
  for (std::string& argument : arguments)
    if (argument == "{dir}") argument = folder.path();
  std::string chinese = GetParam().chinese;
  // The 5 is the length of "{dir}".
  if (const auto at = chinese.find("{dir}"); at != std::string::npos)
    chinese.replace(at, 5, folder.path());
  const Result result = RunCli(arguments);
  EXPECT_EQ(result.status, kRefused);
  const std::size_t end = result.err.find('\n');
  const std::string first = result.err.substr(0, end);
  // The 3 is the length of " / " between the two languages. The Chinese half must match exactly;
  // of the English half only its presence is checked, so its wording can change freely.
  ASSERT_EQ(first.substr(0, chinese.size() + 3), chinese + " / ") << result.err;
  EXPECT_GT(first.size(), chinese.size() + 3) << "no English half";
  // Whatever follows the first line must be the help hint and nothing more.
  EXPECT_EQ(result.err.substr(end + 1),
            "用 --help 查看用法 / Run with --help for more information.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
}

// The cases that lack a value end right after the option: a folder placed there would be taken as
// the value, and the mistake would be another one. An empty value after "=" counts as missing too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliArgumentMistakeTest,
    testing::Values(
        ArgumentMistakeCase{
            "Nothing",
            {},
            "没有指定命令，可用的命令：scale、add、remove、undo、history、recover、find"},
        ArgumentMistakeCase{"OnlyAFolder",
                            {"{dir}"},
                            "没有这个命令：{dir}；可用的命令：scale、add、remove、undo、history、"
                            "recover、find"},
        ArgumentMistakeCase{"UnknownCommand",
                            {"shuffle", "{dir}"},
                            "没有这个命令：shuffle；可用的命令：scale、add、remove、undo、history、"
                            "recover、find"},
        ArgumentMistakeCase{"UnknownOptionBeforeTheCommand", {"--fast"}, "没有这个选项：--fast"},
        ArgumentMistakeCase{
            "UnknownOption", {"scale", "--factor", "2", "--fast", "{dir}"}, "没有这个选项：--fast"},
        ArgumentMistakeCase{"UnknownShortOption", {"undo", "-x", "{dir}"}, "没有这个选项：-x"},
        // Its value and the folder are left over too: the option is the mistake.
        ArgumentMistakeCase{"AnOptionOfAnotherCommand",
                            {"scale", "--monster", "Boss", "--factor", "2", "{dir}"},
                            "没有这个选项：--monster"},
        ArgumentMistakeCase{"AWordAfterTheFolder",
                            {"history", "{dir}", "more"},
                            "多余的参数：more（爆率目录只能有一个）"},
        ArgumentMistakeCase{"NoFactorValue", {"scale", "--factor"}, "选项 --factor 后面缺少它的值"},
        ArgumentMistakeCase{
            "NoEmptyValueEither", {"scale", "--factor="}, "选项 --factor 后面缺少它的值"},
        ArgumentMistakeCase{
            "NoLastMonster",
            {"add", "--rate", "5", "--item", "Axe", "--monster", "wolf", "--monster"},
            "选项 --monster 后面缺少它的值"},
        ArgumentMistakeCase{"NoEncoding", {"--encoding"}, "选项 --encoding 后面缺少它的值"},
        ArgumentMistakeCase{"FactorTwice",
                            {"scale", "--factor", "2", "--factor", "3", "{dir}"},
                            "选项 --factor 只能给一次"},
        ArgumentMistakeCase{"UnknownEncoding",
                            {"--encoding", "latin1", "scale", "--factor", "2", "{dir}"},
                            "选项 --encoding 的值不在可选的范围内"},
        ArgumentMistakeCase{"AFlagWithAValue",
                            {"--dry-run=maybe", "scale", "--factor", "2", "{dir}"},
                            "选项 --dry-run 的值不在可选的范围内"}),
    [](const auto& info) { return std::string(info.param.name); });

// The error comes with its reason, what to do, and the word that no file
// was changed.
TEST_F(CliTest, AFileErrorStopsTheCommandBeforeAnyFileChanges) {
  // Mode 0444 makes the file read-only, so the command meets a file it may not replace although
  // another one in the folder could be written.
  folder.Write(LocalName("鸡.txt"), "1/100 Axe\n", 0444);
  const Result result = RunCli({"scale", "--factor", "2", folder.path()});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_EQ(result.err, "无法创建文件「" + folder.PathOf("鸡.txt") + "」\n" +
                            "Cannot create file \"" + folder.PathOf("鸡.txt") + "\". " +
                            testing_support::Denied() +
                            "\n"
                            "这个文件是只读的：请取消它的只读属性（或给它写权限），然后再试。\n"
                            "命令已停止，没有改动任何文件 / stopped, no file was changed\n");
  // This file could have been written, so its unchanged text shows that the command stopped before
  // changing either.
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
  EXPECT_EQ(result.out, "");
}

// A dry run must find the same obstacle as the real run, or its diff would promise changes that
// cannot be made.
TEST_F(CliTest, ADryRunStopsWhereTheRealRunWould) {
  folder.Write("wolf.txt", "1/100 Axe\n", 0444);
  const Result result = RunCli({"--dry-run", "scale", "--factor", "2", folder.path()});
  EXPECT_EQ(result.status, kFileError);
  // The inner find gives the first line break and the outer one the second, so just the first two
  // lines are compared: the error in Chinese and in English.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n', result.err.find('\n') + 1)),
            "无法创建文件「" + folder.PathOf("wolf.txt") + "」\nCannot create file \"" +
                folder.PathOf("wolf.txt") + "\". " + testing_support::Denied());
  EXPECT_EQ(result.out.find("wolf.txt"), std::string::npos) << "no hunk for the file it stops at";
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));
}

// Progress is drawn by returning to the start of the line with "\r" and writing over it. The test
// cuts the output into the lines drawn since the last one of the checking phase and the blanking
// that ends the command, then requires the blanking to be as wide as the widest of those lines.
TEST_F(CliTest, ProgressGoesToTheTerminalAndIsClearedAfterwards) {
  const Result result = RunCli({"scale", "--factor", "2", folder.path()}, /*showProgress=*/true);
  EXPECT_NE(result.err.find("\r检查文件 / checking the files: 0%"), std::string::npos)
      << "from the first phase on";
  EXPECT_NE(result.err.find("(2/2)"), std::string::npos);
  EXPECT_EQ(result.err.find('\033'), std::string::npos) << "a console may show no sequences";
  // The last line shown is cleared, as wide as the widest of the command's.
  const std::size_t start = result.err.rfind("\r检查文件");
  // The output ends in "\r", blanks, "\r". Searching back from the second last character skips the
  // final "\r" and finds the one before the blanks, where the drawn lines end.
  const std::string lines =
      result.err.substr(start, result.err.rfind("\r", result.err.size() - 2) - start);
  // Width is counted in terminal columns and not in bytes, because a Chinese character takes three
  // bytes in UTF-8 but two columns, and the blanks must cover columns.
  std::size_t widest = 0;
  std::istringstream shown(lines);
  for (std::string line; std::getline(shown, line, '\r');) widest = std::max(widest, Columns(line));
  EXPECT_EQ(result.err.substr(start + lines.size()), "\r" + std::string(widest, ' ') + "\r");
}

// Opening the journal, and an undo, say what they do too.
TEST_F(CliTest, AnUndoShowsItsProgress) {
  ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}).status, kDone);
  const Result result = RunCli({"undo", folder.path()}, /*showProgress=*/true);
  EXPECT_EQ(result.status, kDone) << result.err;
  for (const char* doing : {"\r读取修改记录 / reading the journal: ",
                            "\r检查要恢复的文件 / checking the files to restore: "})
    EXPECT_NE(result.err.find(doing), std::string::npos) << doing << "\n" << result.err;
  // The label of putting files back after a failure must not show up in an undo that went well.
  EXPECT_EQ(result.err.find("撤回"), std::string::npos) << "nothing was put back";
  EXPECT_EQ(result.err.back(), '\r') << "cleared before the result";
}

// The damage is made by overwriting the record that marks a command as committed in every entry.
// Reading, undoing, recovering, changing and previewing must all stop at it with kFileError.
TEST_F(CliTest, ADamagedJournalStopsEveryCommandAndSaysWhatToDo) {
  ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}).status, kDone);
  // Entries are the folders inside .droprate; other things there, such as the lock, are passed
  // over.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(folder.path() + ".droprate")))
    if (entry.is_directory())
      folder.Write(".droprate/" + entry.path().filename().string() + "/committed", "x\n");
  // Read after the first scaling, so it is the state that the failing commands must keep.
  const std::string wolf = folder.Read("wolf.txt");
  // The first command is written with its full type because the element type of the list is
  // deduced from it; the bare braces after it could not give one.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"history"},
                                                  {"undo"},
                                                  {"recover"},
                                                  {"scale", "--factor", "2"},
                                                  {"--dry-run", "scale", "--factor", "2"}}) {
    std::vector<std::string> arguments = command;
    arguments.push_back(folder.path());
    const Result result = RunCli(arguments);
    EXPECT_EQ(result.status, kFileError) << command[0];
    EXPECT_NE(result.err.find("\n日志已损坏：爆率目录里的 .droprate 文件夹有读不懂的记录"),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);
  EXPECT_EQ(RunCli({"--dry-run", "scale", "--factor", "2", folder.path()}).out, "")
      << "no diff is promised";
}

// A pack can ship a journal whose interrupted command names "sub/x.txt",
// with sub a link to a folder outside: a name with a separator is damage,
// and nothing is truncated, overwritten or made through it.
TEST_F(CliTest, AJournalNamingAFileInASubfolderIsDamage) {
  SKIP_ON_WINDOWS("links in a folder");
  TempFolder outside;
  outside.Write("x.txt", "the operator's own\n");
  folder.MakeLink("sub", outside.path());
  folder.MakeFolder(".droprate");
  folder.MakeFolder(".droprate/00000001");
  // The entry has no committed record, which makes it an interrupted command that opening the
  // journal would put right. Its first line aims at a file that exists outside and its second at
  // one that does not, so following the link would show either as a changed text or as a new name.
  folder.Write(".droprate/00000001/manifest",
               "droprate journal 1\ntime 1\ncommand 0\nfactor 2\nitem \nrate \n"
               "file 0 replace sub/x.txt 0\nfile 1 append sub/y.txt 0\nend\n");
  folder.Write(".droprate/00000001/0", "");
  for (const char* command : {"history", "recover", "undo"}) {
    const Result result = RunCli({command, folder.path()});
    EXPECT_EQ(result.status, kFileError) << command;
    EXPECT_NE(result.err.find("日志已损坏"), std::string::npos) << result.err;
  }
  EXPECT_EQ(outside.Read("x.txt"), "the operator's own\n");
  // The list of names proves that sub/y.txt was not created through the link.
  EXPECT_EQ(outside.Names(), (std::vector<std::string>{"x.txt"}));
}

// Drop files stand at the folder's top level: a link into a subfolder is
// one leading out of it, and what it leads to is never written.
TEST_F(CliTest, ALinkIntoASubfolderLeadsOutOfTheFolder) {
  SKIP_ON_WINDOWS("links in a folder");
  folder.MakeFolder("copies");
  folder.Write("copies/real.txt", "1/100 Axe\n");
  // The target is relative and stays below the drop folder, so this is stricter than asking
  // whether the link leaves the folder's tree.
  folder.MakeLink("hen.txt", "copies/real.txt");
  const Result result = RunCli({"scale", "--factor", "2", folder.path()});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("链接指向爆率目录之外"), std::string::npos) << result.err;
  EXPECT_EQ(folder.Read("copies/real.txt"), "1/100 Axe\n");
}

// The journal's lock is a plain file of its own: a link there (a pack can
// ship one) is damage, found before any drop file changes; nothing is made
// or taken through it.
TEST_F(CliTest, ALockThatIsALinkIsDamage) {
  SKIP_ON_WINDOWS("links in a folder");
  TempFolder outside;
  outside.Write("kept.txt", "mine\n");
  folder.MakeFolder(".droprate");
  const std::string wolf = folder.Read("wolf.txt");
  // One target exists and the other does not: opening the lock through the link would take the
  // first and create the second.
  for (const std::string& target : {outside.PathOf("kept.txt"), outside.PathOf("made.txt")}) {
    // This removes the link of the round before, not what it points to, and does nothing in the
    // first round.
    std::filesystem::remove(folder.PathOf(".droprate/lock"));
    folder.MakeLink(".droprate/lock", target);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"scale", "--factor", "2"}, {"history"}, {"undo"}}) {
      std::vector<std::string> arguments = command;
      arguments.push_back(folder.path());
      const Result result = RunCli(arguments);
      EXPECT_EQ(result.status, kFileError) << command[0];
      EXPECT_NE(result.err.find("日志已损坏"), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);
  EXPECT_EQ(outside.Read("kept.txt"), "mine\n");
  // made.txt must not be there, so the lock was not created through the dangling link.
  EXPECT_EQ(outside.Names(), (std::vector<std::string>{"kept.txt"}));
}

// A record larger than its entry can need is damage, refused by its size
// before it is read: a sparse record of 8 GiB aborts nothing.
TEST_F(CliTest, ARecordLargerThanItsEntryNeedsIsDamage) {
  ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}).status, kDone);
  const std::filesystem::path entry(folder.path() + ".droprate/00000001");
  for (const char* record : {"committed", "manifest"}) {
    const std::filesystem::path path = entry / record;
    const std::string kept = folder.Read(".droprate/00000001/" + std::string(record));
    // 8 shifted left by 30 is 8589934592, which does not fit an int, hence the wide type. Growing
    // the file this way need not write the bytes, so the test stays quick where the file system
    // keeps sparse files.
    std::filesystem::resize_file(path, std::uintmax_t{8} << 30);
    const Result result = RunCli({"history", folder.path()});
    EXPECT_EQ(result.status, kFileError) << record;
    EXPECT_NE(result.err.find("日志已损坏"), std::string::npos) << result.err;
    // The record is cut to nothing and its kept text written back, so that the next round meets
    // one damaged record only, and the last check an intact journal.
    std::filesystem::resize_file(path, 0);
    folder.Write(".droprate/00000001/" + std::string(record), kept);
  }
  EXPECT_EQ(RunCli({"history", folder.path()}).status, kDone);
}

// An entry numbered as the last an entry's name holds (a journal shipped
// with a pack): the next command would get a number never read back, so it
// stops before any file changes; the entry itself can still be undone.
TEST_F(CliTest, AJournalWhoseNumbersRunOutStopsBeforeAnyFileChanges) {
  ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}).status, kDone);
  const std::filesystem::path journal(folder.path() + ".droprate");
  // Entry names have eight digits, so the number after 99999999 would need nine. Renaming the only
  // entry makes it the newest with no number left to follow it.
  std::filesystem::rename(journal / "00000001", journal / "99999999");
  const std::string wolf = folder.Read("wolf.txt");
  Result result = RunCli({"scale", "--factor", "2", folder.path()});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("日志已损坏"), std::string::npos) << result.err;
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);
  result = RunCli({"undo", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  // The undo restores the file as it was first written, with 1/100 and the bare LF.
  EXPECT_EQ(folder.Read("wolf.txt"), "1/100 Axe\n");
}

// Something else where the journal goes: the dry run refuses as the real
// run does, instead of promising a diff.
TEST_F(CliTest, AFileWhereTheJournalGoesStopsTheDryRunAsTheRealRun) {
  // A plain file takes the name the journal's folder needs.
  folder.Write(".droprate", "not a folder\n");
  const std::string wolf = folder.Read("wolf.txt");
  // Both runs must fail alike and print nothing on standard output; the dry run comes first, so a
  // change made by the real run could not hide a wrong preview.
  for (const bool dryRun : {true, false}) {
    std::vector<std::string> arguments{"scale", "--factor", "2", folder.path()};
    if (dryRun) arguments.insert(arguments.begin(), "--dry-run");
    const Result result = RunCli(arguments);
    EXPECT_EQ(result.status, kFileError) << dryRun;
    EXPECT_EQ(result.out, "") << dryRun;
    EXPECT_NE(result.err.find("\n爆率目录里的 .droprate 不是文件夹"), std::string::npos)
        << result.err;
  }
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);
  EXPECT_EQ(folder.Read(".droprate"), "not a folder\n");
}

// A journal whose lock is a folder is no journal of ours: damage, found
// before any drop file changes, and said in Chinese with what to do.
TEST_F(CliTest, AJournalWhoseLockIsAFolderSaysWhatToDo) {
  folder.MakeFolder(".droprate");
  folder.MakeFolder(".droprate/lock");
  const std::string wolf = folder.Read("wolf.txt");
  for (const std::string command : {"history", "scale"}) {
    std::vector<std::string> arguments{command, folder.path()};
    // scale needs its factor, or it would be refused for its arguments before it ever reached the
    // journal.
    if (command == "scale") arguments = {"scale", "--factor", "2", folder.path()};
    const Result result = RunCli(arguments);
    EXPECT_EQ(result.status, kFileError) << command;
    // A position of 0 means that the output begins with the Chinese sentence. The path is matched
    // in two pieces, up to .droprate and from "lock", so what joins them may differ between
    // platforms.
    EXPECT_EQ(result.err.find("无法打开文件「" + folder.PathOf(".droprate")), 0u) << result.err;
    EXPECT_NE(result.err.find("\nCannot open file \"" + folder.PathOf(".droprate")),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("lock\". "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\n日志已损坏："), std::string::npos) << result.err;
  }
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);
}

// A folder that is not there is named, and a quote in it explained: on
// Windows "D:\drops\" arrives with its closing quote.
TEST_F(CliTest, AMissingFolderIsNamed) {
  const std::string missing = folder.path() + "missing\"";
  const Result result = RunCli({"scale", "--factor", "2", missing});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err.find("爆率目录不存在！\n找不到的文件夹：" + missing + "\n"), 0u)
      << result.err;
  EXPECT_NE(result.err.find("路径里有引号"), std::string::npos) << result.err;
  // Without a quote in the path the message is compared whole, so the remark about quotes must not
  // appear.
  EXPECT_EQ(RunCli({"history", folder.path() + "missing"}).err,
            "爆率目录不存在！\n找不到的文件夹：" + folder.path() + "missing\n");
}

// A name Windows keeps for a device is named as such, not as a path.
TEST_F(CliTest, AListedDeviceNameIsNamedAsOne) {
  // Either way it is a skip and not an error; only the reason depends on the platform, as
  // elsewhere CON is simply a monster without a file.
  const Result result =
      RunCli({"add", "--rate", "7", "--item", "Bow", "--monster", "CON", folder.path()});
  EXPECT_EQ(result.status, kSkipped);
  EXPECT_NE(result.err.find(testing_support::kWindows ? "「CON」：名字是 Windows 保留的设备名"
                                                      : "「CON」：没有这个怪物的爆率文件"),
            std::string::npos)
      << result.err;
}

// Follows two commands through the journal, newest first. The first undo takes back the adding in
// one file and leaves the hand-edited one alone, the second takes back the scaling, and the third
// finds nothing left. The steps depend on each other and cannot be reordered.
TEST_F(CliTest, UndoHistoryAndRecoverSayWhatTheyDidInTheirExitStatus) {
  const std::string wolf = folder.Read("wolf.txt");
  ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}).status, kDone);
  ASSERT_EQ(RunCli({"add", "--rate", "7", "--item", "Bow", folder.path()}).status, kDone);

  Result result = RunCli({"history", folder.path()});
  EXPECT_EQ(result.status, kDone);
  // One line for each kept command; this is an assertion that ends the test, as the order checked
  // below needs both lines.
  ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
  EXPECT_NE(result.out.find("全部添加 1/7 「Bow」（改动文件 2 个，爆率 2 条）\n"),
            std::string::npos)
      << result.out;
  EXPECT_LT(result.out.find("全部添加"), result.out.find("调整全部爆率 倍率 2")) << "newest first";

  folder.Write("wolf.txt", "edited by hand\r\n");
  result = RunCli({"undo", folder.path()});
  EXPECT_EQ(result.status, kSkipped) << "a file changed since is left alone and named";
  EXPECT_NE(result.out.find("「wolf.txt」"), std::string::npos) << result.out;
  // Only the added Bow line is gone; the scaled rates stay until the next undo.
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/200 斧头\r\n;1/100 斧头\r\n1/10 鸡肉\r\n"));
  EXPECT_EQ(folder.Read("wolf.txt"), "edited by hand\r\n");

  // The undo compares a file with what the command left there, so writing back exactly those bytes
  // makes the file eligible again. A command undone with a file skipped still counts as undone, as
  // the next undo goes on to the scaling.
  folder.Write("wolf.txt", "1/200 Axe\r\n");  // as the scaling left it
  result = RunCli({"undo", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));
  EXPECT_EQ(folder.Read("wolf.txt"), wolf);

  // Nothing to undo is a refusal, while nothing to recover is success: recovery asks for a sound
  // folder, and it is one already.
  result = RunCli({"undo", folder.path()});
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.err, "没有可以撤销的修改 / nothing to undo\n");
  result = RunCli({"recover", folder.path()});
  EXPECT_EQ(result.status, kDone);
  EXPECT_EQ(result.out, "没有需要恢复的命令 / nothing to recover\n");
}

// find prints a header, a row of tab-separated cells per entry and a
// summary; its exit status says whether anything was found.
TEST_F(CliTest, FindListsAnItemsEntriesAndSaysWhetherItFoundAny) {
  const std::string hen = LocalName("鸡.txt");
  Result result = RunCli({"find", "--item", "斧头", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_EQ(result.out,
            "怪物\t爆率\t说明\t爆率条目\t位置\n"
            "鸡\t1/100\t\t1/100 斧头\t鸡.txt:1\n"
            "鸡\t1/100\t已注释\t;1/100 斧头\t鸡.txt:2\n"
            "怪物 1 个，最常见 1/100，最稀有 1/100\n");
  EXPECT_EQ(folder.Read(hen), Gbk("1/100 斧头\r\n;1/100 斧头\r\n1/5 鸡肉\r\n"));

  result = RunCli({"find", "--monster", "wolf", folder.path()});
  EXPECT_EQ(result.status, kDone) << result.err;
  EXPECT_NE(result.out.find("wolf\t1/100\t\t1/100 Axe\twolf.txt:1\n"), std::string::npos)
      << result.out;

  result = RunCli({"find", "--item", "屠龙刀", folder.path()});
  // Finding nothing gives kRefused with an empty standard output, so not even the header is
  // printed.
  EXPECT_EQ(result.status, kRefused);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "没有找到这个物品的爆率 / the item was not found\n");

  EXPECT_EQ(RunCli({"find", folder.path()}).status, kRefused) << "neither an item nor a monster";
  // A folder with the name of a drop file cannot be read as one, and the search reports this
  // instead of passing over it. It comes last because it would stop the searches above as well.
  folder.MakeFolder("cave.txt");
  result = RunCli({"find", "--item", "斧头", folder.path()});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cave.txt"), std::string::npos) << result.err;
}

// --monster follows the file system's rule for letter case: where names
// ignore it (Windows), "Boss.TXT" is cut at its ".txt" and "boss" finds
// Boss.txt, which find shows as the folder has it; elsewhere both are other
// monsters' names.
TEST_F(CliTest, ListedMonstersFollowTheFileSystemsLetterCase) {
  folder.Write("Boss.txt", "1/5 Axe\r\n");
  const std::string found = "Boss\t1/5\t\t1/5 Axe\tBoss.txt:1\n";
  for (const std::string typed : {"boss", "Boss.TXT", "BOSS.txt", "boss.Txt"}) {
    const Result result = RunCli({"find", "--monster", typed, folder.path()});
    if (testing_support::kWindows) {
      EXPECT_EQ(result.status, kDone) << typed << ": " << result.err;
      EXPECT_NE(result.out.find("\n" + found), std::string::npos) << typed << ": " << result.out;
    } else {
      EXPECT_EQ(result.status, kRefused) << typed;
      EXPECT_EQ(result.out, "") << typed;
    }
  }
  // Adding follows the same rule: on Windows the entry lands in the existing file, elsewhere the
  // name is skipped and the file keeps its single line.
  const Result added =
      RunCli({"add", "--rate", "7", "--item", "Bow", "--monster", "Boss.TXT", folder.path()});
  EXPECT_EQ(added.status, testing_support::kWindows ? kDone : kSkipped) << added.err;
  EXPECT_EQ(folder.Read("Boss.txt"),
            testing_support::kWindows ? "1/5 Axe\r\n1/7 Bow\r\n" : "1/5 Axe\r\n");
}

TEST(CliVersion, PrintsTheVersion) {
  const Result result = RunCli({"--version"});
  EXPECT_EQ(result.status, kDone);
  // DROPRATE_VERSION must be a string literal, as it is joined to its neighbours at compile time.
  EXPECT_EQ(result.out, "droprate-cli " DROPRATE_VERSION "\n");
}

TEST(CliHelp, ExplainsEveryCommandInBothLanguages) {
  const Result result = RunCli({"--help"});
  EXPECT_EQ(result.status, kDone);
  for (const char* word :
       {"scale", "add", "remove", "--dry-run", "--encoding", "倍率", "exit status"})
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
}

// The headings and the parser's other words in Chinese, the options'
// descriptions in one column whatever characters the options hold.
TEST(CliHelp, HeadingsAreChineseAndTheColumnsLineUp) {
  // Each case pairs a command line with pieces its help must contain, including the spaces up to
  // the description, so that they pin the layout too.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> helps = {
      {{"--help"},
       {"用法 / Usage: droprate-cli [选项] 命令\n", "\n选项 / Options:\n",
        "\n命令 / Subcommands:\n", "  -h,--help                   显示这份说明 / print this help\n",
        "  --encoding auto|gbk|utf-8   "}},
      {{"scale", "--help"},
       {"用法 / Usage: droprate-cli scale [选项] [DROP_DIR]\n", "\n参数 / Positionals:\n",
        "\n选项 / Options:\n", "  -h,--help                   显示这份说明 / print this help\n",
        "  --factor 值                 倍率"}},
      {{"add", "--help"}, {"  --monster 值 ...            只处理这个怪物的文件"}},
  };
  for (const auto& [arguments, lines] : helps) {
    const Result result = RunCli(arguments);
    EXPECT_EQ(result.status, kDone);
    for (const std::string& line : lines)
      EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    // The English after the Chinese, never alone.
    for (const char* english : {"\nUsage:", "\nOptions:", "\nSubcommands:", "\nPositionals:",
                                "OPTIONS", "SUBCOMMAND", "TEXT", "Print this help"})
      EXPECT_EQ(result.out.find(english), std::string::npos) << english << "\n" << result.out;
    // Every option's description begins in the same column.
    std::istringstream help(result.out);
    for (std::string line; std::getline(help, line);) {
      // Only the lines of options and of the folder argument have a description to align; headings
      // and examples are passed over.
      if (!line.starts_with("  -") && !line.starts_with("  DROP_DIR")) continue;
      // The first run of two spaces after the indent ends the option's name, and the next
      // character that is no space begins its description.
      const std::size_t description = line.find_first_not_of(' ', line.find("  ", 2));
      // Columns counts 值 as two. For "--factor 值" that gives 2 of indent, 9 up to the space, 2 for
      // the character and 17 spaces, 30 in all, while the same text is 31 bytes long.
      EXPECT_EQ(Columns(line.substr(0, description)), 30u) << line;
    }
  }
}

// The oldest kept command leaves the journal once the result is out: set
// aside at once, its files left to a process of its own, started with the
// arguments this one hands over; meanwhile the folder is free.
TEST_F(CliTest, PrunedCommandsAreLeftToAProcessOfTheirOwn) {
  std::vector<std::vector<std::string>> started;
  // Stands in for starting a process: it notes the arguments and reports success, so the set-aside
  // files stay on disk until the test deletes them itself.
  const StartDetached record = [&](const std::vector<std::string>& arguments) {
    started.push_back(arguments);
    return true;
  };
  // Ten commands are kept, so the first ten runs prune nothing and the eleventh sets the oldest
  // aside, which is why exactly one start is expected.
  for (int i = 0; i < 11; ++i)
    ASSERT_EQ(RunCli({"scale", "--factor", "2", folder.path()}, false, record).status, kDone);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(started[0].size(), 3u);
  EXPECT_EQ(started[0][0], droptable::kDeleteSetAsideCommand);
  // The second and third arguments joined give the path of what was set aside.
  const std::string setAside = started[0][1] + started[0][2];
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(setAside)));

  const Result history = RunCli({"history", folder.path()});
  EXPECT_EQ(history.status, kDone);
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 10);

  // Plays the part of the separate process by running the program with the very arguments it was
  // handed, which proves that they are enough to finish the deletion.
  EXPECT_EQ(RunCli(started[0]).status, kDone);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(setAside)));
}

}  // namespace
}  // namespace droprate::cli
