// The window hands what pruning sets aside to a process of its own after
// every command past the tenth: each such process is waited for, so that a
// window open for hours collects no finished children.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "droptable/deleting_later.h"
#include "droptable/system_file_system.h"
#include "support/temp_folder.h"
#include "window/window_logic.h"

namespace droprate::cli {
namespace {

TEST(DetachedPruning, TwentyPrunesFromTheWindowLeaveNoChildBehind) {
  testing_support::TempFolder folder;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.Write(name, "1/100 Axe\n");
  window::WindowFields fields;
  fields.folder = folder.path();
  const window::ProgramPlace program{folder.path(), folder.PathOf("droprate")};
  int started = 0;
  const droptable::StartDetached startDetached = [&](const std::vector<std::string>& arguments) {
    ++started;
    return droptable::StartProgramDetached(DROPRATE_CLI, arguments);
  };
  for (int command = 0; started < 20; ++command) {
    ASSERT_LT(command, 100) << "only " << started << " prunes";
    fields.scaleFactor = command % 2 ? "0.5" : "2";  // a change every time
    window::CommandOutcome outcome = window::RunFileCommand(
        droptable::Command::ScaleAll, fields, program, droptable::SystemFileSystem(), [](int) {});
    window::Finish(outcome, startDetached);
    ASSERT_FALSE(outcome.error) << outcome.error->text;
  }
  int status = 0;
  const pid_t left = ::waitpid(-1, &status, WNOHANG);
  const int error = errno;
  EXPECT_EQ(left, -1) << "a child is left";
  EXPECT_EQ(error, ECHILD);

  // The deleting itself goes on after its starter has let it go.
  const auto setAside = [&] {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.PathOf(".droprate")))
      found += entry.path().extension() == ".trash";
    return found;
  };
  for (int wait = 0; wait < 200 && setAside() > 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(setAside(), 0) << "the set-aside commands were not deleted within 10 s";
}

}  // namespace
}  // namespace droprate::cli
