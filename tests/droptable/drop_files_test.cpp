#include "droptable/drop_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/print_case.h"
#include "support/faulty_file_system.h"
#include "support/file_error_text.h"
#include "support/temp_folder.h"

namespace droptable {
namespace {

using testing_support::PrintTo;

using testing_support::Call;
using testing_support::FaultyFileSystem;
using testing_support::FileErrorText;
using testing_support::TempFolder;
using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, CutsAtEveryKindOfBreak) { EXPECT_EQ(SplitLines(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    testing::Values(SplitCase{"Empty", "", {}},
                    SplitCase{"CrLfTwice", "a\r\n\r\nb", {"a", "", "b"}},
                    SplitCase{"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                    SplitCase{"FinalBreakAddsNoLine", "a\n", {"a"}},
                    SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
                    SplitCase{"LoneCr", "\r", {""}},
                    SplitCase{"NulIsAnOrdinaryByte", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinLines, EndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

class DropFilesTest : public testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(DropFilesTest, ResolveDropDir) {
  folder.MakeFolder("drops");
  const std::string programFolder = "/opt/droprate/";
  struct Case {
    std::string field;
    std::string dropDir;
    bool tookProgramFolder;
  };
  const std::vector<Case> cases{
      {"", programFolder, true},
      {"drops", programFolder, true},
      {"  " + folder.path() + "drops/  ", folder.path() + "drops/", false},
      {folder.path() + "drops", folder.path() + "drops/", false},  // an existing folder
      {folder.path() + "missing", folder.path() + "missing", false},
      {"C:\\game\\drops\\", "C:\\game\\drops\\", false},  // a typed backslash counts too
      // 0x5C as the second byte of a GBK character still counts as a separator.
      {" \xd8\x5c ", "\xd8\x5c", false},
  };
  for (const Case& c : cases) {
    const ResolvedDropDir resolved = ResolveDropDir(c.field, programFolder);
    EXPECT_EQ(resolved.dropDir, c.dropDir) << "field: " << c.field;
    EXPECT_EQ(resolved.tookProgramFolder, c.tookProgramFolder) << "field: " << c.field;
  }
}

TEST_F(DropFilesTest, ListDropFilesFindsTxtInAnyCaseSortedByBytes) {
  for (const char* name : {"b.txt", "A.TXT", "c.Txt", ".txt", "e.txt.bak", "f.tx", ".g.txt.Ab12Cd.tmp"})
    folder.Write(name, "");
  folder.MakeFolder("d.txt");
  EXPECT_EQ(ListDropFiles(folder.path()), (Lines{".txt", "A.TXT", "b.txt", "c.Txt", "d.txt"}));
  EXPECT_TRUE(ListDropFiles(folder.path() + "missing/").empty());
}

TEST_F(DropFilesTest, ListDropFilesWithANamePrefix) {
  for (const char* name : {"drops1.txt", "Drops2.txt", "other.txt"}) folder.Write(name, "");
  EXPECT_EQ(ListDropFiles(folder.path() + "drops"), (Lines{"Drops2.txt", "drops1.txt"}));
}

TEST_F(DropFilesTest, FileExistsOnlyForThingsThatAreNotFolders) {
  folder.Write("a.txt", "");
  folder.MakeFolder("d.txt");
  folder.MakeLink("link.txt", "a.txt");
  folder.MakeLink("dangling.txt", "nowhere.txt");
  EXPECT_TRUE(FileExists(folder.PathOf("a.txt")));
  EXPECT_TRUE(FileExists(folder.PathOf("link.txt")));
  EXPECT_FALSE(FileExists(folder.PathOf("d.txt")));
  EXPECT_FALSE(FileExists(folder.PathOf("dangling.txt")));
  EXPECT_FALSE(FileExists(folder.PathOf("missing.txt")));
}

TEST_F(DropFilesTest, LoadThenSaveNormalisesLineBreaks) {
  folder.Write("a.txt", "1/100 Axe\n;note\n\nlast");
  SaveLines(folder.PathOf("a.txt"), LoadLines(folder.PathOf("a.txt")));
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n;note\r\n\r\nlast\r\n");
}

TEST_F(DropFilesTest, NothingAfterANulByteIsLost) {
  const std::string bytes("1/100 A\0xe\r\n1/5 Bow\r\n", 21);
  folder.Write("a.txt", bytes);
  SaveLines(folder.PathOf("a.txt"), LoadLines(folder.PathOf("a.txt")));
  EXPECT_EQ(folder.Read("a.txt"), bytes);
}

TEST_F(DropFilesTest, LoadErrorsNameTheAbsolutePath) {
  folder.MakeFolder("d.txt");
  EXPECT_EQ(FileErrorText([&] { LoadLines(folder.PathOf("missing.txt")); }),
            "Cannot open file \"" + folder.PathOf("missing.txt") + "\". No such file or directory");
  EXPECT_EQ(FileErrorText([&] { LoadLines(folder.PathOf("d.txt")); }),
            "Cannot open file \"" + folder.PathOf("d.txt") + "\". Is a directory");
}

TEST_F(DropFilesTest, RelativePathsAreShownAbsolute) {
  EXPECT_EQ(AbsolutePath("/a/./b//c.txt"), "/a/b/c.txt");
  EXPECT_EQ(AbsolutePath("x.txt"), std::filesystem::current_path() / "x.txt");
}

TEST_F(DropFilesTest, SaveRefusesAReadOnlyFileAndKeepsIt) {
  folder.Write("a.txt", "1/100 Axe\n", 0444);
  EXPECT_EQ(FileErrorText([&] { SaveLines(folder.PathOf("a.txt"), {"changed"}); }),
            "Cannot create file \"" + folder.PathOf("a.txt") + "\". Permission denied");
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Names(), Lines{"a.txt"});
}

TEST_F(DropFilesTest, SaveKeepsPermissionsAndLinks) {
  folder.MakeLink("link.txt", "target.txt");
  // 0666 and 0775 have bits a usual umask takes away when a file is created.
  for (const mode_t mode : {0640, 0666, 0775}) {
    folder.Write("target.txt", "old\n", mode);
    SaveLines(folder.PathOf("link.txt"), {"new"});

    EXPECT_TRUE(std::filesystem::is_symlink(folder.PathOf("link.txt")));
    EXPECT_EQ(folder.Read("target.txt"), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(folder.PathOf("target.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(folder.Names(), (Lines{"link.txt", "target.txt"}));
  }
}

struct SaveFault {
  const char* name;
  Call call;
  int error;
  std::string expected;  // what() with {path} for the file's path
};

class SaveFaultTest : public testing::TestWithParam<SaveFault> {};

TEST_P(SaveFaultTest, OldBytesSurviveAndNoTemporaryIsLeft) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\n");
  FaultyFileSystem fs;
  fs.Fail(GetParam().call, GetParam().error);
  std::string expected = GetParam().expected;
  if (const auto at = expected.find("{path}"); at != std::string::npos)
    expected.replace(at, 6, folder.PathOf("a.txt"));

  EXPECT_EQ(FileErrorText([&] { SaveLines(folder.PathOf("a.txt"), {"1/200 Axe"}, fs); }), expected);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Names(), Lines{"a.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    testing::Values(
        SaveFault{"CreateFails", Call::CreateTemporary, EROFS,
                  "Cannot create file \"{path}\". Read-only file system"},
        SaveFault{"DiskFull", Call::Write, ENOSPC, "Stream write error"},
        SaveFault{"WriteFails", Call::Write, EIO, "Stream write error"},
        SaveFault{"CloseFails", Call::Close, EIO, "Stream write error"},
        SaveFault{"RenameFails", Call::Rename, EACCES, "Cannot create file \"{path}\". Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFilesTest, AppendEndsAnUnfinishedLastLineFirst) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1/5 Bow", "1/5 Bow\r\n1/100 Axe\r\n"},
      {"1/5 Bow\n", "1/5 Bow\n1/100 Axe\r\n"},
      {"1/5 Bow\r", "1/5 Bow\r1/100 Axe\r\n"},
      {"", "1/100 Axe\r\n"},
  };
  for (const auto& [before, after] : cases) {
    folder.Write("a.txt", before);
    AppendLine(folder.PathOf("a.txt"), "1/100 Axe");
    EXPECT_EQ(folder.Read("a.txt"), after) << "before: " << before;
  }
}

TEST_F(DropFilesTest, AppendNeverCreatesOrWritesAReadOnlyFile) {
  folder.Write("ro.txt", "1/5 Bow\r\n", 0444);
  EXPECT_THROW(AppendLine(folder.PathOf("missing.txt"), "1/100 Axe"), FileError);
  EXPECT_THROW(AppendLine(folder.PathOf("ro.txt"), "1/100 Axe"), FileError);
  EXPECT_EQ(folder.Names(), Lines{"ro.txt"});
  EXPECT_EQ(folder.Read("ro.txt"), "1/5 Bow\r\n");
}

TEST_F(DropFilesTest, AnAppendThatFailsPartWayIsUndone) {
  folder.Write("a.txt", "1/5 Bow");
  FaultyFileSystem fs;
  fs.LimitWrites(4);
  fs.Fail(Call::Write, ENOSPC, 2);
  EXPECT_THROW(AppendLine(folder.PathOf("a.txt"), "1/100 Axe", fs), FileError);
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Bow");
}

}  // namespace
}  // namespace droptable
