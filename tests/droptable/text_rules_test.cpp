/*
 * Checks the rules by which single lines of a drop table are read and written: trimming, cutting
 * an entry at its denominator, comparing item names, following groups, and turning numbers into
 * values and back. The functions take text and return a result, and the tests share no state, so
 * they can run in any order. Comparing names also needs the file's encoding, since in GBK the
 * second byte of a character can have the code of a letter.
 */
#include "droptable/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/print_case.h"

namespace droprate::droptable {
namespace {

using testing_support::PrintTo;

using namespace std::string_view_literals;

// Control bytes such as 0x01 and 0x1F go as blanks do, but only at the ends: the blank inside "a
// b" stays.
TEST(Trim, RemovesEveryByteUpToSpaceAtBothEnds) {
  EXPECT_EQ(Trim("\t \r"), "");
  EXPECT_EQ(Trim("  1/100 Axe\r\n"), "1/100 Axe");
  // The literal is split because a hex escape takes in every hex digit after it: "\x01a" would be
  // the single byte 0x1A.
  EXPECT_EQ(Trim("\x01"
                 "a b"
                 "\x1f"),
            "a b");
  // Bytes above 0x20, such as the lead bytes of GBK characters, are kept.
  EXPECT_EQ(Trim("\xb8\xab "), "\xb8\xab");
}

struct SplitCase {
  const char* name;
  // The views point at string literals, which live as long as the program, so the cases need no
  // copies.
  std::string_view line;
  // prefix, denominator, rest; all empty: not an entry
  std::string_view prefix, denominator, rest;
};

class SplitEntryTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitEntryTest, CutsTheDenominatorAtTheNextBlankOrTab) {
  const auto entry = SplitEntry(GetParam().line);
  // Only the denominator can mark a line that is no entry: a valid entry may have an empty prefix,
  // as in "/1  Gold  20000", or an empty rest, as in "1/100 ".
  if (GetParam().denominator.empty()) {
    EXPECT_FALSE(entry);
    return;
  }
  // Reading through an empty optional is undefined, so the test must stop here if there is no
  // entry.
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->prefix, GetParam().prefix);
  EXPECT_EQ(entry->denominator, GetParam().denominator);
  EXPECT_EQ(entry->rest, GetParam().rest);
}

// In "1/ \t100 Axe" the blank and tab after the slash are skipped, the denominator runs to the
// next blank and "Axe" is left. Blanks after the denominator are skipped too, while those further
// on stay, as in "Gold  20000". A denominator with no blank or tab after it makes no entry, which
// is why "1/100" and "Axe 1/100" are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitEntryTest,
    testing::Values(SplitCase{"Plain", "1/100 Axe", "1", "100", "Axe"},
                    SplitCase{"BlankAfterSlashSkipped", "1/ 100 Axe", "1", "100", "Axe"},
                    SplitCase{"SeveralBlanksAfterSlash", "1/  100 Axe", "1", "100", "Axe"},
                    SplitCase{"TabAfterDenominator", "1/206\tAxe", "1", "206", "Axe"},
                    SplitCase{"TabBeforeCountColumn", "1/1\tGold\t24000", "1", "1", "Gold\t24000"},
                    SplitCase{"BlankThenTabAfterSlash", "1/ \t100 Axe", "1", "100", "Axe"},
                    SplitCase{"TabInside", "1/100\t200 Axe", "1", "100", "200 Axe"},
                    SplitCase{"LeadingBlanksLeaveThePrefix", " \t#CHILD 1/300 RANDOM", "#CHILD 1",
                              "300", "RANDOM"},
                    SplitCase{"NoNumerator", "/1  Gold  20000", "", "1", "Gold  20000"},
                    SplitCase{"NothingAfterTheBlank", "1/100 ", "1", "100", ""},
                    SplitCase{"NoBlankAfterDenominator", "1/100", "", "", ""},
                    SplitCase{"NoBlankBeforeSlash", "Axe 1/100", "", "", ""},
                    SplitCase{"OnlyBlanksAfterSlash", "1/  ", "", "", ""},
                    SplitCase{"NoSlash", "100 Axe", "", "", ""},
                    SplitCase{"SlashAtEnd", "1/", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The item's words must equal the first words of the rest, which may go on after them: "Gold 900"
// begins with "Gold" but not with "Gold 90". Blanks around the item do not count, and an empty
// item matches nothing.
TEST(BeginsWithWords, ComparesWholeWordsWithAnyRunOfBlanks) {
  struct Case {
    std::string_view rest, item;
    bool begins;
  };
  for (const Case& c :
       {Case{"Gold 900", "Gold", true}, Case{"Gold 900", "Gold 900", true},
        Case{"Gold\t\t900 x", "Gold  900", true}, Case{"Gold 900", " Gold\t900 ", true},
        Case{"Gold 900", "Gold 90", false}, Case{"Gold 9000", "Gold 900", false},
        Case{"Gold", "Gold 900", false}, Case{"GoldBar", "Gold", false}, Case{"gold", "Gold", true},
        Case{"GOLD 900", "gold 900", true}, Case{"Gold", "", false}})
    EXPECT_EQ(BeginsWithWords(c.rest, c.item, FileEncoding::Gbk), c.begins)
        << c.rest << " / " << c.item;
}

TEST(BeginsWithWords, FoldsOnlyLettersThatStandAlone) {
  // GBK: a lead byte takes the next with it, whatever that byte's code.
  EXPECT_FALSE(BeginsWithWords("\xB0\x41", "\xB0\x61", FileEncoding::Gbk));  // 癆, 癮
  // The GBK character is the same on both sides; the x after it is a letter of its own and so
  // matches X.
  EXPECT_TRUE(
      BeginsWithWords("\xB0\x41"
                      "x",
                      "\xB0\x41"
                      "X",
                      FileEncoding::Gbk));
  // A trail byte that is a letter's code does not make a letter of itself.
  EXPECT_FALSE(BeginsWithWords("\xB0\x41",
                               "\xB0"
                               "a",
                               FileEncoding::Gbk));
  // UTF-8: no byte of a character beyond ASCII is below 0x80.
  EXPECT_TRUE(
      BeginsWithWords("\xE9\x87\x91"
                      "A",
                      "\xE9\x87\x91"
                      "a",
                      FileEncoding::Utf8));
  // The letters would match, but the characters before them differ in their last byte.
  EXPECT_FALSE(
      BeginsWithWords("\xE9\x87\x91"
                      "A",
                      "\xE9\x87\x92"
                      "a",
                      FileEncoding::Utf8));
}

// Each ")" cancels one "(" before it, and a "(" left over means an open group. In the nested case
// the last ")" pairs with the inner "(", which leaves the outer one open. A header followed only
// by blank lines or notes also counts as open, though no "(" has come yet; once an entry follows,
// it does not. A bracket behind ";" is part of a note and closes nothing.
TEST(GroupOpenAtEnd, ReadsBackToTheLastBracketOrHeader) {
  struct Case {
    std::string_view tail;
    // True if the tail is the entire file, false if it is only the end of one and may start in the
    // middle of a line.
    bool whole;
    GroupAtEnd expected;
  };
  for (const Case& c : {
           Case{"1/2 A\r\n", true, GroupAtEnd::Closed},
           Case{"", true, GroupAtEnd::Closed},
           Case{"#CHILD 1/3 RANDOM\r\n(\r\n1/2 A\r\n)\r\n\r\n", true, GroupAtEnd::Closed},
           Case{"#CHILD 1/3 RANDOM\r\n(\r\n1/2 A\r\n", true, GroupAtEnd::Open},
           Case{"#CHILD 1/3 RANDOM\r\n(\r\n1/2 A", true, GroupAtEnd::Open},
           Case{"1/2 A\n#CHILD 1/3 RANDOM\n  \n", true, GroupAtEnd::Open},
           Case{"1/2 A\n#CHILD 1/3 RANDOM\n; a note\n", true, GroupAtEnd::Open},
           Case{"#CHILD 1/3 RANDOM\n1/2 A\n", true, GroupAtEnd::Closed},
           Case{"(\n1/2 A\n;)\n", true, GroupAtEnd::Open},
           // Nested: the inner group closed, the outer still open.
           Case{"#CHILD 1/10 R\n(\n1/1 A\n#CHILD 1/5 R\n(\n1/3 B\n)\n", true, GroupAtEnd::Open},
           Case{"(\n(\n1/3 B\n)\n)\n", true, GroupAtEnd::Closed},
           // A ")" with no "(" before it is an ordinary line.
           Case{")\n(\n1/2 A\n", true, GroupAtEnd::Open},
           Case{"(\n)\n)\n1/2 A\n", true, GroupAtEnd::Closed},
           // The first line of a part may be cut: it decides nothing, and only
           // the whole file shows every group closed.
           Case{"RANDOM\n1/2 A\n", false, GroupAtEnd::Unknown},
           Case{"x\n)\n1/2 A\n", false, GroupAtEnd::Unknown},
           Case{"x\n(\n1/2 A\n", false, GroupAtEnd::Open},
       })
    EXPECT_EQ(GroupOpenAtEnd(c.tail, c.whole), c.expected) << c.tail;
}

// A header is the whole word #CHILD at the start of the line, in any case. A bracket counts only
// when it is alone on its line apart from blanks, so "(1/1 Gold" and "))" neither open nor close a
// group.
TEST(Groups, HeadersAndBracketLines) {
  EXPECT_TRUE(IsGroupHeader("#CHILD 1/300 RANDOM"));
  EXPECT_TRUE(IsGroupHeader("  #child\t1/300 RANDOM"));
  EXPECT_FALSE(IsGroupHeader("#CHILDREN 1/300"));
  EXPECT_FALSE(IsGroupHeader("1/300 #CHILD"));
  EXPECT_TRUE(OpensGroup("("));
  EXPECT_TRUE(OpensGroup(" ( \t"));
  EXPECT_FALSE(OpensGroup("(1/1 Gold"));
  EXPECT_TRUE(ClosesGroup(")  "));
  EXPECT_FALSE(ClosesGroup("))"));
}

TEST(LooksLikeEntry, ADigitBesideTheFirstSlash) {
  for (const char* line : {"1/abc", "1/1.5.0 X", "/ 7 Gold", "2/100"})
    EXPECT_TRUE(LooksLikeEntry(line)) << line;
  for (const char* line : {"a/b", "Gold", "http://x/1", "/abc"})
    EXPECT_FALSE(LooksLikeEntry(line)) << line;
}

struct NumberCase {
  const char* name;
  // An owned string and not a view, because one case builds its text at run time.
  std::string text;
  // A long double, since 10^500 is beyond a double, which ends near 1.8 * 10^308.
  long double expected;
};

class ParseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, Parses) {
  const auto value = ParseNumber(GetParam().text);
  ASSERT_TRUE(value.has_value());
  // Exact, but for 10^500, which a C library's pow may miss by an ulp.
  EXPECT_LE(std::fabs(*value - GetParam().expected), std::fabs(GetParam().expected) * 1e-18L);
}

// Missing parts count as zero: "." is 0 and the empty exponent of "1E" leaves 1. In the last case
// the 1 stands at the 5000th decimal place, so with e-499 the value is 10^-5499, too small even
// for extended precision; it becomes 0 and is not refused.
INSTANTIATE_TEST_SUITE_P(
    Valid, ParseNumberTest,
    testing::Values(NumberCase{"Integer", "100", 100}, NumberCase{"Exponent", "1e2", 100},
                    NumberCase{"TrailingPoint", "100.", 100},
                    NumberCase{"LeadingPoint", ".5", 0.5L}, NumberCase{"LonePoint", ".", 0},
                    NumberCase{"EmptyExponent", "1E", 1},
                    NumberCase{"SignedExponent", "25e-2", 0.25L},
                    NumberCase{"SpacesAndSign", "  +3.25  ", 3.25L},
                    NumberCase{"Negative", "-100", -100}, NumberCase{"HalfIsExact", "0.5", 0.5L},
                    NumberCase{"Decimal", "100.4", 1004.0L / 10},
                    // The exponent stops at 500: this is 10^500, which extended precision holds.
                    NumberCase{"ExponentAtLimit", "1e0500", 1e500L},
                    NumberCase{"UnderflowIsZero", "." + std::string(4999, '0') + "1e-499", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The pair holds the case's name and the text to refuse. The sv suffix on the texts below makes
// the deduced pairs match this type.
class ParseNumberFailure : public testing::TestWithParam<std::pair<const char*, std::string_view>> {
};

TEST_P(ParseNumberFailure, IsRejected) { EXPECT_FALSE(ParseNumber(GetParam().second).has_value()); }

// Spaces around a number are accepted but a tab is not, unlike in Trim. "1e5000" fails on the
// digit left over once the exponent has reached 500. "10000e4999" would be 10^5003, past the
// largest extended precision value of about 1.19 * 10^4932.
INSTANTIATE_TEST_SUITE_P(
    Invalid, ParseNumberFailure,
    testing::Values(std::pair{"Empty", ""sv}, std::pair{"SignOnly", "+"sv},
                    std::pair{"ExponentOnly", "E5"sv}, std::pair{"TwoNumbers", "1 2"sv},
                    std::pair{"TwoPoints", "1.2.3"sv}, std::pair{"Hexadecimal", "0x10"sv},
                    std::pair{"TabIsNotASpace", "\t1"sv}, std::pair{"Comma", "1,5"sv},
                    std::pair{"FullWidthDigit", "\xa3\xb1"sv},
                    std::pair{"DigitAfterExponentLimit", "1e5000"sv},
                    std::pair{"Overflow", "10000e4999"sv}),
    [](const auto& info) { return std::string(info.param.first); });

// The limit holds for the value and not for the way it is written: 5000 nines come to almost
// 10^5000 without any exponent.
TEST(ParseNumber, ValueBeyondExtendedPrecisionFails) {
  EXPECT_FALSE(ParseNumber("1e4999").has_value());
  EXPECT_FALSE(ParseNumber(std::string(5000, '9')).has_value());
}

// Large values must not turn to exponent form or gain a decimal point: 10^15 is written out with
// all its zeros.
TEST(FormatDenominator, PlainDigitsAlways) {
  EXPECT_EQ(FormatDenominator(0), "0");
  EXPECT_EQ(FormatDenominator(200), "200");
  EXPECT_EQ(FormatDenominator(-200), "-200");
  EXPECT_EQ(FormatDenominator(2'147'483'647), "2147483647");
  EXPECT_EQ(FormatDenominator(1'000'000'000'000'000), "1000000000000000");
}

// The item is not trimmed: its own leading blank follows the one that separates it from the
// denominator, which makes two.
TEST(MakeDropEntry, KeepsTheTextsAsTyped) {
  EXPECT_EQ(MakeDropEntry("100", "Axe"), "1/100 Axe");
  EXPECT_EQ(MakeDropEntry("100", " Axe"), "1/100  Axe");
}

}  // namespace
}  // namespace droprate::droptable
