// A real full disk: a tiny tmpfs with a few KiB free. Every command stops or
// skips cleanly with its error, and every drop file stays whole.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "droptable/droptable.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droptable {
namespace {

using testing_support::Add;
using testing_support::Monsters;
using testing_support::Remove;
using testing_support::Scale;

using testing_support::PrintTo;
using testing_support::TempFolder;
using Files = std::map<std::string, std::string>;

constexpr std::size_t kPage = 4096;

// A tmpfs of 16 pages mounted on a scratch folder for as long as it lives.
class TinyDisk {
 public:
  TinyDisk() {
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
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

struct FullDiskCase {
  const char* name;
  std::function<OperationSummary(const DropDirectory& directory, FileSystem& fs)> run;
  bool needsMoreRoom;  // the command cannot finish in two free pages
};

class FullDiskTest : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, StopsOrSkipsCleanly) {
  Files newFiles;
  {
    TempFolder reference;
    for (const auto& [name, bytes] : DropFiles()) reference.Write(name, bytes);
    GetParam().run(*DropDirectory::Open(reference.path(), SystemFileSystem()), SystemFileSystem());
    newFiles = Read(reference);
  }

  TinyDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  const TempFolder& folder = disk.folder();
  for (const auto& [name, bytes] : DropFiles()) folder.Write(name, bytes);
  // Leave two pages free: less than any drop file needs to be saved anew.
  folder.Write("filler.bin", std::string(16 * kPage - 6 * kPage - 2 * kPage, 'x'));

  const OperationSummary summary =
      GetParam().run(*DropDirectory::Open(folder.path(), SystemFileSystem()), SystemFileSystem());
  const std::string error = summary.stoppedBy ? FormatFileError(*summary.stoppedBy) : "";

  const Files after = Read(folder);
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(bytes == DropFiles().at(name) || bytes == newFiles.at(name)) << name;
  EXPECT_EQ(folder.Names().size(), 4u) << "a temporary file was left";
  EXPECT_EQ(!error.empty() || !summary.skipped.empty(), GetParam().needsMoreRoom) << error;
  if (!GetParam().needsMoreRoom) {
    EXPECT_EQ(after, newFiles);
  }
  if (!error.empty()) {
    EXPECT_EQ(error, "Stream write error");
  }
  for (const SkippedFile& skipped : summary.skipped)
    EXPECT_EQ(skipped.error ? FormatFileError(*skipped.error) : "", "Stream write error")
        << skipped.name;
}

const std::string kLongItem(3000, 'A');

INSTANTIATE_TEST_SUITE_P(
    Commands, FullDiskTest,
    testing::Values(FullDiskCase{"ScaleGrowsEveryLine",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return ScaleDropRates(dir, Scale("10000"), fs, {});
                                 },
                                 true},
                    FullDiskCase{"ScaleOneItem",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return ScaleDropRates(dir, Scale("1000", "Axe"), fs, {});
                                 },
                                 true},
                    FullDiskCase{"AddToAll",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return AddEntryToAll(dir, Add("1", kLongItem.c_str()), fs, {});
                                 },
                                 true},
                    FullDiskCase{"AddToListed",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return AddEntryToListed(dir, Monsters({"a", "b", "c"}),
                                                           Add("1", kLongItem.c_str()), fs, {});
                                 },
                                 true},
                    FullDiskCase{"RemoveFromAll",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return RemoveEntriesFromAll(dir, Remove("100", "Gem"), fs, {});
                                 },
                                 false},
                    FullDiskCase{"RemoveFromListed",
                                 [](const DropDirectory& dir, FileSystem& fs) {
                                   return RemoveEntriesFromListed(dir, Monsters({"a", "c"}),
                                                                  Remove("100", "Axe"), fs, {});
                                 },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droptable
