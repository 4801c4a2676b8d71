/*
 * Checks the reading, listing, saving and appending of drop files against real files in a
 * temporary folder. The fixture opens that folder as a DropDirectory and hands it to DropFiles,
 * through which most tests go; one test runs the same append on the disk and on an overlay that
 * must leave the disk alone. Errors come back as values, an empty optional meaning success, so
 * EXPECT_FALSE on a result means that the call worked. Plain tests beside these cover the line
 * helpers and the wording of file errors for the command line and the window.
 */
#include "droptable/drop_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "droptable/overlay_file_system.h"
#include "droptable/system_file_system.h"
#include "support/file_error_text.h"
#include "support/lines.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::JoinLines;
using testing_support::SplitLines;

using testing_support::PrintTo;

using testing_support::ErrorText;
using testing_support::Expected;
using testing_support::TempFolder;
using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

// These helpers are tested first because the fixture's Load and Save pass file contents through
// them, so a wrong split would show up as a wrong file.
TEST_P(SplitLinesTest, CutsAtEveryKindOfBreak) {
  EXPECT_EQ(SplitLines(GetParam().bytes), GetParam().lines);
}

// A CR followed by LF is one break, but LF followed by CR is two: in "a\n\rb" the LF ends "a" and
// the CR ends an empty line. A break ends a line and does not begin one, so "\r" gives one empty
// line and "" gives none. The NUL case passes its length, 5, because a string built from the bare
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, SplitLinesTest,
                         testing::Values(SplitCase{"Empty", "", {}},
                                         SplitCase{"CrLfTwice", "a\r\n\r\nb", {"a", "", "b"}},
                                         SplitCase{"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                                         SplitCase{"FinalBreakAddsNoLine", "a\n", {"a"}},
                                         SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
                                         SplitCase{"LoneCr", "\r", {""}},
                                         SplitCase{"NulIsAnOrdinaryByte",
                                                   std::string("a\0b\nc", 5),
                                                   {std::string("a\0b", 3), "c"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last line gets its break as well, so splitting and joining a text without a final break adds
// one.
TEST(JoinLines, EndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

// The order of the members matters, since they are initialised as declared: directory needs folder
// and fs, and files needs fs and directory. Open's result is dereferenced unchecked, which relies
// on the temporary folder existing by then. GoogleTest builds a new fixture for each test, so
// files do not carry over.
class DropFilesTest : public testing::Test {
 protected:
  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  DropDirectory directory = *DropDirectory::Open(folder.path(), fs);
  DropFiles files{fs, directory};

  // Compares the error's text rather than only its absence, so that a failure prints what went
  // wrong. It has to be EXPECT: an ASSERT returns without a value, which does not compile in a
  // function that returns lines.
  std::vector<std::string> Load(const std::string& name) {
    std::string bytes;
    EXPECT_EQ(ErrorText(files.Load(folder.PathOf(name), bytes)), "(no error)");
    return SplitLines(bytes);
  }
  // Ends the lines with CR LF before saving, and hands the error back unchecked so that tests can
  // expect a refusal.
  std::optional<FileError> Save(const std::string& name, const Lines& lines) {
    return files.Save(folder.PathOf(name), JoinLines(lines));
  }
};

TEST_F(DropFilesTest, TheDirectoryIsAnExistingFolderWithItsSeparator) {
  folder.MakeFolder("drops");
  folder.Write("file.txt", "");
  const char separator = fs.Separator();
  EXPECT_EQ(DropDirectory::Open(folder.path() + "drops", fs)->path(),
            folder.path() + "drops" + separator);
  // The path is tidied, not just given a separator: "./" goes and the doubled slash becomes one.
  EXPECT_EQ(DropDirectory::Open(folder.path() + "./drops//", fs)->path(),
            folder.path() + "drops" + separator);
  if (!testing_support::kWindows) {
    // The link keeps its own name in the path; it is not replaced by the folder it leads to.
    folder.MakeLink("linked", "drops");
    EXPECT_EQ(DropDirectory::Open(folder.path() + "linked", fs)->path(), folder.path() + "linked/");
  }
  EXPECT_FALSE(DropDirectory::Open(folder.path() + "missing", fs));
  EXPECT_FALSE(DropDirectory::Open(folder.path() + "file.txt", fs));
  // An empty path is refused, although "." is accepted just below: no text must not quietly mean
  // the current folder.
  EXPECT_FALSE(DropDirectory::Open("", fs));
  const auto relative = DropDirectory::Open(".", fs);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->path(), std::filesystem::current_path().string() + separator);
}

// Only the end of the name decides: "e.txt.bak" and the ".tmp" name are left out, while ".txt"
// alone is in. The folder d.txt is listed too, as the listing goes by name and leaves it to Load
// to refuse it. Sorting by bytes puts "." (0x2E) before "A" (0x41) and "A" before "b" (0x62),
// whatever the locale.
TEST_F(DropFilesTest, ListingFindsTxtInAnyCaseSortedByBytes) {
  for (const char* name :
       {"b.txt", "A.TXT", "c.Txt", ".txt", "e.txt.bak", "f.tx", ".g.txt.Ab12Cd.tmp"})
    folder.Write(name, "");
  folder.MakeFolder("d.txt");
  const NameList names = directory.ListDropFileNames(fs);
  Lines listed;
  for (std::size_t i = 0; i < names.size(); ++i) listed.emplace_back(names[i]);
  EXPECT_EQ(listed, (Lines{".txt", "A.TXT", "b.txt", "c.Txt", "d.txt"}));
}

// A folder named without its separator is that folder, never a prefix of
// names beside it.
TEST_F(DropFilesTest, AFolderWithoutItsSeparatorIsNotANamePrefix) {
  folder.MakeFolder("drops");
  folder.Write("drops/inside.txt", "");
  folder.Write("drops_backup.txt", "");
  const auto drops = DropDirectory::Open(folder.path() + "drops", fs);
  ASSERT_TRUE(drops);
  const NameList names = drops->ListDropFileNames(fs);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "inside.txt");
}

// LF becomes CR LF, the empty line stays, and the unfinished "last" gets a break. Loading and
// saving is thus not byte for byte unless the file already has this form.
TEST_F(DropFilesTest, LoadThenSaveNormalisesLineBreaks) {
  folder.Write("a.txt", "1/100 Axe\n;note\n\nlast");
  EXPECT_FALSE(Save("a.txt", Load("a.txt")));
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n;note\r\n\r\nlast\r\n");
}

TEST_F(DropFilesTest, NothingAfterANulByteIsLost) {
  // The length is given because the text holds a NUL: 12 bytes for the first line with its break
  // and 9 for the second. The breaks are already CR LF, so the saved file must equal the original
  // exactly.
  const std::string bytes("1/100 A\0xe\r\n1/5 Bow\r\n", 21);
  folder.Write("a.txt", bytes);
  EXPECT_FALSE(Save("a.txt", Load("a.txt")));
  EXPECT_EQ(folder.Read("a.txt"), bytes);
}

TEST_F(DropFilesTest, LoadErrorsAreDataNamingTheAbsolutePath) {
  folder.MakeFolder("d.txt");
  std::string bytes;
  const auto missing = files.Load(folder.PathOf("missing.txt"), bytes);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, FileErrorKind::Open);
  EXPECT_EQ(missing->code, Expected(Condition::NotFound).code);
  EXPECT_EQ(missing->path, folder.PathOf("missing.txt"));
  // A folder with a drop file's name fails with kind Open, like a missing file; only the code
  // tells the two apart.
  const auto directoryError = files.Load(folder.PathOf("d.txt"), bytes);
  ASSERT_TRUE(directoryError);
  EXPECT_EQ(directoryError->kind, FileErrorKind::Open);
  EXPECT_EQ(directoryError->code, Expected(Condition::IsDirectory).code);
}

// Open and Create errors name the path and quote the platform's message, but a Write error gives
// fixed words and drops both. Callers that need the file's name in that case must add it
// themselves.
TEST(FormatFileError, GivesTheTextsUsersKnow) {
  EXPECT_EQ(texts::FormatFileError(
                {FileErrorKind::Open, "/d/a.txt", ENOENT, "No such file or directory"}),
            "Cannot open file \"/d/a.txt\". No such file or directory");
  EXPECT_EQ(
      texts::FormatFileError({FileErrorKind::Create, "/d/a.txt", EACCES, "Permission denied"}),
      "Cannot create file \"/d/a.txt\". Permission denied");
  EXPECT_EQ(
      texts::FormatFileError({FileErrorKind::Write, "/d/a.txt", ENOSPC, "No space left on device"}),
      "Stream write error");
  // Our own checks' refusals carry no message: the cause gives the words.
  EXPECT_EQ(
      texts::FormatFileError({FileErrorKind::Open, "/d/a.txt", 0, {}, FileErrorCause::LinkOutside}),
      "Cannot open file \"/d/a.txt\". Link leads outside the drop folder");
}

// The command line's lines begin with what could not be done to which file
// in Chinese, the platform's line after it; the window's with the platform's.
TEST(DescribeFileError, BeginsInChineseOnTheCommandLine) {
  // Stands in for a conversion of the text to the output's encoding, leaving the bytes alone so
  // that the expected lines can be written as they are.
  const auto asIs = [](std::string_view text) { return std::string(text); };
  // The reason line depends on the error: the first case sets no reason and gets none,
  // AccessDenied gets a Chinese phrase, and DiskFull also quotes the platform's message, because
  // "Stream write error" has not shown it.
  const struct {
    FileError error;
    Lines commandLine;
    Lines window;
  } cases[] = {
      {{FileErrorKind::Open, "/d/a.txt", ENOENT, "No such file or directory"},
       {"无法打开文件「/d/a.txt」", "Cannot open file \"/d/a.txt\". No such file or directory"},
       {"Cannot open file \"/d/a.txt\". No such file or directory"}},
      {{FileErrorKind::Create, "/d/a.txt", EACCES, "Permission denied", FileErrorCause::System,
        ErrorReason::AccessDenied},
       {"无法创建文件「/d/a.txt」", "Cannot create file \"/d/a.txt\". Permission denied",
        "原因：没有权限"},
       {"Cannot create file \"/d/a.txt\". Permission denied", "原因：没有权限"}},
      // The platform's line names no file: the Chinese one does.
      {{FileErrorKind::Write, "/d/a.txt", ENOSPC, "No space left on device", FileErrorCause::System,
        ErrorReason::DiskFull},
       {"无法写入文件「/d/a.txt」", "Stream write error",
        "原因：磁盘空间不足（No space left on device）"},
       {"Stream write error", "文件：/d/a.txt", "原因：磁盘空间不足（No space left on device）"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::DescribeFileError(c.error, asIs, texts::FileErrorFirstLine::Chinese),
              c.commandLine);
    // Without the last argument the window's form is chosen, so that is the default which a caller
    // gets by leaving it out.
    EXPECT_EQ(texts::DescribeFileError(c.error, asIs), c.window);
  }
}

// The refusal has kind Create although the file exists, unlike a refused Append, which has kind
// Open. The listing at the end shows that the failed save left no other file beside it.
TEST_F(DropFilesTest, SaveRefusesAReadOnlyFileAndKeepsIt) {
  folder.Write("a.txt", "1/100 Axe\n", 0444);
  const auto error = Save("a.txt", {"changed"});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, FileErrorKind::Create);
  EXPECT_EQ(error->code, Expected(Condition::AccessDenied).code);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Names(), Lines{"a.txt"});
}

TEST_F(DropFilesTest, SaveKeepsPermissionsAndLinks) {
  SKIP_ON_WINDOWS("permission bits and symbolic links");
  // The link is made before its target exists; the first Write in the loop creates the target.
  folder.MakeLink("link.txt", "target.txt");
  // 0666 and 0775 have bits a usual umask takes away when a file is created.
  for (const mode_t mode : {0640, 0666, 0775}) {
    folder.Write("target.txt", "old\n", mode);
    EXPECT_FALSE(Save("link.txt", {"new"}));

    EXPECT_TRUE(std::filesystem::is_symlink(folder.PathOf("link.txt")));
    EXPECT_EQ(folder.Read("target.txt"), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(folder.PathOf("target.txt").c_str(), &info), 0);
    // st_mode also holds the file type. The mask 07777 leaves the permission bits together with
    // set-user-ID, set-group-ID and sticky, so a stray one of those would fail the test as well.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(folder.Names(), (Lines{"link.txt", "target.txt"}));
  }
}

// A lone CR counts as a finished line, so no break is added after it. An empty file has no line to
// finish and must not begin with a blank one. Unlike Save, Append leaves the existing breaks as
// they are: "1/5 Bow\n" keeps its LF.
TEST_F(DropFilesTest, AppendEndsAnUnfinishedLastLineFirst) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1/5 Bow", "1/5 Bow\r\n1/100 Axe\r\n"},
      {"1/5 Bow\n", "1/5 Bow\n1/100 Axe\r\n"},
      {"1/5 Bow\r", "1/5 Bow\r1/100 Axe\r\n"},
      {"", "1/100 Axe\r\n"},
  };
  for (const auto& [before, after] : cases) {
    folder.Write("a.txt", before);
    EXPECT_FALSE(files.Append(folder.PathOf("a.txt"), "1/100 Axe"));
    EXPECT_EQ(folder.Read("a.txt"), after) << "before: " << before;
  }
}

// One opening looks and appends: the file's end first, all of it where the
// chooser asks (what it chose of the end is then not written), nothing where
// it chooses nothing. The same on the disk and on a dry run's overlay.
TEST_F(DropFilesTest, AnAppendLooksAtTheEndThenAtAllWhereAsked) {
  struct Look {
    std::string content;
    bool whole;
  };
  for (const bool overlay : {false, true}) {
    // Made anew for each pass, so the overlay holds nothing from before; it is told which file it
    // may be asked about.
    OverlayFileSystem dry(SystemFileSystem(), {folder.PathOf("a.txt")});
    FileSystem& fs = overlay ? static_cast<FileSystem&>(dry) : SystemFileSystem();
    // Reads through the file system under test, since on the overlay the appended bytes can be
    // seen only there.
    const auto readBack = [&] {
      std::string bytes;
      EXPECT_FALSE(fs.ReadFile(folder.PathOf("a.txt"), bytes));
      return bytes;
    };
    folder.Write("a.txt", "0123456789");
    std::vector<Look> looks;
    // The file has 10 bytes and the limit is 4, so the first look gets "6789" with whole false.
    // The chooser then asks for everything, and its "X" is dropped. The second look gets all 10
    // bytes with whole true, and its "Y" is what gets appended.
    EXPECT_FALSE(fs.AppendAfterLooking(
        folder.PathOf("a.txt"), 4,
        [&](std::string_view content, bool whole, bool& wantWhole, std::string& bytes) {
          // Copied into a string, because the view is only lent for the call.
          looks.push_back({std::string(content), whole});
          wantWhole = !whole;
          bytes = whole ? "Y" : "X";
          return std::optional<FileError>();
        }));
    EXPECT_EQ(looks.size(), 2u) << overlay;
    EXPECT_EQ(looks[0].content, "6789") << overlay;
    EXPECT_FALSE(looks[0].whole) << overlay;
    EXPECT_EQ(looks[1].content, "0123456789") << overlay;
    EXPECT_TRUE(looks[1].whole) << overlay;
    EXPECT_EQ(readBack(), "0123456789Y") << overlay;
    looks.clear();
    // Now the limit of 64 exceeds the 11 bytes, so the first look already has the whole file and
    // there is no second. The chooser leaves its bytes empty, which means that nothing is appended
    // and is not an error.
    EXPECT_FALSE(fs.AppendAfterLooking(
        folder.PathOf("a.txt"), 64, [&](std::string_view content, bool whole, bool&, std::string&) {
          looks.push_back({std::string(content), whole});
          return std::optional<FileError>();
        }));
    ASSERT_EQ(looks.size(), 1u) << overlay;
    EXPECT_TRUE(looks[0].whole) << overlay;
    EXPECT_EQ(readBack(), "0123456789Y") << overlay;
    // The real file shows the difference: the overlay kept the "Y" to itself, while the plain file
    // system wrote it.
    EXPECT_EQ(folder.Read("a.txt"), overlay ? "0123456789" : "0123456789Y");
  }
}

TEST_F(DropFilesTest, AReadOnlyFileIsLookedAtAndRefusedOnlyWhenSomethingIsToBeAppended) {
  folder.Write("ro.txt", "1/5 Bow\r\n", 0444);
  std::string seen;
  // Builds a chooser that records what it was shown and picks the given bytes. The bytes are
  // captured by copy because the parameter is gone once the chooser is returned; seen outlives the
  // calls and can be held by reference.
  const auto appending = [&](std::string bytes) {
    return [&seen, bytes](std::string_view content, bool, bool&, std::string& chosen) {
      seen = content;
      chosen = bytes;
      return std::optional<FileError>();
    };
  };
  // Choosing nothing succeeds on a read-only file, so a caller can look first and need not know
  // beforehand whether the file is writable.
  EXPECT_FALSE(files.AppendAfterLooking(folder.PathOf("ro.txt"), 64, appending("")));
  EXPECT_EQ(seen, "1/5 Bow\r\n");
  const auto refused = files.AppendAfterLooking(folder.PathOf("ro.txt"), 64, appending("x"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->cause, FileErrorCause::ReadOnly);
  EXPECT_EQ(folder.Read("ro.txt"), "1/5 Bow\r\n");
}

// A missing file is an error here, not a reason to create one. The final listing holds only
// ro.txt, which shows that the failed call left nothing behind.
TEST_F(DropFilesTest, AppendNeverCreatesOrWritesAReadOnlyFile) {
  folder.Write("ro.txt", "1/5 Bow\r\n", 0444);
  const auto missing = files.Append(folder.PathOf("missing.txt"), "1/100 Axe");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, Expected(Condition::NotFound).code);
  const auto readOnly = files.Append(folder.PathOf("ro.txt"), "1/100 Axe");
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->kind, FileErrorKind::Open);
  EXPECT_EQ(readOnly->code, Expected(Condition::AccessDenied).code);
  EXPECT_EQ(folder.Names(), Lines{"ro.txt"});
  EXPECT_EQ(folder.Read("ro.txt"), "1/5 Bow\r\n");
}

}  // namespace
}  // namespace droprate::droptable
