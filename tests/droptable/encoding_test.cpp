#include "droptable/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "droptable/codepage.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::Gbk;
using testing_support::PrintTo;

struct DetectCase {
  const char* name;
  std::string bytes;
  // Empty means undecided, as for text that is all ASCII outside its comments.
  std::optional<FileEncoding> expected;
};

class DetectEncodingTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectEncodingTest, DecidesFromTheLinesThatAreNotComments) {
  EXPECT_EQ(DetectEncoding(GetParam().bytes), GetParam().expected);
}

// A UTF-8 mark at the start decides at once, even before GBK bytes. Otherwise comment lines are
// left out, indented ones too, and the rest is UTF-8 only if all of it is valid and some of it is
// CJK; other non-ASCII text is GBK. Invalid includes overlong forms (C0 AF), surrogates (ED A0 80)
// and a character cut short at the end (E8 82).
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectEncodingTest,
    testing::Values(
        DetectCase{"Gbk", Gbk("1/100 斧头\r\n"), FileEncoding::Gbk},
        DetectCase{"Utf8", "1/100 斧头\r\n", FileEncoding::Utf8},
        DetectCase{"MarkAlone", "\xEF\xBB\xBF", FileEncoding::Utf8},
        DetectCase{"MarkBeforeGbkBytes", "\xEF\xBB\xBF" + Gbk("1/1 斧头"), FileEncoding::Utf8},
        DetectCase{"OnlyAscii", "1/100 Axe\n;comment\n", std::nullopt},
        DetectCase{"Empty", "", std::nullopt},
        DetectCase{"ForeignBytesOnlyInAComment", "  ;\xC7\xD1\xB1\xB9\n1/5 Axe\n", std::nullopt},
        DetectCase{"ForeignCommentBesideUtf8", ";\xC7\xD1\n1/5 鸡肉\n", FileEncoding::Utf8},
        DetectCase{"GbkCommentBesideGbk", Gbk(";注释\n1/5 鸡肉\n"), FileEncoding::Gbk},
        // Valid UTF-8 but no CJK: "é" alone is not enough.
        DetectCase{"Utf8WithoutCjk", "1/5 Caf\xC3\xA9\n", FileEncoding::Gbk},
        DetectCase{"FullWidthFormIsCjk", "1/5 \xEF\xBC\xA1\n", FileEncoding::Utf8},
        DetectCase{"CompatibilityIdeographIsCjk", "1/5 \xEF\xA4\x80\n", FileEncoding::Utf8},
        DetectCase{"OneInvalidLineMakesGbk", "1/5 鸡肉\n1/5 \xB8\xAB\n", FileEncoding::Gbk},
        DetectCase{"OverlongIsNotUtf8", "1/5 \xC0\xAF 鸡\n", FileEncoding::Gbk},
        DetectCase{"SurrogateIsNotUtf8", "1/5 \xED\xA0\x80 鸡\n", FileEncoding::Gbk},
        DetectCase{"CutAtTheEndIsNotUtf8", "1/5 鸡\xE8\x82", FileEncoding::Gbk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectEncoding, AHeadLeavesACharacterCutAtItsEndUndecided) {
  // E9 B8 begins a three-byte character whose last byte may follow in the rest of the file; with
  // A1 added, the next line decides for UTF-8.
  EXPECT_EQ(DetectEncoding("1/5 Axe\n1/5 \xE9\xB8", false), std::nullopt);
  EXPECT_EQ(DetectEncoding("1/5 Axe\n1/5 \xE9\xB8\xA1\n", false), FileEncoding::Utf8);
  // B8 can't begin a UTF-8 character, so no further bytes could change this answer.
  EXPECT_EQ(DetectEncoding("1/5 \xB8\xAB", false), FileEncoding::Gbk);
  // Only CJK decides a head for UTF-8: other non-ASCII may still turn out GBK.
  EXPECT_EQ(DetectEncoding("1/5 Caf\xC3\xA9", false), std::nullopt);
}

TEST(DecodeForDisplay, ShowsWhatDoesNotDecodeAsHexBytes) {
  EXPECT_EQ(DecodeForDisplay(Gbk("1/5 斧头"), FileEncoding::Gbk), "1/5 斧头");
  EXPECT_EQ(DecodeForDisplay("1/5 斧头", FileEncoding::Utf8), "1/5 斧头");
  // FF is shown on its own and decoding resumes at the next byte, so the character after it
  // survives.
  EXPECT_EQ(DecodeForDisplay("1/5 \xFF" + Gbk("斧"), FileEncoding::Gbk), "1/5 \\xFF斧");
  EXPECT_EQ(DecodeForDisplay("a\xB8", FileEncoding::Gbk), "a\\xB8");
  EXPECT_EQ(DecodeForDisplay("1/5 \xB8\xAB 斧", FileEncoding::Utf8), "1/5 \\xB8\\xAB 斧");
  EXPECT_EQ(DecodeForDisplay("\xE6\x96", FileEncoding::Utf8), "\\xE6\\x96");
}

// A diff shows a hunk's lines in one call: each comes out as it would alone,
// a byte that does not decode in one line spoiling none of the others, and a
// lead byte at a line's end never joined with the line break.
TEST(DecodeForDisplay, ManyLinesAtOnceAsEachAlone) {
  const struct {
    FileEncoding encoding;
    std::vector<std::string> lines;
  } cases[] = {
      {FileEncoding::Gbk, {Gbk("-1/5 斧头"), Gbk("+1/10 斧头"), " ;ascii"}},
      {FileEncoding::Gbk, {Gbk("-1/5 斧头"), "+1/5 \xFF" + Gbk("斧"), Gbk(" 金创药")}},
      {FileEncoding::Gbk, {"-a\xB8", Gbk("+斧"), "\x81", ""}},
      {FileEncoding::Utf8, {"-1/5 斧头", "+1/5 \xB8\xAB 斧", "\xE6\x96", " x"}},
  };
  for (const auto& c : cases) {
    std::string joined, expected;
    for (const std::string& line : c.lines) {
      joined += line + "\n";
      // The expected text comes from decoding each line alone. For "\x81" the following line break
      // must not be taken as its second byte.
      expected += DecodeForDisplay(line, c.encoding) + "\n";
    }
    EXPECT_EQ(DecodeForDisplay(joined, c.encoding), expected) << joined;
  }
}

TEST(DecodeForDisplay, ShowsControlCharactersButTabsEscaped) {
  EXPECT_EQ(DecodeForDisplay("1/5\tAxe\x1B[2J\x7F\n1/6 \x01\n", FileEncoding::Gbk),
            "1/5\tAxe\\x1B[2J\\x7F\n1/6 \\x01\n");
  // Among characters beyond ASCII too, in lines that decode and in those that do not.
  EXPECT_EQ(
      DecodeForDisplay(Gbk("斧\x1B头\t") + "\n\xFF\x01" + Gbk("斧") + "\x7F", FileEncoding::Gbk),
      "斧\\x1B头\t\n\\xFF\\x01斧\\x7F");
  EXPECT_EQ(DecodeForDisplay("斧\x1B\xFF\t", FileEncoding::Utf8), "斧\\x1B\\xFF\t");
  EXPECT_EQ(EscapeControls("a\nb\r\tc"), "a\\x0Ab\\x0D\tc");
  EXPECT_EQ(DisplayName("\xBC\xA6\n.txt"), "鸡\\x0A.txt");
}

}  // namespace
}  // namespace droprate::droptable
