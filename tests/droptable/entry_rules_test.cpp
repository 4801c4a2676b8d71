/*
 * Pins down how a single drop-file line is read, without touching a disk: how its denominator is
 * scaled, whether it names a given item, and whether a removal takes it. Tables of lines feed
 * three parameterised suites, and each row gives one input line and the result it must have.
 * ScaleLine shows only the new text or nothing, so two further tests call AppendScaledLine
 * directly to see its result code and what it adds to the output string. The last test covers
 * Rate, whose parsing decides what a removal can ask for.
 */
#include "droptable/entry_rules.h"

#include <gtest/gtest.h>

#include "support/lines.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::ScaleLine;

using testing_support::PrintTo;

using testing_support::Gbk;

struct ScaleCase {
  // Becomes the suffix of the generated test name, so within a suite it must be unique and free of
  // blanks and punctuation.
  const char* name;
  std::string line;
  long double factor;
  std::optional<std::string> expected;  // empty: the line stays as it is
};

class ScaleLineTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleLineTest, RewritesTheEntry) {
  // Compares optionals, so "not scaled" and "scaled to the same text" are different results:
  // 1/2147483647 at factor 1 must return the line, while a comment must return nothing.
  EXPECT_EQ(ScaleLine(GetParam().line, GetParam().factor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleLineTest,
    testing::Values(
        ScaleCase{"Doubles", "1/100 Axe", 2, "1/200 Axe"},
        ScaleCase{"Halves", "1/100 Axe", 0.5L, "1/50 Axe"},
        ScaleCase{"TieGoesDownToEven", "1/5 Axe", 0.5L, "1/2 Axe"},
        ScaleCase{"TieGoesUpToEven", "1/7 Axe", 0.5L, "1/4 Axe"},
        ScaleCase{"ProductRoundingToZeroGivesOne", "1/100 Axe", 0.001L, "1/1 Axe"},
        // The servers skip a denominator below 1: scaled, it would drop every time.
        ScaleCase{"ZeroDenominatorStays", "1/00 " + Gbk("灵魂战衣(男)"), 2, std::nullopt},
        ScaleCase{"ZeroStays", "1/0 Axe", 0.5L, std::nullopt},
        ScaleCase{"MinusZeroStays", "1/-0 Axe", 2, std::nullopt},
        ScaleCase{"BelowOneStays", "1/0.4 Axe", 1, std::nullopt},
        ScaleCase{"BelowOneRoundingUpStays", "1/0.6 Axe", 10, std::nullopt},
        ScaleCase{"OneIsScaled", "1/1 Axe", 3, "1/3 Axe"},
        ScaleCase{"NegativeBelowOneIsScaled", "1/-0.5 Axe", 2, "1/-1 Axe"},
        ScaleCase{"DecimalDenominatorRounds", "1/100.4 Axe", 1, "1/100 Axe"},
        ScaleCase{"NumeratorIsKept", "2/100 Axe", 2, "2/200 Axe"},
        // Comments are the operator's text, never scaled.
        ScaleCase{"CommentedEntryStays", ";1/100 Axe", 2, std::nullopt},
        ScaleCase{"IndentedCommentStays", " \t;1/100 Axe", 2, std::nullopt},
        ScaleCase{"DateInCommentStays", "; Last Updates 22/07 by admin", 2, std::nullopt},
        ScaleCase{"NoNumeratorGetsOne", "/100 Axe", 2, "1/200 Axe"},
        ScaleCase{"BlanksAreNormalised", "   1/100    Axe  ", 2, "1/200 Axe"},
        ScaleCase{"FurtherColumnsStay", "1/100 Gold 500", 2, "1/200 Gold 500"},
        ScaleCase{"TabBeforeBlankIsTrimmed", "1/100\t Axe", 2, "1/200 Axe"},
        ScaleCase{"NegativeDenominator", "1/-100 Axe", 2, "1/-200 Axe"},
        ScaleCase{"ExponentDenominator", "1/1e2 Axe", 2, "1/200 Axe"},
        ScaleCase{"NothingAfterDenominator", "1/100 ", 2, "1/200 "},
        ScaleCase{"HugeResultIsCapped", "1/1e15 Axe", 1, "1/2147483647 Axe"},
        ScaleCase{"ProductAboveInt32IsCapped", "1/1000000000 Axe", 3, "1/2147483647 Axe"},
        ScaleCase{"LargestStaysAsItIs", "1/2147483647 Axe", 1, "1/2147483647 Axe"},
        ScaleCase{"EighteenNinesAreCappedNotExponents", "1/999999999999999999 Axe", 1,
                  "1/2147483647 Axe"},
        ScaleCase{"TabAfterDenominator", "1/206\tAxe", 2, "1/412 Axe"},
        ScaleCase{"TabBeforeCountColumnStays", "1/1\t" + Gbk("金币") + "\t24000", 2,
                  "1/2 " + Gbk("金币") + "\t24000"},
        ScaleCase{"BlanksBeforeCountColumnStay", "1/2\t" + Gbk("金币") + "  900", 2,
                  "1/4 " + Gbk("金币") + "  900"},
        ScaleCase{"SeveralBlanksAfterSlash", "1/  100 Axe", 2, "1/200 Axe"},
        ScaleCase{"BlankAndTabAfterSlash", "1/ \t100 Axe", 2, "1/200 Axe"},
        ScaleCase{"TabAtLineEnd", "1/100\t", 2, "1/200 "},
        ScaleCase{"GroupHeaderKeepsItsPrefix", "#CHILD 1/300 RANDOM", 2, "#CHILD 1/600 RANDOM"},
        ScaleCase{"GbkItemBytesUntouched", "1/100 " + Gbk("斧头"), 3, "1/300 " + Gbk("斧头")},
        ScaleCase{"LettersInDenominator", "1/abc Axe", 2, std::nullopt},
        ScaleCase{"NoBlank", "1/100", 2, std::nullopt},
        ScaleCase{"TabEndsTheDenominator", "1/100\t200 Axe", 2, "1/200 200 Axe"},
        ScaleCase{"NoSlash", "Axe 100", 2, std::nullopt},
        ScaleCase{"ProductTooLargeIsCapped", "1/9e18 Axe", 2, "1/2147483647 Axe"},
        ScaleCase{"NegativeIsWrittenAsBefore", "1/-3000000000 Axe", 2, "1/-6000000000 Axe"},
        ScaleCase{"NegativeBeyond64Bits", "1/-1e19 Axe", 1, std::nullopt},
        ScaleCase{"DenominatorBeyondExtendedPrecision", "1/1e5000 Axe", 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ItemCase {
  const char* name;
  // Raw bytes as they stand in a GBK file, as is the item below: the test passes FileEncoding::Gbk
  // for every row.
  std::string line;
  std::string item;
  bool matches;
};

class HasItemNameTest : public testing::TestWithParam<ItemCase> {};

TEST(AppendScaledLine, SaysWhenItCappedOrLeftABelowOneDenominator) {
  // Shared by all five calls and not cleared between them, so the final comparison also proves
  // that No and BelowOne append nothing.
  std::string out;
  // 2000000000 × 2 = 4000000000 is over the limit of 2147483647, so it is written as the limit and
  // reported as Capped. The same line at factor 1 fits and is a plain Yes.
  EXPECT_EQ(AppendScaledLine("1/2000000000 Axe", 2, out), Scaled::Capped);
  EXPECT_EQ(AppendScaledLine("1/2000000000 Axe", 1, out), Scaled::Yes);
  EXPECT_EQ(AppendScaledLine("1/abc Axe", 1, out), Scaled::No);
  EXPECT_EQ(AppendScaledLine("1/0 Axe", 1, out), Scaled::BelowOne);
  EXPECT_EQ(AppendScaledLine("#CHILD 1/0.5 RANDOM", 1, out), Scaled::BelowOne);
  // The two written lines run together because no line break is added: line ends are left to the
  // caller.
  EXPECT_EQ(out, "1/2147483647 Axe1/2000000000 Axe");
}

TEST(AppendScaledLine, WithAnItemNeverScalesAGroupHeader) {
  std::string out;
  // The header's last word is the item's own name, so only the rule about headers can make the
  // first call return No. Without an item, the same header is scaled to 1/600.
  const ItemName item{"RANDOM", FileEncoding::Gbk};
  EXPECT_EQ(AppendScaledLine("#CHILD 1/300 RANDOM", 2, out, item), Scaled::No);
  EXPECT_EQ(AppendScaledLine("1/300 RANDOM", 2, out, item), Scaled::Yes);
  EXPECT_EQ(AppendScaledLine("1/300 random", 2, out, item), Scaled::Yes);
  EXPECT_EQ(AppendScaledLine(";1/300 RANDOM", 2, out, item), Scaled::No);
}

// A match starts at the first word after the denominator and compares word by word. The line may
// have more words than the item, never fewer.
TEST_P(HasItemNameTest, MatchesTheWholeItemName) {
  EXPECT_EQ(HasItemName(GetParam().line, Item(GetParam().item), FileEncoding::Gbk),
            GetParam().matches);
}

// Letter case may be folded only for single-byte characters. Folding byte by byte would also
// change the second byte of a two-byte character and make two different items equal. Since words
// are compared, a typed "Gold 900" matches a line with a tab between them, but 9000 is another
// word and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasItemNameTest,
    testing::Values(ItemCase{"Same", "1/100 Axe", "Axe", true},
                    ItemCase{"ItemTextIsTrimmed", "1/100 Axe", "  Axe ", true},
                    ItemCase{"FurtherColumns", "1/100 Axe 3", "Axe", true},
                    ItemCase{"GbkName", "1/100 " + Gbk("斧头"), Gbk("斧头"), true},
                    ItemCase{"LongerName", "1/100 BattleAxe", "Axe", false},
                    ItemCase{"NameWithSuffix", "1/100 Axe2", "Axe", false},
                    // The servers compare item names in either letter case.
                    ItemCase{"OtherCase", "1/100 axe", "Axe", true},
                    ItemCase{"MixedCase", "1/4 Sunpotion", "SunPotion", true},
                    ItemCase{"UpperCase", "1/4 SUNPOTION", "SunPotion", true},
                    ItemCase{"CaseAndLength", "1/4 SunPotions", "SunPotion", false},
                    ItemCase{"LettersAroundGbk", "1/4 " + Gbk("金创药") + "Ab",
                             Gbk("金创药") + "aB", true},
                    // 癆 and 癮 differ only in a trail byte that is a letter's code.
                    ItemCase{"GbkTrailByteLetterIsNotFolded", "1/4 " + Gbk("癆"), Gbk("癮"), false},
                    ItemCase{"GbkTrailByteLetterOtherWay", "1/4 " + Gbk("癮"), Gbk("癆"), false},
                    ItemCase{"GbkTrailByteLetterSame", "1/4 " + Gbk("癮"), Gbk("癮"), true},
                    ItemCase{"NotAnEntry", "Axe", "Axe", false},
                    ItemCase{"NameInAnotherColumn", "1/100 Gold Axe", "Axe", false},
                    ItemCase{"TabAfterDenominator", "1/100\tAxe", "Axe", true},
                    ItemCase{"TypedWordsWithCount", "1/100 Gold\t900", "Gold 900", true},
                    ItemCase{"TypedCountDiffers", "1/100 Gold 9000", "Gold 900", false},
                    ItemCase{"TypedMoreWordsThanTheLine", "1/100 Gold", "Gold 900", false},
                    ItemCase{"GroupHeaderNeverMatches", "#CHILD 1/100 Axe", "Axe", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RemovalCase {
  const char* name;
  std::string line;
  bool removed;
};

class IsEntryToRemoveTest : public testing::TestWithParam<RemovalCase> {};

TEST_P(IsEntryToRemoveTest, RemovesOnlyThatItemAtThatRate) {
  // Rate and item are fixed for every row, so only the line decides. The dereference relies on
  // "100" being accepted as a rate.
  EXPECT_EQ(
      IsEntryToRemove(GetParam().line, *Rate::FromText("100"), Item("Axe"), FileEncoding::Gbk),
      GetParam().removed);
}

// The denominator is compared as digits, ignoring leading zeros: 0100 equals 100, but 1e2 and
// 100.0 do not, although scaling reads 1e2 as 100. The numerator plays no part, so 2/100 is
// removed too. A 100 in the count column is not a rate, so "1/5 Axe 100" stays.
INSTANTIATE_TEST_SUITE_P(RateHundredItemAxe, IsEntryToRemoveTest,
                         testing::Values(RemovalCase{"Exact", "1/100 Axe", true},
                                         RemovalCase{"WithCount", "1/100 Axe 3", true},
                                         RemovalCase{"LeadingZero", "1/0100 Axe", true},
                                         RemovalCase{"OddBlanks", "  1/100   Axe", true},
                                         RemovalCase{"OtherNumerator", "2/100 Axe", true},
                                         RemovalCase{"TabAfterDenominator", "1/100\tAxe", true},
                                         RemovalCase{"TabsAround", "1/\t100\tAxe\t3", true},
                                         RemovalCase{"GroupHeader", "#CHILD 1/100 Axe", false},
                                         RemovalCase{"LongerRate", "1/1000 Axe", false},
                                         RemovalCase{"OtherRate", "1/50 Axe", false},
                                         RemovalCase{"LongerName", "1/100 BattleAxe", false},
                                         RemovalCase{"RateInCountColumn", "1/5 Axe 100", false},
                                         RemovalCase{"Comment", ";1/100 Axe", false},
                                         RemovalCase{"IndentedComment", "  ;1/100 Axe", false},
                                         RemovalCase{"OtherCase", "1/100 axe", true},
                                         RemovalCase{"CommentInOtherCase", ";1/100 AXE", false},
                                         RemovalCase{"NotWholeDigits", "1/1e2 Axe", false},
                                         RemovalCase{"DecimalRate", "1/100.0 Axe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate is whole digits by its type: nothing else can reach the matching.
TEST(Rate, OnlyDigitsThatAreNotAllZerosMakeARate) {
  // Blanks are refused here, not trimmed, and so are bytes outside ASCII.
  for (const char* text : {"1e2", "", " 100", "100 ", "0", "000", "1.5", "+1", "\xa3\xb1"})
    EXPECT_FALSE(Rate::FromText(text)) << text;
  // Leading zeros are allowed as long as some other digit follows.
  for (const char* text : {"1", "007", "100"}) EXPECT_TRUE(Rate::FromText(text)) << text;
}

}  // namespace
}  // namespace droprate::droptable
