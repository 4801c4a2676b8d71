// Kills droprate-cli outright (SIGKILL; TerminateProcess on Windows) at varied
// moments of a scaling run over many files, and of an undo of it: once
// `droprate-cli recover` has run, the folder holds all its old bytes or all its
// new ones, and nothing else but the journal. Also two commands at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "droptable/drop_directory.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "window/window_logic.h"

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

void WriteDropFiles(const TempFolder& folder, int count = kFiles) {
  for (int i = 0; i < count; ++i) folder.Write(FileName(i), Content(i));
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

std::unique_ptr<testing_support::ChildProcess> Start(const std::vector<std::string>& arguments) {
  return testing_support::ChildProcess::Start(Program(), arguments);
}

std::vector<std::string> Scale(const TempFolder& folder) {
  return {"scale", "--factor", "2", folder.path()};
}

enum class State { Old, New, Mixed };

State StateOf(const TempFolder& folder, const std::map<std::string, std::string>& newBytes) {
  int changed = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = folder.Read(FileName(i));
    if (bytes != Content(i) && bytes != newBytes.at(FileName(i))) return State::Mixed;
    changed += bytes != Content(i);
  }
  return changed == 0 ? State::Old : changed == kFiles ? State::New : State::Mixed;
}

// A kill can land while the program starts the process that deletes what a
// command set aside; a process whose starter dies at that moment is never
// resumed, and under Wine it keeps the test run's output open for good. These
// runs delete inline instead, so that kills land in the deleting too.
class PruneInline {
 public:
  PruneInline() { Set("1"); }
  ~PruneInline() { Set(nullptr); }

 private:
  static void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(kName, value ? value : "");
#else
    if (value)
      setenv(kName, value, 1);
    else
      unsetenv(kName);
#endif
  }
  static constexpr const char* kName = "DROPRATE_PRUNE_INLINE";
};

class KillTest : public testing::Test {
 protected:
  void SetUp() override {
    TempFolder reference;
    WriteDropFiles(reference);
    const auto start = Clock::now();
    const auto child = Start(Scale(reference));
    ASSERT_TRUE(child);
    ASSERT_EQ(child->Wait(), 0);
    fullRun = Clock::now() - start;
    for (int i = 0; i < kFiles; ++i) newBytes[FileName(i)] = reference.Read(FileName(i));
  }

  // Starts the command, kills it after the given share of a full run, then
  // recovers; returns whether the kill came while the command still ran with
  // some files changed and some not: a kill that tests the journal.
  // The kill comes at share/of of the run.
  bool KillAndRecover(const TempFolder& folder, const std::vector<std::string>& command, int share,
                      int of, Clock::duration run) {
    const auto child = Start(command);
    EXPECT_TRUE(child);
    std::this_thread::sleep_for(run * share / of);
    child->Kill();
    const bool killed = child->Wait() == -1;
    const bool midRun = killed && StateOf(folder, newBytes) == State::Mixed;
    const auto recover = Start({"recover", folder.path()});
    EXPECT_EQ(recover->Wait(), 0);
    for (const std::string& name : folder.Names())
      EXPECT_TRUE(name.starts_with("monster") || name == droptable::kJournalFolderName) << name;
    droptable::FileSystem& fs = droptable::SystemFileSystem();
    EXPECT_EQ(droptable::DropDirectory::Open(folder.path(), fs)->ListDropFileNames(fs).size(),
              static_cast<std::size_t>(kFiles));
    return midRun;
  }

  PruneInline pruneInline;
  std::map<std::string, std::string> newBytes;
  Clock::duration fullRun{};
};

TEST_F(KillTest, AKilledScalingIsWholeOrUndoneAfterRecovery) {
  int midRun = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    TempFolder folder;
    WriteDropFiles(folder);
    midRun += KillAndRecover(folder, Scale(folder), kill, kKills, fullRun);
    const State state = StateOf(folder, newBytes);
    ASSERT_NE(state, State::Mixed) << "after kill " << kill;
  }
  std::printf("%d of %d kills landed mid-run; every folder was all old or all new\n", midRun,
              kKills);
  RecordProperty("killed_mid_run", midRun);
  EXPECT_GT(midRun, 0) << "no kill landed while files were being changed";
}

TEST_F(KillTest, AKilledUndoIsWholeOrUndoneAfterRecovery) {
  Clock::duration fullUndo{};
  {
    TempFolder reference;
    WriteDropFiles(reference);
    ASSERT_EQ(Start(Scale(reference))->Wait(), 0);
    const auto start = Clock::now();
    ASSERT_EQ(Start({"undo", reference.path()})->Wait(), 0);
    fullUndo = Clock::now() - start;
  }
  // Restoring is a short part of an undo (checking every file comes before,
  // deleting the kept versions after, and their shares differ from build to
  // build): kills fall in between the first ones, ever finer, until some
  // have landed there.
  constexpr int kRounds = 6;
  int midRun = 0, kills = 0;
  for (int round = 0; round < kRounds && (round == 0 || midRun == 0); ++round) {
    for (int kill = 0; kill < kKills; ++kill, ++kills) {
      TempFolder folder;
      WriteDropFiles(folder);
      ASSERT_EQ(Start(Scale(folder))->Wait(), 0);
      midRun += KillAndRecover(folder, {"undo", folder.path()}, kill * kRounds + round,
                               kKills * kRounds, fullUndo);
      const State state = StateOf(folder, newBytes);
      ASSERT_NE(state, State::Mixed) << "after kill " << kill;
      // An undo that did not finish can be done again.
      if (state == State::New) {
        ASSERT_EQ(Start({"undo", folder.path()})->Wait(), 0);
        EXPECT_EQ(StateOf(folder, newBytes), State::Old);
      }
    }
  }
  std::printf("%d of %d kills landed mid-undo\n", midRun, kills);
  EXPECT_GT(midRun, 0) << "no kill landed while files were being restored";
}

// A scaling killed the moment its commit record appears, when the program
// is still letting go of what it holds: the window's next command puts right
// whatever the kill left and runs, and the folder ends scaled twice.
TEST_F(KillTest, TheWindowsNextCommandGoesOnAfterAKillAtTheCommitRecord) {
  TempFolder twice, folder;
  WriteDropFiles(twice);
  WriteDropFiles(folder);
  ASSERT_EQ(Start(Scale(twice))->Wait(), 0);
  ASSERT_EQ(Start(Scale(twice))->Wait(), 0);

  const std::filesystem::path record =
      std::filesystem::path(folder.PathOf(".droprate")) / "00000001" / "committed";
  const auto child = Start(Scale(folder));
  ASSERT_TRUE(child);
  const auto deadline = Clock::now() + fullRun * 10;
  while (!std::filesystem::exists(record) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(std::filesystem::exists(record)) << "no commit record";
  child->Kill();
  std::printf("the kill %s\n", child->Wait() == -1 ? "landed" : "came after the end");

  window::WindowFields fields;
  fields.folder = folder.path();
  fields.scaleFactor = "2";
  const window::ProgramPlace program{folder.path(), folder.PathOf("droprate")};
  window::CommandOutcome outcome = window::RunFileCommand(
      droptable::Command::ScaleAll, fields, program, droptable::SystemFileSystem(), [](int) {});
  window::Finish(outcome, {});
  ASSERT_FALSE(outcome.error) << outcome.error->text;
  ASSERT_TRUE(outcome.notice);
  for (int i = 0; i < kFiles; ++i)
    ASSERT_EQ(folder.Read(FileName(i)), twice.Read(FileName(i))) << FileName(i);
}

// Two scalings started together on one folder: the second waits for the
// first, so every file ends scaled twice, never once or in pieces.
TEST_F(KillTest, TwoCommandsAtOnceNeverInterleave) {
  // Few enough files that the second command's wait (10 s) is never used up.
  constexpr int kTogether = 300;
  TempFolder twice, together;
  WriteDropFiles(twice, kTogether);
  WriteDropFiles(together, kTogether);
  ASSERT_EQ(Start({"scale", "--factor", "4", twice.path()})->Wait(), 0);
  const auto first = Start(Scale(together));
  const auto second = Start(Scale(together));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(second->Wait(), 0);
  for (int i = 0; i < kTogether; ++i)
    ASSERT_EQ(together.Read(FileName(i)), twice.Read(FileName(i))) << FileName(i);
}

// The real program leaves the oldest kept command's files to a process of
// its own, which deletes them after it has ended.
TEST(DetachedPruning, TheOldestCommandIsDeletedByAProcessOfItsOwn) {
  TempFolder folder;
  WriteDropFiles(folder, 3);
  for (int i = 0; i < 11; ++i) {
    auto child = Start(Scale(folder));
    ASSERT_TRUE(child);
    ASSERT_EQ(child->Wait(), 0);
  }
  const auto journal = std::filesystem::path(folder.PathOf(".droprate"));
  const auto setAside = [&] {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(journal))
      found += entry.path().extension() == ".trash";
    return found;
  };
  for (int wait = 0; wait < 200 && setAside() > 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(setAside(), 0) << "the set-aside command was not deleted within 10 s";
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(journal))
    kept += entry.is_directory();
  EXPECT_EQ(kept, 10);
}

}  // namespace
}  // namespace droprate::cli
