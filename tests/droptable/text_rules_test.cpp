#include "droptable/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/print_case.h"

namespace droptable {
namespace {

using testing_support::PrintTo;

using namespace std::string_view_literals;

TEST(Trim, RemovesEveryByteUpToSpaceAtBothEnds) {
  EXPECT_EQ(Trim("\t \r"), "");
  EXPECT_EQ(Trim("  1/100 Axe\r\n"), "1/100 Axe");
  EXPECT_EQ(Trim("\x01"
                 "a b"
                 "\x1f"),
            "a b");
  // Bytes above 0x20, such as the lead bytes of GBK characters, are kept.
  EXPECT_EQ(Trim("\xb8\xab "), "\xb8\xab");
}

TEST(Position, IsOneBasedAndZeroForEmptyOrMissing) {
  EXPECT_EQ(Position("/", "1/100"), 2u);
  EXPECT_EQ(Position("x", "1/100"), 0u);
  EXPECT_EQ(Position("", "1/100"), 0u);
  EXPECT_EQ(Position("/", ""), 0u);
  EXPECT_FALSE(Contains("Axe", ""));
  EXPECT_FALSE(Contains("Axe", "axe"));
}

struct BetweenCase {
  const char* name;
  std::string_view text;
  std::string_view expected;
};

class TextBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsTheDenominator) {
  EXPECT_EQ(TextBetween(GetParam().text, "/", " "), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTest,
                         testing::Values(BetweenCase{"Plain", "1/100 Axe", "100"},
                                         BetweenCase{"BlankAfterSlashIsKept", "1/ 100 Axe", " 100"},
                                         BetweenCase{"NoBlankAfterSlash", "Axe 1/100", ""},
                                         BetweenCase{"NoSlash", "100 Axe", ""},
                                         BetweenCase{"TabInside", "1/100\t200 Axe", "100\t200"},
                                         BetweenCase{"OneDigit", "1/1 A", "1"},
                                         BetweenCase{"TwoBlanks", "1/  A", " "},
                                         BetweenCase{"SlashAtEnd", "1/", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  std::string text;
  long double expected;
};

class ParseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, Parses) {
  const auto value = ParseNumber(GetParam().text);
  ASSERT_TRUE(value.has_value());
  // Exact, but for 10^500, which a C library's pow may miss by an ulp.
  EXPECT_LE(std::fabs(*value - GetParam().expected), std::fabs(GetParam().expected) * 1e-18L);
}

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

class ParseNumberFailure : public testing::TestWithParam<std::pair<const char*, std::string_view>> {
};

TEST_P(ParseNumberFailure, IsRejected) { EXPECT_FALSE(ParseNumber(GetParam().second).has_value()); }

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

TEST(ParseNumber, ValueBeyondExtendedPrecisionFails) {
  EXPECT_FALSE(ParseNumber("1e4999").has_value());
  EXPECT_FALSE(ParseNumber(std::string(5000, '9')).has_value());
}

TEST(FormatDenominator, PlainDigitsBelowTenToTheFifteenth) {
  EXPECT_EQ(FormatDenominator(0), "0");
  EXPECT_EQ(FormatDenominator(200), "200");
  EXPECT_EQ(FormatDenominator(-200), "-200");
  EXPECT_EQ(FormatDenominator(999'999'999'999'999), "999999999999999");
}

TEST(FormatDenominator, FifteenSignificantDigitsWithExponentAbove) {
  EXPECT_EQ(FormatDenominator(1'000'000'000'000'000), "1E15");
  EXPECT_EQ(FormatDenominator(1'234'567'890'123'456'789), "1.23456789012346E18");
  EXPECT_EQ(FormatDenominator(std::numeric_limits<std::int64_t>::min()), "-9.22337203685478E18");
  // What is written parses back to nearly the same value.
  EXPECT_EQ(*ParseNumber(FormatDenominator(1'000'000'000'000'000)), 1e15L);
}

TEST(MakeDropEntry, KeepsTheTextsAsTyped) {
  EXPECT_EQ(MakeDropEntry("100", "Axe"), "1/100 Axe");
  EXPECT_EQ(MakeDropEntry("100", " Axe"), "1/100  Axe");
}

}  // namespace
}  // namespace droptable
