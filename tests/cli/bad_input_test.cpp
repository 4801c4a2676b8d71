// Every field and argument with empty, blank, huge, non-GBK, control,
// path-like and number-edge values: a clear refusal with not one byte
// changed, or a correct result.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "droptable/journal.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::cli {
namespace {

using testing_support::PrintTo;
using testing_support::TempFolder;

// Both files end in CR LF, so an added entry can be expected as a plain suffix: kWolf + "1/5
// Axe\r\n".
const std::string kWolf = "1/100 Axe\r\n";
const std::string kHen = "1/100 Axe\r\n";
// 鸡 as a folder of this platform names it: GBK bytes (not UTF-8) on Linux.
const std::string kHenName = testing_support::LocalName("鸡.txt");
// Parentheses, not braces, which would ask for a list of characters. 100,000 nines have the form
// of a number, so the same text serves as factor, rate, item, monster and folder.
const std::string kHuge(100'000, '9');

// One command line and what it must leave behind. The name becomes part of the test's name, so it
// holds letters and digits only and is unique within its suite; "Blank" or "Huge" may come back in
// another suite.
struct BadInput {
  const char* name;
  std::vector<std::string> arguments;  // "{dir}" stands for the drop folder
  int status;
  std::string error;  // the first line on standard error; empty: not looked at
  std::string wolf;   // wolf.txt afterwards; empty: unchanged
};

// Adds nothing of its own: the folder is made inside the test body, so each case starts from two
// fresh files.
class BadInputTest : public testing::TestWithParam<BadInput> {};

// Runs the command line in this process and checks four things: the exit status, the first line of
// the error, the contents of the drop files, and that no other name has appeared in the folder.
TEST_P(BadInputTest, RefusedUntouchedOrDoneRight) {
  TempFolder folder;
  folder.Write("wolf.txt", kWolf);
  folder.Write(kHenName, kHen);
  std::vector<std::string> arguments{"droprate-cli"};
  // Taken by copy, since the placeholder is replaced in it and the parameter itself is constant.
  for (std::string argument : GetParam().arguments) {
    // Looked for anywhere in the argument, because some cases add to it. The folder's path ends in
    // a separator, so "{dir}wolf.txt" names the file inside it and "{dir}." the folder itself.
    if (const auto at = argument.find("{dir}"); at != std::string::npos)
      argument.replace(at, 5, folder.path());
    arguments.push_back(argument);
  }
  // Filled once the arguments are complete: a later push_back could move the strings and leave
  // these pointers dangling.
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;

  const int status = cli::Run(static_cast<int>(argv.size()), argv.data(), out, err, false);

  EXPECT_EQ(status, GetParam().status) << err.str();
  if (!GetParam().error.empty()) {
    // Compared up to the first line break, so a case need not spell out the lines of advice that
    // may follow, such as the name of a folder not found.
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), GetParam().error);
  }
  // An empty expectation stands for the original text, so a case that should leave wolf.txt empty
  // could not be written this way.
  EXPECT_EQ(folder.Read("wolf.txt"), GetParam().wolf.empty() ? kWolf : GetParam().wolf);
  // Checked for refusals alone: a command that ran for the whole folder rightly changes this file
  // too.
  if (status == kRefused) {
    EXPECT_EQ(folder.Read(kHenName), kHen);
  }
  // The drop files, and the journal a command that ran keeps beside them.
  std::vector<std::string> names = folder.Names();
  // A command refused early may have made no journal; erasing a name that is not in the list does
  // nothing.
  std::erase(names, std::string(droptable::kJournalFolderName));
  // Two names left means that no temporary file stayed behind and that no odd name, such as
  // "../wolf", became a file in the folder.
  EXPECT_EQ(names.size(), 2u);
}

// Notices shared by several cases. They are compared as whole lines, mark included.
const char* const kFactorInvalid = "倍率必须是大于0的数字！";
const char* const kRateInvalid = "爆率必须是正整数！";
const char* const kNotGbk = "包含GBK无法表示的字符！";

// The factor's checks show their order through the notices: an empty text is "not filled in",
// while a blank one is already an invalid number. An emoji fails on the code page before it is
// looked at as a number, whereas the full-width "２" exists in GBK and so falls to the number rule.
INSTANTIATE_TEST_SUITE_P(
    Factor, BadInputTest,
    testing::Values(
        BadInput{"Empty", {"scale", "--factor", "", "{dir}"}, kRefused, "倍率没有填写！", ""},
        BadInput{"Blank", {"scale", "--factor", " ", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"Huge", {"scale", "--factor", kHuge, "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"NotGbk", {"scale", "--factor", "😀", "{dir}"}, kRefused, kNotGbk, ""},
        BadInput{"Control", {"scale", "--factor", "\x01", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"PathLike", {"scale", "--factor", "../2", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{
            "Hexadecimal", {"scale", "--factor", "0x10", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"FullWidth", {"scale", "--factor", "２", "{dir}"}, kRefused, kFactorInvalid, ""},
        // Every product with it overflows: it could change nothing.
        BadInput{
            "TenToThe999", {"scale", "--factor", "1e999", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"TwoToThe63",
                 {"scale", "--factor", "9223372036854775808", "{dir}"},
                 kRefused,
                 kFactorInvalid,
                 ""},
        // Each reads as 0, which would make every chance a drop from every kill.
        BadInput{"Zero", {"scale", "--factor", "0", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"ZeroPoint", {"scale", "--factor", "0.00", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{
            "ZeroExponent", {"scale", "--factor", "0e5", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"MinusZero", {"scale", "--factor", "-0", "{dir}"}, kRefused, kFactorInvalid, ""},
        BadInput{"LonePoint", {"scale", "--factor", ".", "{dir}"}, kRefused, kFactorInvalid, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a blank factor, a blank item counts as not filled in. A byte that is no UTF-8 gets the
// same notice as a character outside GBK. A line break is refused because the text after it, "1/1
// Gold", would stand in the drop file as an entry of its own. Length and path signs are no
// obstacle here: an item is text within a line, not a file name.
INSTANTIATE_TEST_SUITE_P(
    Item, BadInputTest,
    testing::Values(
        BadInput{"Blank",
                 {"scale", "--factor", "2", "--item", " \t", "{dir}"},
                 kRefused,
                 "物品的名称没有填写！",
                 ""},
        BadInput{
            "NotUtf8", {"add", "--rate", "5", "--item", "\xff", "{dir}"}, kRefused, kNotGbk, ""},
        BadInput{"LineBreak",
                 {"add", "--rate", "5", "--item", "Axe\n1/1 Gold", "{dir}"},
                 kRefused,
                 "物品的名称不能包含换行符！",
                 ""},
        BadInput{"Huge",
                 {"add", "--rate", "5", "--item", kHuge, "{dir}"},
                 kDone,
                 "",
                 kWolf + "1/5 " + kHuge + "\r\n"},
        // Found nowhere: nothing is changed, and the command says so.
        BadInput{"Control",
                 {"remove", "--rate", "100", "--item", "A\x01xe", "{dir}"},
                 kRefused,
                 "没有找到物品「A\\x01xe」1/100 的爆率，没有改动任何文件",
                 kWolf},
        BadInput{"PathLike",
                 {"add", "--rate", "5", "--item", "../x", "{dir}"},
                 kDone,
                 "",
                 kWolf + "1/5 ../x\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A rate must be written as plain digits: "1e2" is refused although its value, 100, would be a
// positive integer. As with the factor, empty and blank get different notices, and the emoji fails
// on the code page first. The huge rate does consist of digits; its case fixes the refusal and the
// unchanged file, and leaves the wording open.
INSTANTIATE_TEST_SUITE_P(
    Rate, BadInputTest,
    testing::Values(
        BadInput{"Empty",
                 {"add", "--rate", "", "--item", "Axe", "{dir}"},
                 kRefused,
                 "爆率没有填写！",
                 ""},
        BadInput{
            "Blank", {"add", "--rate", " ", "--item", "Axe", "{dir}"}, kRefused, kRateInvalid, ""},
        BadInput{"Exponent",
                 {"add", "--rate", "1e2", "--item", "Axe", "{dir}"},
                 kRefused,
                 kRateInvalid,
                 ""},
        BadInput{"MinusZero",
                 {"remove", "--rate", "-0", "--item", "Axe", "{dir}"},
                 kRefused,
                 kRateInvalid,
                 ""},
        BadInput{"LonePoint",
                 {"add", "--rate", ".", "--item", "Axe", "{dir}"},
                 kRefused,
                 kRateInvalid,
                 ""},
        BadInput{"Hexadecimal",
                 {"add", "--rate", "0x10", "--item", "Axe", "{dir}"},
                 kRefused,
                 kRateInvalid,
                 ""},
        BadInput{"FullWidth",
                 {"add", "--rate", "１", "--item", "Axe", "{dir}"},
                 kRefused,
                 kRateInvalid,
                 ""},
        BadInput{"NotGbk", {"add", "--rate", "😀", "--item", "Axe", "{dir}"}, kRefused, kNotGbk, ""},
        BadInput{
            "Huge", {"remove", "--rate", kHuge, "--item", "Axe", "{dir}"}, kRefused, "", kWolf}),
    [](const auto& info) { return std::string(info.param.name); });

// A monster's name is trimmed and loses its ".txt" before it is judged: " wolf.txt " becomes
// "wolf" and is found, while " .txt" becomes empty and is refused. One bad name refuses the whole
// command: in "Backslash" the first name is good, yet wolf.txt gets no entry. The huge name is
// removed from rather than added to, and its wording is left open.
INSTANTIATE_TEST_SUITE_P(
    Monster, BadInputTest,
    testing::Values(
        // The window list's rules: refused before any file is touched.
        BadInput{"Empty",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", "", "{dir}"},
                 kRefused,
                 "名字没有填写！",
                 ""},
        BadInput{"OnlyTxt",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", " .txt", "{dir}"},
                 kRefused,
                 "名字没有填写！",
                 ""},
        BadInput{"PathLike",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", "../wolf", "{dir}"},
                 kRefused,
                 "名字不能包含路径符号！",
                 ""},
        BadInput{"Backslash",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", "wolf", "--monster",
                  "a\\wolf", "{dir}"},
                 kRefused,
                 "名字不能包含路径符号！",
                 ""},
        BadInput{"TrimmedAndCut",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", " wolf.txt ", "{dir}"},
                 kDone,
                 "",
                 kWolf + "1/5 Axe\r\n"},
        BadInput{"Huge",
                 {"remove", "--rate", "5", "--item", "Axe", "--monster", kHuge, "{dir}"},
                 kRefused,
                 "",
                 ""},
        // Control bytes are blanks: trimmed like spaces.
        BadInput{"Control",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", "wolf\x01", "{dir}"},
                 kDone,
                 "",
                 kWolf + "1/5 Axe\r\n"},
        BadInput{"Wolf",
                 {"add", "--rate", "5", "--item", "Axe", "--monster", "wolf", "{dir}"},
                 kDone,
                 "",
                 kWolf + "1/5 Axe\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A path that is missing, is a file or holds a byte outside UTF-8 gets one and the same first
// line. These cases ask for a scaling by 2, so a folder wrongly accepted would show as 1/200 in
// wolf.txt, which is just what the last case expects: "{dir}." is the drop folder itself under
// another spelling.
INSTANTIATE_TEST_SUITE_P(
    DropDir, BadInputTest,
    testing::Values(
        BadInput{"PathLike",
                 {"scale", "--factor", "2", "../../no-such-drops"},
                 kRefused,
                 "爆率目录不存在！",
                 ""},
        BadInput{"Huge", {"scale", "--factor", "2", "/" + kHuge}, kRefused, "爆率目录不存在！", ""},
        BadInput{
            "AFile", {"scale", "--factor", "2", "{dir}wolf.txt"}, kRefused, "爆率目录不存在！", ""},
        BadInput{"NotUtf8",
                 {"scale", "--factor", "2", "/no-such\xff/"},
                 kRefused,
                 "爆率目录不存在！",
                 ""},
        BadInput{
            "NoTrailingSlash", {"scale", "--factor", "2", "{dir}."}, kDone, "", "1/200 Axe\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droprate::cli
