// Drop folders that hold something other than plain drop files: each gives a
// clear error or a correct result, never a crash or a hang.
#include <gtest/gtest.h>

#include <functional>

#include "droptable/edits.h"
#include "droptable/entry_rules.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/file_error_text.h"
#include "support/lines.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::ScaleLine;

using testing_support::Add;
using testing_support::ErrorText;
using testing_support::PrintTo;
using testing_support::Remove;
using testing_support::RunOnEvery;
using testing_support::Scale;
using testing_support::TempFolder;

// Runs edits over real temporary folders whose entries or contents are awkward to read. Each
// parameterised case puts its obstacle beside a good a.txt, then scaling, adding and removing run
// in turn over one opened directory. The text of the scaling error is kept, because removing must
// end with the same text. Two further tests feed in one very long line and a file of fifty million
// bytes.
struct HostileCase {
  const char* name;
  std::function<void(const TempFolder&)> make;
  std::string scaleError;  // with {folder}; empty: scaling succeeds
};

// The placeholder is 8 characters long and is replaced by path(), which must end in a separator
// because the expected messages put x.txt right behind it. Only the first placeholder is filled; a
// text without one comes back unchanged.
std::string WithFolder(std::string text, const TempFolder& folder) {
  if (const auto at = text.find("{folder}"); at != std::string::npos)
    text.replace(at, 8, folder.path());
  return text;
}

class HostileFolderTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFolderTest, ClearErrorOrCorrectResult) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\r\n");
  if (std::string_view(GetParam().name) != "OnlyCommentsAndBlanks")
    SKIP_ON_WINDOWS("links, pipes, names in any bytes and the POSIX messages");
  GetParam().make(folder);

  FileSystem& fs = SystemFileSystem();
  const DropDirectory dir = *DropDirectory::Open(folder.path(), fs);
  const std::string scaleError = ErrorText(RunOnEvery(dir, Scale("2"), fs).stoppedBy);
  if (GetParam().scaleError.empty()) {
    EXPECT_EQ(scaleError, "(no error)");
    EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  } else {
    // The edit alone (the journal makes a stop whole) may have done the
    // files before it, or stopped before any when it could not tell which
    // file the name leads to.
    EXPECT_EQ(scaleError, WithFolder(GetParam().scaleError, folder));
    EXPECT_TRUE(folder.Read("a.txt") == "1/200 Axe\r\n" || folder.Read("a.txt") == "1/100 Axe\r\n");
  }
  // After a stopped scaling a.txt may hold either rate, so what it holds now is the baseline for
  // the adding below.
  const std::string scaled = folder.Read("a.txt");

  // Adding passes over what it cannot append to and still reaches a.txt.
  const OperationSummary added = RunOnEvery(dir, Add("7", "Bow"), fs);
  // Each visited file must either gain its one entry or be listed as skipped; a file passed over
  // in silence would break the sum.
  EXPECT_EQ(added.entriesAdded + added.skipped.size(), added.filesVisited);
  EXPECT_EQ(folder.Read("a.txt"), scaled + "1/7 Bow\r\n");
  // Unlike adding, removing meets the same obstacle as scaling, so it must end with the same text,
  // which is "(no error)" in the cases that scale.
  EXPECT_EQ(ErrorText(RunOnEvery(dir, Remove("7", "Bow"), fs).stoppedBy), scaleError);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HostileFolderTest,
    testing::Values(
        HostileCase{"FolderNamedLikeADropFile", [](const TempFolder& f) { f.MakeFolder("x.txt"); },
                    "Cannot open file \"{folder}x.txt\". Is a directory"},
        HostileCase{"DanglingLink",
                    [](const TempFolder& f) { f.MakeLink("x.txt", "gone.txt.bak"); },
                    "Cannot open file \"{folder}x.txt\". No such file or directory"},
        HostileCase{"LinkLoop",
                    [](const TempFolder& f) {
                      f.MakeLink("x.txt", "y.txt");
                      f.MakeLink("y.txt", "x.txt");
                    },
                    "Cannot open file \"{folder}x.txt\". Too many levels of symbolic links"},
        HostileCase{"Fifo", [](const TempFolder& f) { f.MakePipe("x.txt"); },
                    "Cannot open file \"{folder}x.txt\". Not a regular file"},
        HostileCase{"LinkToADevice", [](const TempFolder& f) { f.MakeLink("x.txt", "/dev/zero"); },
                    "Cannot open file \"{folder}x.txt\". Link leads outside the drop folder"},
        HostileCase{"NameInGbkNotUtf8",
                    [](const TempFolder& f) { f.Write("\xbc\xa6.txt", "1/3 Egg\n"); }, ""},
        HostileCase{"OnlyCommentsAndBlanks",
                    [](const TempFolder& f) { f.Write("b.txt", ";\r\n\r\n   \r\n"); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileFiles, AFileWithoutLineBreaksIsOneLine) {
  TempFolder folder;
  // The piece is 10 bytes long, so the loop ends at exactly 1,000,000 bytes: 100,000 pieces and no
  // line break.
  std::string bytes;
  while (bytes.size() < 1'000'000) bytes += "1/100 Axe ";
  folder.Write("a.txt", bytes);
  FileSystem& fs = SystemFileSystem();
  RunOnEvery(*DropDirectory::Open(folder.path(), fs), Scale("2"), fs);
  EXPECT_EQ(folder.Read("a.txt"), *ScaleLine(bytes, 2) + "\r\n");
  // Only the leading rate is scaled. The 20 characters compared are the first two pieces, and the
  // second keeps its 1/100.
  EXPECT_EQ(folder.Read("a.txt").substr(0, 20), "1/200 Axe 1/100 Axe ");
}

TEST(HostileFiles, AFiftyMegabyteDropFile) {
  TempFolder folder;
  const std::string line = "1/100 Axe 3\r\n";
  std::string bytes;
  // A line is 13 bytes, so the loop stops after 3,846,154 lines at 50,000,002 bytes; the extra
  // line reserved covers that overshoot.
  bytes.reserve(50'000'000 + line.size());
  while (bytes.size() < 50'000'000) bytes += line;
  folder.Write("big.txt", bytes);

  FileSystem& fs = SystemFileSystem();
  const OperationSummary summary =
      RunOnEvery(*DropDirectory::Open(folder.path(), fs), Scale("2"), fs);
  EXPECT_EQ(summary.entriesChanged, bytes.size() / line.size());
  const std::string after = folder.Read("big.txt");
  // 1/100 and 1/200 have equally many digits, so the size must stay the same to the byte.
  EXPECT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, 28), "1/200 Axe 3\r\n1/200 Axe 3\r\n1/");
}

}  // namespace
}  // namespace droprate::droptable
