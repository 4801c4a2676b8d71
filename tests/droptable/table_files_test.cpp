/*
 * Checks how the path in a call line is matched to a real file below a given folder. The fixture
 * builds a small tree on disk, and its Locate helper runs ReadCall and hands the result to
 * LocateTable, so each case is written as a plain call line. A table that cannot be used comes
 * back as a TableRefusal in the result, apart from the returned error, which is expected to stay
 * empty throughout.
 */
#include "droptable/table_files.h"

#include <gtest/gtest.h>

#include "droptable/system_file_system.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::TempFolder;

// GBK: 爆率文件, 新手小怪.
#define FOLDER_GBK "\xB1\xAC\xC2\xCA\xCE\xC4\xBC\xFE"
#define TABLE_GBK "\xD0\xC2\xCA\xD6\xD0\xA1\xB9\xD6"

// GoogleTest builds a new fixture for each test, so files one test adds are not there in the next.
// The members at the end have their initialisers run before the constructor body, which already
// needs the folder.
class LocateTableTest : public testing::Test {
 protected:
  LocateTableTest() {
    folder.MakeFolder("QuestDiary");
    folder.MakeFolder("QuestDiary/爆率文件");
    folder.Write("QuestDiary/爆率文件/新手小怪.txt", "[@L]\n{\n1/5 A\n}\n");
    folder.MakeFolder("QuestDiary/Tables");
    folder.Write("QuestDiary/Tables/boss.txt", "");
    // A folder with a table's name, for the case where the last part of the path exists but is no
    // file.
    folder.MakeFolder("QuestDiary/Tables/folder.txt");
  }
  std::variant<LocatedTable, TableRefusal> Locate(const std::string& line,
                                                  FileEncoding encoding = FileEncoding::Gbk) {
    const auto call = ReadCall(line, encoding);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. If the line was refused, std::get below throws and ends the test.
    EXPECT_TRUE(std::holds_alternative<TableCall>(call)) << line;
    std::variant<LocatedTable, TableRefusal> located = TableRefusal::Missing;
    const auto error = LocateTable(fs, folder.PathOf("QuestDiary") + fs.Separator(),
                                   std::get<TableCall>(call), encoding, located);
    EXPECT_FALSE(error) << line;
    return located;
  }
  // Gives a refused table a text that equals none of the expected paths, so the comparison fails
  // with both values shown instead of throwing.
  std::string PathOf(const std::variant<LocatedTable, TableRefusal>& located) {
    return std::holds_alternative<LocatedTable>(located) ? std::get<LocatedTable>(located).path
                                                         : std::string("refused");
  }

  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
};

TEST_F(LocateTableTest, NamesAreMatchedInAnyCaseAndInEitherEncoding) {
  // Both sides go through AbsolutePath, so only the file reached is compared and not how its path
  // is spelled.
  const std::string table = fs.AbsolutePath(folder.PathOf("QuestDiary/爆率文件/新手小怪.txt"));
  // The calling file in GBK, its names found under their UTF-8 names.
  EXPECT_EQ(fs.AbsolutePath(PathOf(Locate("#CALL [\\" FOLDER_GBK "\\" TABLE_GBK ".TXT] @L"))),
            table);
  EXPECT_EQ(
      fs.AbsolutePath(PathOf(Locate("#CALL [/爆率文件/新手小怪.Txt] @L", FileEncoding::Utf8))),
      table);
  // A path without a leading slash starts from the same folder.
  EXPECT_EQ(fs.AbsolutePath(PathOf(Locate("#CALL [TABLES\\BOSS.TXT] @L"))),
            fs.AbsolutePath(folder.PathOf("QuestDiary/Tables/boss.txt")));
}

// std::get throws if a table was located after all, which fails the test as well.
TEST_F(LocateTableTest, WhatIsNoTableIsRefused) {
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Tables\\none.txt] @L")), TableRefusal::Missing);
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Nowhere\\boss.txt] @L")),
            TableRefusal::Missing);
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Tables\\folder.txt] @L")),
            TableRefusal::NotAFile);
  // A file in the middle of the path gives NotAFile, whereas a folder that does not exist gives
  // Missing, as above.
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Tables\\boss.txt\\x.txt] @L")),
            TableRefusal::NotAFile);
}

TEST_F(LocateTableTest, NamesInAnotherCaseAreNamedAndTheExactOneTaken) {
  SKIP_ON_WINDOWS("names differing only in case are one file there");
  folder.Write("QuestDiary/Tables/Boss.txt", "");
  folder.Write("QuestDiary/Tables/BOSS.txt", "");
  const auto located = Locate("#CALL [\\Tables\\Boss.txt] @L");
  ASSERT_TRUE(std::holds_alternative<LocatedTable>(located));
  const LocatedTable& table = std::get<LocatedTable>(located);
  EXPECT_EQ(table.path, folder.PathOf("QuestDiary/Tables/Boss.txt"));
  // The name taken is not listed among the others, and the list is in byte order: "O" is 0x4F and
  // "o" 0x6F, so BOSS.txt comes before boss.txt.
  EXPECT_EQ(table.otherNames,
            (std::vector<std::string>{folder.PathOf("QuestDiary/Tables/BOSS.txt"),
                                      folder.PathOf("QuestDiary/Tables/boss.txt")}));
  // Without an exact one, the first in byte order.
  EXPECT_EQ(PathOf(Locate("#CALL [\\Tables\\bOSS.txt] @L")),
            folder.PathOf("QuestDiary/Tables/BOSS.txt"));
}

// Covers a link as a folder on the way and a link as the file itself. Both targets exist, so it is
// the link that causes the refusal and not a missing file.
TEST_F(LocateTableTest, ALinkIsNeverFollowed) {
  SKIP_ON_WINDOWS("links need privileges there");
  TempFolder outside;
  outside.Write("x.txt", "[@L]\n{\n1/1 Gold\n}\n");
  folder.MakeLink("QuestDiary/Out", outside.path());
  folder.MakeLink("QuestDiary/Tables/link.txt", outside.PathOf("x.txt"));
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Out\\x.txt] @L")), TableRefusal::ThroughLink);
  EXPECT_EQ(std::get<TableRefusal>(Locate("#CALL [\\Tables\\link.txt] @L")),
            TableRefusal::ThroughLink);
}

}  // namespace
}  // namespace droprate::droptable
