/*
 * Checks how a "#CALL [path] @label" line is taken apart and how the section a label names is
 * found in a table's text. The ReadCall cases sit in one parameterised list, where an empty path
 * means that the line must be refused. IsCallLine and FindSection are tested directly. FindSection
 * yields positions, not text, so its results only mean something together with the string that was
 * passed in.
 */
#include "droptable/table_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace droprate::droptable {
namespace {

// GBK: 爆率文件, 新手小怪, 爆率配置.
#define FOLDER_GBK "\xB1\xAC\xC2\xCA\xCE\xC4\xBC\xFE"
// Macros, because the cases join these names to neighbouring literals at compile time, as in
// TABLE_GBK ".TXT", which a constant could not do.
#define TABLE_GBK "\xD0\xC2\xCA\xD6\xD0\xA1\xB9\xD6"
#define LABEL_GBK "\xB1\xAC\xC2\xCA\xC5\xE4\xD6\xC3"

// One line to read and what must come of it. The label is compared only when a path is expected
// and the refusal only when none is, so accepted cases carry kUnreadable as a filler.
struct CallCase {
  const char* name;
  const char* line;
  FileEncoding encoding;
  std::vector<std::string> path;  // empty: refused
  const char* label;
  CallRefusal refusal;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside CallCase; a
// failure then shows the case's name instead of raw bytes.
void PrintTo(const CallCase& call, std::ostream* out) { *out << call.name; }

class ReadCallTest : public testing::TestWithParam<CallCase> {};

TEST_P(ReadCallTest, ReadsThePathAndLabelOrRefuses) {
  const CallCase& want = GetParam();
  const auto read = ReadCall(want.line, want.encoding);
  // Refused cases end inside this branch, as there is no TableCall to compare.
  if (want.path.empty()) {
    ASSERT_TRUE(std::holds_alternative<CallRefusal>(read));
    EXPECT_EQ(std::get<CallRefusal>(read), want.refusal);
    return;
  }
  // An ASSERT, since std::get throws when the variant holds the other type.
  ASSERT_TRUE(std::holds_alternative<TableCall>(read));
  const TableCall& call = std::get<TableCall>(read);
  EXPECT_EQ(std::vector<std::string>(call.path.begin(), call.path.end()), want.path);
  EXPECT_EQ(call.label, want.label);
}

constexpr auto kGbk = FileEncoding::Gbk;
constexpr auto kUtf8 = FileEncoding::Utf8;
constexpr auto kUnreadable = CallRefusal::Unreadable;
constexpr auto kLeaves = CallRefusal::LeavesFolder;

// The path is cut at either slash and empty parts drop out: "[ /a//b.txt ]" gives "a" and "b.txt".
// In the GBK case 0x81 takes the next byte with it, so 0x5C cuts nothing and the first 0x5D does
// not end the bracket. One leading backslash is accepted, while two, a drive or ".." are refused
// as leaving the folder.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadCallTest,
    testing::Values(
        CallCase{"AsServersWriteIt",
                 "#CALL [\\" FOLDER_GBK "\\" TABLE_GBK ".TXT] @" LABEL_GBK,
                 kGbk,
                 {FOLDER_GBK, TABLE_GBK ".TXT"},
                 LABEL_GBK,
                 kUnreadable},
        CallCase{"AnyCaseSlashesBlanksAndANote",
                 "\t#call  [ /a//b.txt ]  @Lbl ;note\r",
                 kUtf8,
                 {"a", "b.txt"},
                 "Lbl",
                 kUnreadable},
        // 0x5C, 0x5D and 0x40 as the second bytes of GBK characters.
        CallCase{"TrailBytesAreNoSigns",
                 "#CALL [\\x\x81\x5C\x81\x5D.txt] @\x81\x40y",
                 kGbk,
                 {"x\x81\x5C\x81\x5D.txt"},
                 "\x81\x40y",
                 kUnreadable},
        CallCase{"UpTheTree", "#CALL [\\..\\..\\Envir\\x.txt] @L", kGbk, {}, "", kLeaves},
        CallCase{"ADrive", "#CALL [C:\\x.txt] @L", kGbk, {}, "", kLeaves},
        CallCase{"AShare", "#CALL [\\\\server\\share\\x.txt] @L", kGbk, {}, "", kLeaves},
        CallCase{"NoLabel", "#CALL [\\x.txt]", kGbk, {}, "", kUnreadable},
        CallCase{"EmptyLabel", "#CALL [\\x.txt] @ ", kGbk, {}, "", kUnreadable},
        CallCase{"NoBrackets", "#CALL \\x.txt @L", kGbk, {}, "", kUnreadable},
        CallCase{"NoPath", "#CALL [\\] @L", kGbk, {}, "", kUnreadable},
        CallCase{"AnotherWord", "#CALLER [\\x.txt] @L", kGbk, {}, "", kUnreadable},
        CallCase{"AComment", ";#CALL [\\x.txt] @L", kGbk, {}, "", kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// Case and leading blanks do not matter, and the bracket may follow the word directly. A longer
// word, or the word anywhere but first on the line, does not count.
TEST(IsCallLine, OnlyTheWordItself) {
  EXPECT_TRUE(IsCallLine("  #Call [\\x.txt] @L"));
  EXPECT_TRUE(IsCallLine("#CALL[\\x.txt] @L"));
  EXPECT_FALSE(IsCallLine("#CALLS [\\x.txt] @L"));
  EXPECT_FALSE(IsCallLine("; #CALL [\\x.txt] @L"));
  EXPECT_FALSE(IsCallLine("1/10 #CALL"));
}

// A table with a section before, groups and nested braces inside, an open
// section, one without its brace, and comments between a label and its brace.
constexpr std::string_view kTable =
    "[@Other]\r\n"
    "{\r\n"
    "1/5 A\r\n"
    "}\r\n"
    "; between\r\n"
    " [@爆率配置] \r\n"
    "; before the brace\r\n"
    "\r\n"
    " { \r\n"
    "1/10 B\r\n"
    "#CHILD 1/3\r\n"
    "(\r\n"
    "1/2 C\r\n"
    ")\r\n"
    "{\r\n"
    "1/4 D\r\n"
    "}\r\n"
    "}\r\n"
    "1/9 Outside\r\n"
    "[@Open]\r\n"
    "{\r\n"
    "1/5 E\r\n"
    "[@Next]\r\n"
    "{\r\n"
    "}\r\n"
    "[@NoBrace]\r\n"
    "1/5 F\r\n";

// The lambda turns each outcome into a string, so found text and problems compare alike. In the
// first label's section the inner "{" is counted, so the first "}" closes only that one and the
// second ends the section, before "1/9 Outside".
TEST(FindSection, FindsTheLinesBetweenTheMatchingBraces) {
  const auto section = [](std::string_view label) -> std::string {
    const auto found = FindSection(kTable, label, FileEncoding::Utf8);
    if (!std::holds_alternative<Section>(found))
      return std::get<SectionProblem>(found) == SectionProblem::Missing ? "missing" : "unclosed";
    const Section& lines = std::get<Section>(found);
    // Both positions are byte offsets into kTable, with end just past the last byte of the
    // section.
    return std::string(kTable.substr(lines.begin, lines.end - lines.begin));
  };
  EXPECT_EQ(section("爆率配置"), "1/10 B\r\n#CHILD 1/3\r\n(\r\n1/2 C\r\n)\r\n{\r\n1/4 D\r\n}\r\n");
  EXPECT_EQ(section("other"), "1/5 A\r\n");
  // An empty section is found, with begin equal to end; it is not a missing one.
  EXPECT_EQ(section("Next"), "");
  // Two braces open after this label and only one closes, so the count never comes back to zero.
  EXPECT_EQ(section("Open"), "unclosed");
  // The first line after the label that is neither blank nor a comment must be "{"; here it is an
  // entry.
  EXPECT_EQ(section("NoBrace"), "missing");
  EXPECT_EQ(section("Nowhere"), "missing");
  // The beginning of a longer label is no match.
  EXPECT_EQ(section("爆率"), "missing");
}

TEST(FindSection, ALabelEndingInATrailByteOfABracket) {
  // GBK: a label whose last character's second byte is "]".
  const std::string table = "[@x\x81\x5D]\n{\n1/5 A\n}\n";
  const auto found = FindSection(table, "x\x81\x5D", FileEncoding::Gbk);
  ASSERT_TRUE(std::holds_alternative<Section>(found));
  // Six bytes are "1/5 A" and its line end: the section starts after the line of "{" and stops
  // before "}".
  EXPECT_EQ(std::get<Section>(found).end - std::get<Section>(found).begin, 6u);
}

}  // namespace
}  // namespace droprate::droptable
