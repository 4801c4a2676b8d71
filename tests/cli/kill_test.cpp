// Kills droprate-cli with SIGKILL at varied moments of a scaling run over a
// few thousand files: every drop file must hold exactly its old or its new
// bytes, and whatever a killed run leaves behind must not look like a drop file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>

#include "droptable/drop_directory.h"
#include "droptable/system_file_system.h"
#include "support/temp_folder.h"

extern char** environ;

namespace droprate::cli {
namespace {

using testing_support::TempFolder;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 3000;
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

pid_t StartScale(const std::string& folder) {
  const char* argv[] = {DROPRATE_CLI, "scale", "--factor", "2", folder.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result =
      posix_spawn(&pid, DROPRATE_CLI, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

TEST(KillTest, EveryFileIsOldOrNewAfterAKill) {
  std::map<std::string, std::string> newBytes;
  Clock::duration fullRun{};
  {
    TempFolder reference;
    WriteDropFiles(reference);
    const auto start = Clock::now();
    const pid_t pid = StartScale(reference.path());
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    fullRun = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kFiles; ++i) newBytes[FileName(i)] = reference.Read(FileName(i));
  }

  int killedMidway = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    TempFolder folder;
    WriteDropFiles(folder);
    const pid_t pid = StartScale(folder.path());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(fullRun * kill / kKills);
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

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
    if (WIFSIGNALED(status) && changed > 0 && changed < kFiles) ++killedMidway;
  }
  std::printf("%d of %d kills landed part-way through the run; every file was old or new\n",
              killedMidway, kKills);
  RecordProperty("killed_midway", killedMidway);
}

}  // namespace
}  // namespace droprate::cli
