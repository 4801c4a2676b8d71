// A real full disk: a tiny tmpfs with a few KiB free. Every command, run
// through the journal as the window and the command line run it, stops with
// every file as it was or finishes, whatever room the disk has left.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "droptable/command.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::PrintTo;
using testing_support::TempFolder;
using Files = std::map<std::string, std::string>;

constexpr std::size_t kPage = 4096;

// A tmpfs of 32 pages mounted on a scratch folder for as long as it lives.
class TinyDisk {
 public:
  TinyDisk() {
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=128k,mode=0755") == 0;
    if (!mounted_) error_ = ::geteuid() == 0 ? std::strerror(errno) : "not running as root";
  }
  ~TinyDisk() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string error_;
};

// Three drop files of two pages each, all but full.
Files DropFiles() {
  Files files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    std::string bytes;
    while (bytes.size() + 16 < 2 * kPage) bytes += "1/100 Axe 3\r\n";
    files[name] = bytes;
  }
  return files;
}

Files Read(const TempFolder& folder) {
  Files files;
  for (const std::string& name : folder.Names())
    if (name.ends_with(".txt")) files[name] = folder.Read(name);
  return files;
}

// Whatever is left over but the drop files and the journal: a temporary file
// that a stopped save did not remove.
std::vector<std::string> LeftOver(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder.Names())
    if (!name.ends_with(".txt") && name != kJournalFolderName && name != "filler.bin")
      names.push_back(name);
  return names;
}

const std::string kLongItem(3000, 'A');

struct FullDiskCase {
  const char* name;
  Command command;
  CommandFields fields;
};

// The command as the window and the command line run it: prepared from the
// typed fields, through the folder's journal.
OperationSummary RunAsTheFacesDo(const TempFolder& folder, const FullDiskCase& c) {
  FileSystem& fs = SystemFileSystem();
  auto prepared = PrepareCommand(c.command, folder.path(), c.fields, EncodingChoice::Auto, fs);
  if (!std::holds_alternative<PreparedCommand>(prepared)) {
    ADD_FAILURE() << "refused";
    return {};
  }
  auto opened = JournalSession::Open(std::get<PreparedCommand>(prepared).directory, fs,
                                     std::chrono::milliseconds(0));
  if (auto* refusal = std::get_if<JournalRefusal>(&opened)) {
    OperationSummary refused;
    refused.stoppedBy = refusal->error;
    refused.rolledBack = true;
    return refused;
  }
  return RunCommand(std::get<PreparedCommand>(prepared), std::get<JournalSession>(opened), {});
}

class FullDiskTest : public testing::TestWithParam<FullDiskCase> {};

// With any room left on the disk, from none to enough, the command finishes
// or stops with every file as it was; a file that adding passes over keeps
// its old bytes and is named; an error names the file and says the disk is full.
TEST_P(FullDiskTest, EveryFileOldOrEveryFileNewWhateverRoomIsLeft) {
  Files newFiles;
  {
    TempFolder reference;
    for (const auto& [name, bytes] : DropFiles()) reference.Write(name, bytes);
    const OperationSummary done = RunAsTheFacesDo(reference, GetParam());
    ASSERT_FALSE(done.stoppedBy);
    newFiles = Read(reference);
  }

  bool sawStop = false, sawFinish = false;
  for (std::size_t freePages = 0; freePages <= 24 && !sawFinish; ++freePages) {
    SCOPED_TRACE(std::to_string(freePages) + " pages free");
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const TempFolder& folder = disk.folder();
    for (const auto& [name, bytes] : DropFiles()) folder.Write(name, bytes);
    folder.Write("filler.bin", std::string((32 - 6 - freePages) * kPage, 'x'));

    const OperationSummary summary = RunAsTheFacesDo(folder, GetParam());
    const Files after = Read(folder);
    EXPECT_TRUE(LeftOver(folder).empty()) << "a temporary file was left";
    if (summary.stoppedBy) {
      sawStop = true;
      EXPECT_TRUE(summary.rolledBack);
      for (const auto& [name, bytes] : after)
        EXPECT_TRUE(bytes == DropFiles().at(name)) << name << ": a stopped command changed it";
      EXPECT_EQ(summary.stoppedBy->reason, ErrorReason::DiskFull)
          << texts::FormatFileError(*summary.stoppedBy);
      EXPECT_FALSE(summary.stoppedBy->path.empty());
      continue;
    }
    std::set<std::string> passedOver;
    for (const SkippedFile& skipped : summary.skipped) {
      ASSERT_TRUE(skipped.error) << skipped.name;
      EXPECT_EQ(skipped.error->reason, ErrorReason::DiskFull) << skipped.name;
      // A listed monster is named as listed, without ".txt".
      passedOver.insert(skipped.name.ends_with(".txt") ? skipped.name : skipped.name + ".txt");
    }
    for (const auto& [name, bytes] : after)
      EXPECT_TRUE(bytes == (passedOver.count(name) ? DropFiles() : newFiles).at(name)) << name;
    sawFinish = passedOver.empty();
  }
  EXPECT_TRUE(sawStop) << "the disk was never too full";
  EXPECT_TRUE(sawFinish) << "the disk never had room enough";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FullDiskTest,
    testing::Values(
        FullDiskCase{"ScaleGrowsEveryLine", Command::ScaleAll, {"10000", "", "", {}}},
        FullDiskCase{"ScaleOneItem", Command::ScaleItem, {"1000", "Axe", "", {}}},
        FullDiskCase{"AddToAll", Command::AddToAll, {"", kLongItem, "1", {}}},
        FullDiskCase{"AddToListed", Command::AddToListed, {"", kLongItem, "1", {"a", "b", "c"}}},
        FullDiskCase{"RemoveFromAll", Command::RemoveFromAll, {"", "Gem", "100", {}}},
        FullDiskCase{
            "RemoveFromListed", Command::RemoveFromListed, {"", "Axe", "100", {"a", "c"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droprate::droptable
