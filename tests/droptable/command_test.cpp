/*
 * Checks how typed input becomes a command that can run. PrepareCommand gives back a variant,
 * either a PreparedCommand or the Refusal that explains what is wrong. A table of bad inputs pins
 * the refusals and, where a row has several faults, which one is reported. The other tests cover
 * the limits of a factor, what an accepted command carries on to the edit, and how a monster name
 * or a rate is read from its text. Folders are real temporary ones, reached through
 * SystemFileSystem.
 */
#include "droptable/command.h"

#include <gtest/gtest.h>

#include "droptable/codepage.h"
#include "droptable/system_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::PrintTo;

using testing_support::Gbk;
using testing_support::TempFolder;

// One row of the table. With folderExists false the command is given a path under the temporary
// folder that the test does not create, so a missing folder can be combined with a bad field.
struct RefusalCase {
  const char* name;
  Command command;
  CommandFields fields;
  bool folderExists;
  Refusal refusal;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// Where a row has more than one fault, the expected refusal fixes the order of the checks.
// NoFactorBeforeMissingFolder has neither a factor nor a folder and must report the factor.
// MissingFolderLast has a good factor, so only then does the folder come up.
TEST_P(RefusalTest, RefusesTheFirstBadInputBeforeTouchingAnything) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\n");
  const std::string dropDir = GetParam().folderExists ? folder.path() : folder.path() + "missing/";

  // The encoding is fixed to GBK here because the ItemNotInGbk row needs a target that cannot hold
  // its emoji.
  const auto result = PrepareCommand(GetParam().command, dropDir, GetParam().fields,
                                     EncodingChoice::Gbk, SystemFileSystem());

  // A fatal assertion, since std::get on the wrong alternative throws std::bad_variant_access and
  // would hide the real cause.
  ASSERT_TRUE(std::holds_alternative<Refusal>(result));
  EXPECT_EQ(std::get<Refusal>(result), GetParam().refusal);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
}

// Monsters default to an empty list, which is what the commands that take no list need and what
// ListAfterRateAndItem relies on to be refused.
CommandFields Fields(std::string factor, std::string item, std::string rate,
                     std::vector<std::string> monsters = {}) {
  return {std::move(factor), std::move(item), std::move(rate), std::move(monsters)};
}

// Blank text is treated differently by field: an item of blanks counts as missing, but a factor of
// one blank is invalid. A rate takes no blank at all, so " 100" fails although " 2 " is a good
// factor. An item with a line break would put a second entry, "1/1 Gold", into the file.
// DecimalRate names a monster so that the rate is its only fault; without one, the empty list
// would be a second.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(RefusalCase{"NoFactorBeforeMissingFolder", Command::ScaleAll,
                                Fields("", "", ""), false, Refusal::FactorMissing},
                    RefusalCase{"FactorBeforeItem", Command::ScaleItem, Fields("", "", ""), true,
                                Refusal::FactorMissing},
                    RefusalCase{"BlankItem", Command::ScaleItem, Fields("2", " \t", ""), true,
                                Refusal::ItemMissing},
                    RefusalCase{"RateBeforeItem", Command::AddToAll, Fields("", "", ""), true,
                                Refusal::RateMissing},
                    RefusalCase{"ItemOfRemoval", Command::RemoveFromAll, Fields("", "", "100"),
                                true, Refusal::ItemMissing},
                    RefusalCase{"ListAfterRateAndItem", Command::AddToListed,
                                Fields("", "Axe", "100"), true, Refusal::MonstersMissing},
                    RefusalCase{"RateBeforeList", Command::RemoveFromListed, Fields("", "Axe", ""),
                                true, Refusal::RateMissing},
                    RefusalCase{"LineBreakInItem", Command::AddToAll,
                                Fields("", "Axe\r\n1/1 Gold", "100"), true,
                                Refusal::ItemHasLineBreak},
                    RefusalCase{"ItemNotInGbk", Command::AddToAll, Fields("", "Axe😀", "100"), true,
                                Refusal::NotEncodable},
                    RefusalCase{"BlankFactor", Command::ScaleAll, Fields(" ", "", ""), true,
                                Refusal::FactorInvalid},
                    RefusalCase{"NegativeFactor", Command::ScaleAll, Fields("-1", "", ""), true,
                                Refusal::FactorInvalid},
                    RefusalCase{"FullWidthFactor", Command::ScaleAll, Fields("２", "", ""), true,
                                Refusal::FactorInvalid},
                    RefusalCase{"HugeFactor", Command::ScaleAll, Fields("1e999999", "", ""), true,
                                Refusal::FactorInvalid},
                    // Every product with it overflows: it could change no entry.
                    RefusalCase{"FactorOf2To63", Command::ScaleAll,
                                Fields("9223372036854775808", "", ""), true,
                                Refusal::FactorInvalid},
                    RefusalCase{"FactorBeyondDouble", Command::ScaleAll, Fields("1e500", "", ""),
                                true, Refusal::FactorInvalid},
                    RefusalCase{"ZeroRate", Command::AddToAll, Fields("", "Axe", "000"), true,
                                Refusal::RateInvalid},
                    RefusalCase{"BlankInRate", Command::RemoveFromAll, Fields("", "Axe", " 100"),
                                true, Refusal::RateInvalid},
                    RefusalCase{"DecimalRate", Command::AddToListed,
                                Fields("", "Axe", "1.5", {"Hen"}), true, Refusal::RateInvalid},
                    RefusalCase{"MissingFolderLast", Command::ScaleAll, Fields("2", "", ""), false,
                                Refusal::DropDirMissing}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest accepted factor here, 9223372036854775807, is 2^63 - 1, one below the value that the
// FactorOf2To63 row refuses. Blanks around a number are allowed. On the low side, "1e-9999" is
// above zero as written but too small for a double, so it must be refused like a plain 0.
TEST(PrepareCommand, AcceptsDecimalFactorsAboveZeroOnly) {
  TempFolder folder;
  for (const char* factor : {"0.5", " 2 ", "1e-3", "9223372036854775807"})
    EXPECT_TRUE(std::holds_alternative<PreparedCommand>(
        PrepareCommand(Command::ScaleAll, folder.path(), Fields(factor, "", ""),
                       EncodingChoice::Auto, SystemFileSystem())))
        << factor;
  // Each reads as 0, which would make every chance 1/1.
  for (const char* factor : {"0", ".", "0.00", "-0", "0e5", "1e-9999", "-2"}) {
    const auto prepared = PrepareCommand(Command::ScaleAll, folder.path(), Fields(factor, "", ""),
                                         EncodingChoice::Auto, SystemFileSystem());
    ASSERT_TRUE(std::holds_alternative<Refusal>(prepared)) << factor;
    EXPECT_EQ(std::get<Refusal>(prepared), Refusal::FactorInvalid) << factor;
  }
}

// An Auto choice leaves the encoding open, so the item must be available in both GBK and UTF-8
// until a file's own encoding is known. The leading blank of the item survives in typed() and is
// gone from name(), so the two must not be swapped.
TEST(PrepareCommand, ConvertsTextsAndSpellsMonsterNamesBothWays) {
  TempFolder folder;
  const auto result = PrepareCommand(Command::AddToListed, folder.path(),
                                     Fields("", " 斧头", "100", {"鸡", "鹿", "狼"}),
                                     EncodingChoice::Auto, SystemFileSystem());

  ASSERT_TRUE(std::holds_alternative<PreparedCommand>(result));
  const auto& prepared = std::get<PreparedCommand>(result);
  const auto& add = std::get<AddEntry>(prepared.edit.action);
  EXPECT_EQ(add.item.typed(FileEncoding::Gbk), Gbk(" 斧头")) << "kept untrimmed, as typed";
  EXPECT_EQ(add.item.name(FileEncoding::Gbk), Gbk("斧头"));
  EXPECT_EQ(add.item.typed(FileEncoding::Utf8), " 斧头");
  EXPECT_FALSE(prepared.edit.encoding) << "each file in its own";
  EXPECT_EQ(add.rate.typed(), "100");
  ASSERT_EQ(prepared.monsters.size(), 3u);
  EXPECT_EQ(prepared.monsters[1].shown, "鹿");
  // The comparison is of whole vectors, so the order counts too: the UTF-8 spelling first, then
  // the GBK one.
  EXPECT_EQ(prepared.monsters[1].spellings, (std::vector<std::string>{"鹿", Gbk("鹿")}));
  EXPECT_EQ(prepared.directory.path(), folder.path());
}

// ".txt" is cut in the letter case the file system tells apart.
TEST(ListedMonsterName, CutsBeforeTxtAndTrimsOnlyTheTypedText) {
  // Two results are kept per name because only the cut depends on letter case; the trimming is the
  // same either way.
  struct Case {
    std::string typed;
    std::string listed;  // where names tell letter case apart
    std::string listedIgnoringCase;
  };
  // Blanks are trimmed before the cut, not after: "Hen .txt" has none at its ends, so the cut
  // leaves "Hen " with its blank. The cut is made at the first match, wherever it stands:
  // "Hen.Txt.TXT" gives "Hen" when case is ignored, and "Hen.TXTile" loses "ile" as well. Where
  // case counts, neither holds ".txt", so both stay whole.
  const Case cases[] = {
      {"Hen.txt", "Hen", "Hen"},
      {"Hen", "Hen", "Hen"},
      {"  Hen  ", "Hen", "Hen"},
      {"Hen.txt.bak", "Hen", "Hen"},
      {"Hen.TXT", "Hen.TXT", "Hen"},
      {"Hen.Txt.TXT", "Hen.Txt.TXT", "Hen"},
      {"Hen.TXTile", "Hen.TXTile", "Hen"},
      {"Hen .txt", "Hen ", "Hen "},
      {"鸡.txt", "鸡", "鸡"},
      {"鸡.tXt", "鸡.tXt", "鸡"},
      {"Hen.tx", "Hen.tx", "Hen.tx"},
  };
  for (const Case& c : cases) {
    for (const bool ignoreCase : {false, true}) {
      const auto result = ListedMonsterName(c.typed, ignoreCase);
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.typed;
      EXPECT_EQ(std::get<std::string>(result), ignoreCase ? c.listedIgnoringCase : c.listed)
          << c.typed << (ignoreCase ? ", ignoring case" : "");
    }
  }
}

// Two forms of one rate: typed() holds the text to write, and number() the digits to compare, so
// that "0100" and "100" count as equal.
TEST(Rate, KeepsItsDigitsAndComparesWithoutLeadingZeros) {
  const auto rate = Rate::FromText("0100");
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->typed(), "0100");
  EXPECT_EQ(rate->number(), "100");
}

// A name can become blank only after the cut: " .txt " is trimmed to ".txt", and cutting that
// leaves nothing. The upper-case form needs ignoreCase for the same result. Both slash and
// backslash are refused as separators, on whatever platform the test runs, so a listed name cannot
// lead out of the folder.
TEST(ListedMonsterName, RefusesBlankNamesAndPaths) {
  EXPECT_EQ(std::get<Refusal>(ListedMonsterName(" \t", false)), Refusal::NameMissing);
  EXPECT_EQ(std::get<Refusal>(ListedMonsterName(" .txt ", false)), Refusal::NameMissing);
  EXPECT_EQ(std::get<Refusal>(ListedMonsterName(" .TXT ", true)), Refusal::NameMissing);
  EXPECT_EQ(std::get<Refusal>(ListedMonsterName("../Hen", false)), Refusal::NameHasSeparator);
  EXPECT_EQ(std::get<Refusal>(ListedMonsterName("sub\\Hen.txt", false)), Refusal::NameHasSeparator);
}

}  // namespace
}  // namespace droprate::droptable
