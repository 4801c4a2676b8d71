// Runs every operation over a small folder once for each call it makes of
// each kind, failing just that call, and checks that nothing is lost: every
// drop file holds exactly its old or its new bytes, no temporary file is left,
// and the failure reaches the caller with its text (or, when adding, names the
// skipped file).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "droptable/droptable.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droptable {
namespace {

using testing_support::Add;
using testing_support::Call;
using testing_support::FaultyFileSystem;
using testing_support::Monsters;
using testing_support::PrintTo;
using testing_support::Remove;
using testing_support::Scale;
using testing_support::TempFolder;
using Files = std::map<std::string, std::string>;

const Files kOldFiles{
    {"a.txt", "1/100 Axe\r\n;note\r\n1/5 Bow\r\n"},
    {"b.txt", "1/100 Axe\n1/50 Axe"},
    {"c.txt", "1/3 Gem\r\n1/100 Axe\r\n"},
};

struct OperationCase {
  const char* name;
  std::function<OperationSummary(const DropDirectory& directory, FileSystem& fs)> run;
};

Files Write(const TempFolder& folder) {
  for (const auto& [name, bytes] : kOldFiles) folder.Write(name, bytes);
  return kOldFiles;
}

Files Read(const TempFolder& folder) {
  Files files;
  for (const std::string& name : folder.Names()) files[name] = folder.Read(name);
  return files;
}

// Whether a failing call of this kind may stop an operation with this error.
bool IsExpectedError(const FileError& failure, Call call, int error, const std::string& folder) {
  if (failure.code != error) return false;
  switch (call) {
    case Call::Open:
    case Call::Read:
      return failure.kind == FileErrorKind::Open && failure.path.rfind(folder, 0) == 0;
    case Call::CreateTemporary:
    case Call::Rename:
      return failure.kind == FileErrorKind::Create && failure.path.rfind(folder, 0) == 0;
    default:
      return failure.kind == FileErrorKind::Write;
  }
}

class FaultInjectionTest : public testing::TestWithParam<OperationCase> {};

TEST_P(FaultInjectionTest, EveryFailingCallLeavesOldOrNewBytes) {
  Files newFiles;
  {
    TempFolder reference;
    Write(reference);
    GetParam().run(*DropDirectory::Open(reference.path(), SystemFileSystem()), SystemFileSystem());
    newFiles = Read(reference);
  }

  int faults = 0;
  for (const Call call : {Call::Open, Call::CreateTemporary, Call::Read, Call::Write,
                          Call::Truncate, Call::Close, Call::Rename, Call::Sync}) {
    for (const int error : {ENOSPC, EIO, EACCES}) {
      for (int k = 1;; ++k) {
        TempFolder folder;
        Write(folder);
        FaultyFileSystem fs;
        fs.Fail(call, error, k);

        const OperationSummary summary =
            GetParam().run(*DropDirectory::Open(folder.path(), fs), fs);
        const std::string errorText = summary.stoppedBy ? FormatFileError(*summary.stoppedBy) : "";
        const bool reached = fs.Count(call) >= k;
        const Files after = Read(folder);
        const std::string where = "call " + std::to_string(static_cast<int>(call)) + " #" +
                                  std::to_string(k) + " failing with " + ::strerrorname_np(error);

        ASSERT_EQ(after.size(), kOldFiles.size())
            << where << ": a file was added or a temporary left";
        bool allNew = true;
        for (const auto& [name, bytes] : after) {
          EXPECT_TRUE(bytes == kOldFiles.at(name) || bytes == newFiles.at(name))
              << where << ": " << name;
          allNew = allNew && bytes == newFiles.at(name);
        }
        for (const SkippedFile& skipped : summary.skipped) {
          // Listed operations name the monster, the others the file.
          const std::string file =
              skipped.name.ends_with(".txt") ? skipped.name : skipped.name + ".txt";
          // A close that fails comes after the entry was written: whether it
          // reached the disk is not known, and the summary says it may not have.
          if (call != Call::Close) {
            EXPECT_EQ(after.at(file), kOldFiles.at(file)) << where << ": a skipped file changed";
          }
        }
        if (!errorText.empty()) {
          EXPECT_TRUE(IsExpectedError(*summary.stoppedBy, call, error, folder.path()))
              << where << ": " << errorText << " (code " << summary.stoppedBy->code << ")";
        }
        if (!reached) {
          EXPECT_TRUE(errorText.empty() && allNew)
              << where << ": the run without a fault did not finish";
          break;
        }
        ++faults;
        EXPECT_TRUE(!errorText.empty() || !summary.skipped.empty() || allNew)
            << where << ": the fault was swallowed and left old bytes";
      }
    }
  }
  EXPECT_GT(faults, 0);
  RecordProperty("faults", faults);
  std::printf("%s: %d injected faults survived\n", GetParam().name, faults);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultInjectionTest,
    testing::Values(
        OperationCase{"ScaleAll",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return ScaleDropRates(dir, Scale("2"), fs, {});
                      }},
        OperationCase{"ScaleItem",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return ScaleDropRates(dir, Scale("3", "Axe"), fs, {});
                      }},
        OperationCase{"AddToAll",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return AddEntryToAll(dir, Add("7", "Bow"), fs, {});
                      }},
        OperationCase{"RemoveFromAll",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return RemoveEntriesFromAll(dir, Remove("100", "Axe"), fs, {});
                      }},
        OperationCase{"AddToListed",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return AddEntryToListed(dir, Monsters({"b", "c"}), Add("7", "Bow"), fs, {});
                      }},
        OperationCase{"RemoveFromListed",
                      [](const DropDirectory& dir, FileSystem& fs) {
                        return RemoveEntriesFromListed(dir, Monsters({"a", "c"}),
                                                       Remove("100", "Axe"), fs, {});
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droptable
