// Kills droprate-cli outright (SIGKILL; TerminateProcess on Windows) at varied
// moments of a scaling run over many files: every drop file must hold exactly
// its old or its new bytes, and whatever a killed run leaves behind must not
// look like a drop file.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "droptable/drop_directory.h"
#include "droptable/system_file_system.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace droprate::cli {
namespace {

using testing_support::TempFolder;
using Clock = std::chrono::steady_clock;

// Windows flushes every file as it saves it: fewer files make a run as long.
constexpr int kFiles = testing_support::kWindows ? 300 : 3000;
constexpr int kKills = 12;

std::string FileName(int i) { return "monster" + std::to_string(i) + ".txt"; }

std::string Content(int i) {
  std::string bytes = ";monster " + std::to_string(i) + "\r\n";
  for (int line = 0; line < 20; ++line)
    bytes += "1/" + std::to_string(10 + i % 97 + line) + " Item" + std::to_string(line) + "\n";
  return bytes;
}

void WriteDropFiles(const TempFolder& folder) {
  for (int i = 0; i < kFiles; ++i) folder.Write(FileName(i), Content(i));
}

// The program as this platform's process calls name it.
std::string Program() {
  std::string program = DROPRATE_CLI;
  if (testing_support::kWindows) {  // a path of the build machine, seen from Wine
    for (char& c : program)
      if (c == '/') c = '\\';
    program.insert(0, "Z:");
  }
  return program;
}

std::unique_ptr<testing_support::ChildProcess> StartScale(const std::string& folder) {
  return testing_support::ChildProcess::Start(Program(), {"scale", "--factor", "2", folder});
}

TEST(KillTest, EveryFileIsOldOrNewAfterAKill) {
  std::map<std::string, std::string> newBytes;
  Clock::duration fullRun{};
  {
    TempFolder reference;
    WriteDropFiles(reference);
    const auto start = Clock::now();
    const auto child = StartScale(reference.path());
    ASSERT_TRUE(child);
    ASSERT_EQ(child->Wait(), 0);
    fullRun = Clock::now() - start;
    for (int i = 0; i < kFiles; ++i) newBytes[FileName(i)] = reference.Read(FileName(i));
  }

  int killedMidway = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    TempFolder folder;
    WriteDropFiles(folder);
    const auto child = StartScale(folder.path());
    ASSERT_TRUE(child);
    std::this_thread::sleep_for(fullRun * kill / kKills);
    child->Kill();
    const bool killed = child->Wait() == -1;

    int changed = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string bytes = folder.Read(FileName(i));
      ASSERT_TRUE(bytes == Content(i) || bytes == newBytes[FileName(i)])
          << FileName(i) << " after kill " << kill;
      changed += bytes != Content(i);
    }
    for (const std::string& name : folder.Names()) {
      if (name.starts_with("monster")) continue;
      // A temporary file of the save the kill interrupted.
      EXPECT_TRUE(name.starts_with(".monster") && name.ends_with(".tmp")) << name;
    }
    droptable::FileSystem& fs = droptable::SystemFileSystem();
    EXPECT_EQ(droptable::DropDirectory::Open(folder.path(), fs)->ListDropFileNames(fs).size(),
              static_cast<std::size_t>(kFiles));
    if (killed && changed > 0 && changed < kFiles) ++killedMidway;
  }
  std::printf("%d of %d kills landed part-way through the run; every file was old or new\n",
              killedMidway, kKills);
  RecordProperty("killed_midway", killedMidway);
}

}  // namespace
}  // namespace droprate::cli
