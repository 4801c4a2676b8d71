// Sessions through the window's logic, without any toolkit: the fields and
// the list go in; notices, error reports, bar positions, the folder field and
// the files come out.
#include "window/window_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "droptable/codepage.h"
#include "droptable/system_file_system.h"
#include "support/faulty_file_system.h"
#include "support/file_error_text.h"
#include "support/print_case.h"
#include "support/server_tree.h"
#include "support/temp_folder.h"
#include "texts/texts.h"
#include "window/key_filter.h"
#include "window/maker_info.h"
#include "window/monster_list.h"
#include "window/preview.h"
#include "window/responsive_file_system.h"

namespace droprate::window {
namespace {

using droptable::Command;
using testing_support::Gbk;
using testing_support::LocalName;
using testing_support::PrintTo;
using testing_support::TempFolder;

// The folder ends in its separator, the form in which folders are compared below. A folder field
// that holds no separator is replaced by this folder, so a test can tell the fallback from the
// temporary folder at once.
const ProgramPlace kProgram{"/opt/droprate/", "/opt/droprate/droprate"};

// Keeps a command's outcome beside every position its bar callback received, in the order of the
// calls, so that a test can check where the bar began, where it ended and that it never ran
// backwards.
struct Pressed {
  CommandOutcome outcome;
  std::vector<int> bar;
};

// A command that ends in an error report carries no notice. The placeholder lets a comparison fail
// with readable text instead of reading through an empty notice.
std::string NoticeText(const CommandOutcome& outcome) {
  return outcome.notice ? outcome.notice->text : "(no notice)";
}

// Runs a command from start to end, as most of the sessions need it. Finish has to come before the
// return: an outcome not yet finished still holds the folder, and the next command on it would be
// refused. Tests that need the folder held, or a process starter of their own, call RunFileCommand
// and Finish themselves.
Pressed Press(Command command, const WindowFields& fields) {
  Pressed run;
  run.outcome = RunFileCommand(command, fields, kProgram, droptable::SystemFileSystem(),
                               [&](int position) { run.bar.push_back(position); });
  Finish(run.outcome, {});  // as a face does before the outcome is shown
  return run;
}

// The last line of a notice of a command that changed files.
const std::string kUndoHint = "\n可以用“编辑”菜单的“撤销上次修改”撤销这次修改。";

// Gives each test its own folder with two drop files that hold three rates between them. The
// expected notices count on this: doubling everything reports 2 files and 3 rates, so a file or
// rate added here changes those numbers throughout.
class WindowLogicTest : public testing::Test {
 protected:
  void SetUp() override {
    folder.Write(LocalName("鸡.txt"), Gbk(";鸡\r\n1/100 斧头\r\n1/5 鸡肉\r\n"));
    folder.Write(LocalName("鹿.txt"), Gbk("1/100 斧头\n"));
    fields.folder = folder.path();
  }
  TempFolder folder;
  // Lives as long as the test, so values set for one command are still there for the next. A step
  // sets just the fields that differ from the step before.
  WindowFields fields;
};

// One long chain in which each command works on what the previous one wrote, so the steps cannot
// be reordered or dropped. The axe goes from 1/100 to 1/200, is removed, comes back as 1/7, and
// two undos lead back to 1/200.
TEST_F(WindowLogicTest, ASessionAsAUserWouldHaveIt) {
  fields.scaleFactor = "2";
  Pressed run = Press(Command::ScaleAll, fields);
  EXPECT_EQ(NoticeText(run.outcome), "修改完成\n倍率 2 · 目录 " + folder.path() +
                                         "\n处理文件 2 个，改写 2 个，修改爆率 3 条" + kUndoHint);
  // Through the checks, the kept versions, the two files and the recording.
  EXPECT_EQ(run.bar.front(), 0);
  EXPECT_EQ(run.bar.back(), 100);
  // Sorted allows equal neighbours: the bar may report the same position twice but may not go
  // back.
  EXPECT_TRUE(std::is_sorted(run.bar.begin(), run.bar.end())) << testing::PrintToString(run.bar);
  EXPECT_GT(run.bar.size(), 4u) << testing::PrintToString(run.bar);
  EXPECT_FALSE(run.outcome.folderField);
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk(";鸡\r\n1/200 斧头\r\n1/10 鸡肉\r\n"));

  // Half of 10 gives 1/5 again for the one named item, while the axe in the same file stays at
  // 1/200. The scaleFactor of 2 is still set and must have no part in this command.
  fields.itemFactor = "0.5";
  fields.scaleItem = "鸡肉";
  run = Press(Command::ScaleItem, fields);
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk(";鸡\r\n1/200 斧头\r\n1/5 鸡肉\r\n"));

  fields.listedRate = "300";
  fields.listedItem = "金创药";
  // AddMonster returns the whole new list, so its result replaces the old one. The three spellings
  // cover a name with its extension, a plain one and one with blanks around it. 狼 is accepted
  // although it has no drop file; that shows up only when a command runs.
  for (const char* name : {"鸡.txt", "鹿", " 狼 "})
    fields.monsters = AddMonster(fields.monsters, name, false).list;
  EXPECT_EQ(fields.monsters, (std::vector<std::string>{"鸡", "鹿", "狼"}));
  run = Press(Command::AddToListed, fields);
  // A monster passed over: a warning that says so, not a plain "done".
  ASSERT_TRUE(run.outcome.notice);
  EXPECT_TRUE(run.outcome.notice->warning);
  EXPECT_EQ(NoticeText(run.outcome),
            "添加完成，1 个怪物跳过\n爆率 1/300 · 物品 金创药 · 怪物 3 个 · 目录 " + folder.path() +
                "\n处理文件 2 个，新增爆率 2 条\n跳过 1 项：\n  「狼」：没有这个怪物的爆率文件" +
                kUndoHint);
  // Here the bar makes a single step from empty to full, unlike the scaling above, which reports
  // positions in between.
  EXPECT_EQ(run.bar, (std::vector<int>{0, 100}));
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), Gbk("1/200 斧头\r\n1/300 金创药\r\n"));

  // Rate and item are still 300 and 金创药, so this takes out exactly the two entries just added. 狼
  // is passed over again, but the first line of the notice now stays plain and the skip appears
  // just in the lines below it.
  run = Press(Command::RemoveFromListed, fields);
  EXPECT_EQ(NoticeText(run.outcome),
            "删除完成\n爆率 1/300 · 物品 金创药 · 怪物 3 个 · 目录 " + folder.path() +
                "\n处理文件 2 个，改写 2 个，删除爆率 2 条\n跳过 1 项：\n  "
                "「狼」：没有这个怪物的爆率文件" +
                kUndoHint);
  EXPECT_EQ(run.bar, (std::vector<int>{0, 100}));

  // The rate has to be the one now in the files: the axes stand at 1/200 since the first scaling,
  // so 100 would match nothing.
  fields.allRate = "200";
  fields.allItem = "斧头";
  run = Press(Command::RemoveFromAll, fields);
  EXPECT_EQ(NoticeText(run.outcome), "删除完成\n爆率 1/200 · 物品 斧头 · 目录 " + folder.path() +
                                         "\n处理文件 2 个，改写 2 个，删除爆率 2 条" + kUndoHint);
  // The axe was the last entry in this file. The file stays, with no content, and is not deleted.
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), "");

  // The item is still 斧头 from the step before. In the emptied file the new entry becomes the first
  // line, with no blank line ahead of it.
  fields.allRate = "7";
  run = Press(Command::AddToAll, fields);
  EXPECT_EQ(NoticeText(run.outcome), "修改完成\n爆率 1/7 · 物品 斧头 · 目录 " + folder.path() +
                                         "\n处理文件 2 个，新增爆率 2 条" + kUndoHint);
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), Gbk("1/7 斧头\r\n"));
  EXPECT_EQ(run.outcome.dropDir, folder.path());

  // 编辑 > 修改历史, then 撤销上次修改 twice.
  HistoryTable history = ReadHistory(fields, kProgram, droptable::SystemFileSystem());
  Finish(history.outcome, {});
  // The checks below read the first row, which would be undefined on an empty list, so the test
  // has to stop here.
  ASSERT_FALSE(history.rows.empty()) << NoticeText(history.outcome);
  EXPECT_EQ(history.folder, "爆率目录：" + folder.path());
  // A row has as many cells as there are column headings; a column added to one without the other
  // would shift the table.
  EXPECT_EQ(history.rows.front().size(), texts::HistoryColumns().size());
  // The newest command comes first, so this row is the addition of 1/7 and not the scaling that
  // opened the session.
  EXPECT_EQ(history.rows.front()[1], "全部添加 1/7 「斧头」");
  EXPECT_EQ(history.rows.front()[2], "2");
  EXPECT_EQ(history.rows.front()[3], "2");
  // Undo walks back from the newest command: the addition goes first, then the removal before it.
  // Each round asks, undoes and finishes, and the question of the second round depends on the
  // first having let go of the folder.
  for (const char* undone : {"全部添加", "全部删除"}) {
    UndoQuestion asked = AskUndo(fields, kProgram, droptable::SystemFileSystem());
    EXPECT_NE(asked.question.find(undone), std::string::npos) << asked.question;
    CommandOutcome undo = UndoLastCommand(asked, kProgram);
    Finish(undo, {});
    EXPECT_TRUE(NoticeText(undo).starts_with("已撤销：")) << NoticeText(undo);
    // The command's name is followed by its rate in the notice, so this finds the command itself
    // and not just the word.
    EXPECT_NE(NoticeText(undo).find(std::string(undone) + " 1/"), std::string::npos);
    EXPECT_NE(NoticeText(undo).find("恢复文件 2 个"), std::string::npos) << NoticeText(undo);
  }
  // Both undos together restore what stood before the removal from all files: the doubled axe,
  // without the 1/7 entry and without the 1/300 entry that was removed by its own command earlier.
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), Gbk("1/200 斧头\r\n"));
}

TEST_F(WindowLogicTest, AnotherCommandAtWorkOnTheFolderRefusesAtOnce) {
  fields.scaleFactor = "2";
  // Press would finish the command and free the folder. This outcome is kept unfinished on purpose
  // until the refusals have been checked.
  CommandOutcome first = RunFileCommand(Command::ScaleAll, fields, kProgram,
                                        droptable::SystemFileSystem(), [](int) {});
  // Taken after the first command, when the axe stands at 1/200. Had the second command run as
  // well, it would read 1/400.
  const std::string afterFirst = folder.Read(LocalName("鸡.txt"));
  const Pressed second = Press(Command::ScaleAll, fields);
  EXPECT_EQ(NoticeText(second.outcome), "另一个命令正在修改这个目录");
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), afterFirst);
  UndoQuestion asked = AskUndo(fields, kProgram, droptable::SystemFileSystem());
  // An empty question means there is nothing to ask the user; the reason is then in the notice of
  // the outcome. Callers have to look at the question before they go on to the undo.
  EXPECT_TRUE(asked.question.empty());
  EXPECT_EQ(NoticeText(asked.outcome), "另一个命令正在修改这个目录");
  Finish(first, {});
  // The counterpart to the refusals: the same command on the same folder gets through once the
  // first outcome is finished.
  EXPECT_NE(NoticeText(Press(Command::ScaleAll, fields).outcome), "另一个命令正在修改这个目录");
}

// Once a command is done the folder is free, and the command that left the
// kept ones is deleted: by a process of its own, which the window hands the
// folders to without waiting, or here when none can be started.
TEST_F(WindowLogicTest, ThePrunedCommandIsDeletedOnceTheFolderIsFree) {
  fields.scaleFactor = "2";
  // Ten commands fill the history to the number it keeps, so the next one is the first to push an
  // old one out. Twelve doublings in all bring 1/100 to 1/409600, still far below the largest
  // chance of 1/2147483647.
  for (int i = 0; i < 10; ++i) Press(Command::ScaleAll, fields);
  const std::filesystem::path journal(folder.PathOf(".droprate"));
  // Counts folders in the journal by extension. An extension includes its dot, so ".trash" finds
  // the ones set aside for deletion and the empty string finds the kept ones, whose names have no
  // extension.
  const auto entries = [&](std::string_view extension) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(journal))
      found += entry.is_directory() && entry.path().extension() == extension;
    return found;
  };
  std::vector<std::vector<std::string>> started;
  // Answers that a process was started although none runs. The folder set aside therefore stays
  // where it is, and the test can look at it and at the arguments before it is deleted.
  const droptable::StartDetached record = [&](const std::vector<std::string>& arguments) {
    started.push_back(arguments);
    return true;
  };
  CommandOutcome outcome = RunFileCommand(Command::ScaleAll, fields, kProgram,
                                          droptable::SystemFileSystem(), [](int) {});
  Finish(outcome, record);
  EXPECT_EQ(entries(""), 10);
  EXPECT_EQ(entries(".trash"), 1) << "left to the process";
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(started[0].size(), 3u);
  EXPECT_EQ(started[0][0], droptable::kDeleteSetAsideCommand);
  // Hands the recorded arguments unchanged to the function that serves this command, so the side
  // that writes them and the side that reads them are checked against each other.
  EXPECT_TRUE(droptable::RunDeleteSetAside(droptable::SystemFileSystem(), started[0]));
  EXPECT_EQ(entries(".trash"), 0) << "deleted by the process's own command";

  // Where no process starts, the window deletes before its notice opens.
  outcome = RunFileCommand(Command::ScaleAll, fields, kProgram, droptable::SystemFileSystem(),
                           [](int) {});
  // False says that no process could be started. Finish then has to delete the folder itself, and
  // it must be gone by the time Finish returns.
  Finish(outcome, [](const std::vector<std::string>&) { return false; });
  EXPECT_EQ(entries(""), 10);
  EXPECT_EQ(entries(".trash"), 0);
}

// The undo's question says what it will do, checked before asking; what
// another program changes between question and answer is said afterwards.
TEST_F(WindowLogicTest, TheUndoQuestionTellsWhatWillBeRestoredAndWhatIsLeftAlone) {
  fields.scaleFactor = "2";
  Press(Command::ScaleAll, fields);
  // Changed after the command, so the undo must not overwrite it. The other file is still as the
  // command left it, which makes one file to restore and one to leave alone.
  folder.Write(LocalName("鸡.txt"), Gbk("1/5 鸡肉\r\n"));
  UndoQuestion asked = AskUndo(fields, kProgram, droptable::SystemFileSystem());
  EXPECT_NE(asked.question.find("？\n1 个文件将恢复到那之前的样子。\n"
                                "以下 1 个文件在那之后改动过或已删除，保持不变：\n  「鸡.txt」"),
            std::string::npos)
      << asked.question;
  // Falls between question and answer: the question promised one restored file, and now there is
  // none. The undo checks again before it writes, which gives 0 restored and 2 left alone, and the
  // notice opens by saying that the result differs from the question.
  std::filesystem::remove(std::filesystem::u8path(folder.PathOf(LocalName("鹿.txt"))));
  CommandOutcome undo = UndoLastCommand(asked, kProgram);
  Finish(undo, {});
  EXPECT_TRUE(NoticeText(undo).starts_with("提问之后又有文件改动过，以下是实际的结果：\n已撤销："))
      << NoticeText(undo);
  EXPECT_NE(NoticeText(undo).find("恢复文件 0 个\n以下 2 个文件在那之后改动过或已删除，保持不变："),
            std::string::npos)
      << NoticeText(undo);
  EXPECT_NE(NoticeText(undo).find(".txt」（已删除）"), std::string::npos) << NoticeText(undo);
}

// A folder in which no command has run yet gives no question, just a notice, in the same form as
// the refusal of a busy folder.
TEST_F(WindowLogicTest, NothingToUndoIsSaid) {
  UndoQuestion asked = AskUndo(fields, kProgram, droptable::SystemFileSystem());
  EXPECT_TRUE(asked.question.empty());
  EXPECT_EQ(NoticeText(asked.outcome), "没有可以撤销的修改");
}

// The window draws only when the logic lets it: through the bar, and through
// the disk's calls, also between two steps of the bar.
TEST_F(WindowLogicTest, TheWindowGetsMomentsToRepaintInWorkThatMovesNoBar) {
  // With the two files of the fixture this makes 22, enough that a long stretch without a repaint
  // would show in the count.
  for (int i = 0; i < 20; ++i) folder.Write("m" + std::to_string(i) + ".txt", "1/5 Axe\r\n");
  // Bar positions and repaint moments go into one list, because what matters is how many moments
  // come before a given position.
  std::vector<std::string> events;
  ResponsiveFileSystem disk(droptable::SystemFileSystem(), [&] { events.push_back("moment"); });
  // Counts the moments ahead of the first occurrence of an event. If the event is missing, the
  // expectation fails and the count covers the whole list.
  const auto momentsUntil = [&](const std::string& event) {
    const auto found = std::find(events.begin(), events.end(), event);
    EXPECT_NE(found, events.end()) << event;
    return std::count(events.begin(), found, "moment");
  };
  fields.scaleFactor = "2";
  // One more than the ten commands the history keeps, so the count is also checked on a folder
  // whose history is already full. The events are cleared each time, and each command is judged
  // alone.
  for (int i = 0; i < 11; ++i) {
    events.clear();
    CommandOutcome outcome =
        RunFileCommand(Command::ScaleAll, fields, kProgram, disk,
                       [&](int bar) { events.push_back("bar " + std::to_string(bar)); });
    ASSERT_TRUE(outcome.notice) << NoticeText(outcome);
    // Before the first file (the edit starts at about 30 % of the bar): a
    // check of each of the 22 files and a kept version of each.
    const auto edited = std::find_if(events.begin(), events.end(), [](const std::string& event) {
      // The number starts after the four characters of "bar ". The first position from 30 on is
      // taken, since the bar need not stop at exactly 30.
      return event.starts_with("bar ") && std::stoi(event.substr(4)) >= 30;
    });
    ASSERT_NE(edited, events.end());
    // 22 files with two moments each, one for the check and one for the kept version, make 44. It
    // is a lower limit; further disk calls may add more.
    EXPECT_GE(momentsUntil(*edited), 44) << "command " << i + 1;
    Finish(outcome, {});
  }
}

// The field is settled before the factor is looked at. "drops" has no separator, so the program's
// folder takes its place in both the field and the outcome, and the empty factor is refused after
// that.
TEST(WindowLogic, AFieldWithoutSeparatorTakesTheProgramFolder) {
  WindowFields fields;
  fields.folder = "drops";
  const Pressed run = Press(Command::ScaleAll, fields);
  EXPECT_EQ(run.outcome.folderField, kProgram.folder);
  EXPECT_EQ(run.outcome.dropDir, kProgram.folder);
  EXPECT_EQ(NoticeText(run.outcome), "倍率没有填写！") << "the field changes even when refused";
}

TEST_F(WindowLogicTest, AReadOnlyFileStopsTheCommandWithAnErrorReport) {
  folder.Write("a.txt", "1/100 Axe\n");
  folder.Write("b.txt", "1/100 Axe\n", 0444);
  folder.Write("c.txt", "1/100 Axe\n");
  fields.scaleFactor = "2";
  const Pressed run = Press(Command::ScaleAll, fields);
  // A failed command reports through error and leaves notice empty, so a face has to look at both.
  EXPECT_FALSE(run.outcome.notice);
  ASSERT_TRUE(run.outcome.error);
  EXPECT_EQ(run.outcome.error->caption, "Droprate");
  EXPECT_EQ(run.outcome.error->text,
            "Cannot create file \"" + folder.PathOf("b.txt") + "\". " + testing_support::Denied() +
                ".\n这个文件是只读的：请取消它的只读属性（或给它写权限），然后再试。"
                "\n命令已停止，没有改动任何文件\n倍率 2 · 目录 " +
                folder.path());
  // Checked before any file is worked on: the bar went through the checks
  // only, which come before the edit's share at about 30 %.
  EXPECT_LT(run.bar.back(), 30) << testing::PrintToString(run.bar);
  // Nothing is wrong with this file itself, yet it keeps its old rate because one of its
  // neighbours cannot be written.
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n");
}

// An add that passes over a monster tells all the notice tells otherwise
// (here that the files are UTF-8), and its preview shows the very lines the
// notice will, under its own heading and without the undo hint.
TEST(WindowLogic, TheNoticeAndThePreviewShowOneReport) {
  TempFolder folder;
  folder.Write("鸡.txt", "1/100 斧头\r\n");
  WindowFields fields;
  fields.folder = folder.path();
  fields.listedRate = "300";
  fields.listedItem = "金创药";
  fields.monsters = {"鸡", "狼"};
  const CommandPreview preview = PreviewFileCommand(Command::AddToListed, fields, kProgram,
                                                    droptable::SystemFileSystem(), [](int) {});
  ASSERT_TRUE(preview.ready) << NoticeText(preview.outcome);
  const std::string inputs = "爆率 1/300 · 物品 金创药 · 怪物 2 个 · 目录 " + folder.path();
  const std::string body =
      "\n处理文件 1 个，新增爆率 1 条\n编码：UTF-8\n跳过 1 项：\n  「狼」：没有这个怪物的爆率文件";
  EXPECT_EQ(preview.summary, "预览：以下是将要做的修改，还没有改动任何文件\n" + inputs + body);
  const Pressed run = Press(Command::AddToListed, fields);
  EXPECT_EQ(NoticeText(run.outcome), "添加完成，1 个怪物跳过\n" + inputs + body + kUndoHint);
}

// A preview shows each changed file's removed and added lines; applied, the
// command writes exactly those.
TEST_F(WindowLogicTest, APreviewShowsWhatTheCommandThenDoes) {
  // It counts among the 3 files processed, but not among the 2 rewritten, and it has no entry in
  // the preview's list of files.
  folder.Write("note.txt", ";nothing to scale\n");  // not written: no line of it changes
  fields.scaleFactor = "2";
  CommandPreview preview = PreviewFileCommand(Command::ScaleAll, fields, kProgram,
                                              droptable::SystemFileSystem(), [](int) {});
  ASSERT_TRUE(preview.ready) << NoticeText(preview.outcome);
  EXPECT_EQ(preview.summary, "预览：以下是将要做的修改，还没有改动任何文件\n倍率 2 · 目录 " +
                                 folder.path() + "\n处理文件 3 个，改写 2 个，修改爆率 3 条");
  EXPECT_TRUE(preview.applicable);
  ASSERT_EQ(preview.files.size(), 2u);
  std::vector<std::string> shown;
  // Flattens the files into one list, so the order of files and lines is checked too. A shown line
  // is a sign, the line number, two blanks and the text, with the removed line directly before the
  // one that replaces it.
  for (const PreviewFile& file : preview.files)
    for (const PreviewLine& line : file.lines) shown.push_back(ShownLine(file, line));
  EXPECT_EQ(shown, (std::vector<std::string>{"-2  1/100 斧头", "+2  1/200 斧头", "-3  1/5 鸡肉",
                                             "+3  1/10 鸡肉", "-1  1/100 斧头", "+1  1/200 斧头"}));
  // Still the original contents: the preview works out the changes without writing them.
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk(";鸡\r\n1/100 斧头\r\n1/5 鸡肉\r\n"));

  // Runs with the fields stored in the preview, so the command is the one that was shown whatever
  // the window's fields hold by then. The snapshot passed last lets it compare the files with what
  // the preview read.
  CommandOutcome applied = RunFileCommand(
      Command::ScaleAll, preview.fields, kProgram, droptable::SystemFileSystem(), [](int) {}, {},
      &preview.snapshot);
  Finish(applied, {});
  ASSERT_TRUE(applied.notice) << (applied.error ? applied.error->text : "");
  EXPECT_TRUE(NoticeText(applied).starts_with("修改完成")) << NoticeText(applied);
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")), Gbk(";鸡\r\n1/200 斧头\r\n1/10 鸡肉\r\n"));
  EXPECT_EQ(folder.Read("note.txt"), ";nothing to scale\n");
}

// 应用 after a drop file changed, appeared or went is refused, touching nothing.
TEST_F(WindowLogicTest, APreviewIsNotAppliedToFilesChangedSince) {
  const std::string deer = LocalName("鹿.txt");
  // Each entry is a way for the folder to change between preview and command, from the easiest to
  // notice to the hardest. The first adds one blank and so changes the size; the next two keep the
  // size, so time and content have to give them away.
  const std::vector<std::pair<const char*, std::function<void(const TempFolder&)>>> changes{
      {"changed", [&](const TempFolder& f) { f.Write(deer, Gbk("1/100 斧头 \n")); }},
      // As long as it was, but written since.
      {"rewritten",
       [&](const TempFolder& f) {
         // The pause makes the second write fall at a later modification time even where the file
         // system's clock is coarse.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         f.Write(deer, Gbk("1/200 斧头\n"));
       }},
      // As long as it was, its time put back: only its content tells.
      {"same size and time",
       [&](const TempFolder& f) {
         const auto path = std::filesystem::u8path(f.PathOf(deer));
         // Read before the write and put back after it. With 1/900 in place of 1/100 the length is
         // also unchanged, so neither size nor time differs from what the preview saw.
         const auto time = std::filesystem::last_write_time(path);
         f.Write(deer, Gbk("1/900 斧头\n"));
         std::filesystem::last_write_time(path, time);
       }},
      {"appeared", [](const TempFolder& f) { f.Write("wolf.txt", "1/100 Axe\n"); }},
      {"went", [&](const TempFolder& f) {
         std::filesystem::remove(std::filesystem::u8path(f.PathOf(deer)));
       }}};
  fields.scaleFactor = "2";
  for (const auto& [name, change] : changes) {
    // A new folder for each case, so neither the change nor the preview of one case can influence
    // the next.
    TempFolder fresh;
    fresh.Write(deer, Gbk("1/100 斧头\n"));
    fresh.Write("hen.txt", "1/100 Axe\n");
    fields.folder = fresh.path();
    CommandPreview preview = PreviewFileCommand(Command::ScaleAll, fields, kProgram,
                                                droptable::SystemFileSystem(), [](int) {});
    ASSERT_TRUE(preview.ready) << name;
    // Has to run after the preview has taken its snapshot and before the command; at any other
    // point there would be nothing to refuse.
    change(fresh);
    CommandOutcome applied = RunFileCommand(
        Command::ScaleAll, preview.fields, kProgram, droptable::SystemFileSystem(), [](int) {}, {},
        &preview.snapshot);
    Finish(applied, {});
    // The first file that changed is named.
    EXPECT_EQ(NoticeText(applied),
              "预览之后文件有变动，请重新预览\n有变动的文件：" +
                  (name == std::string("appeared") ? std::string("wolf.txt")
                                                   : droptable::DisplayName(deer)))
        << name;
    // This file did not change and could have been scaled to 1/200. It stays as it was because the
    // refusal comes before the first write.
    EXPECT_EQ(fresh.Read("hen.txt"), "1/100 Axe\n") << name;
  }
}

// The preview of a command that changes shared tables shows their lines
// under their path from the folder, and 应用 is refused once a table changed.
TEST(TablePreview, ShowsTheTablesAndIsRefusedOnceOneChanged) {
  testing_support::ServerTree tree;
  WindowFields fields;
  fields.folder = tree.DropFolder();
  fields.scaleFactor = "2";
  CommandPreview preview = PreviewFileCommand(Command::ScaleAll, fields, kProgram,
                                              droptable::SystemFileSystem(), [](int) {});
  ASSERT_TRUE(preview.ready) << NoticeText(preview.outcome);
  EXPECT_NE(preview.summary.find("\n共享爆率表 2 个（被 3 个怪物引用），修改爆率 3 条"),
            std::string::npos)
      << preview.summary;
  // Tables are named in the system's own path style, so the expected name is put together with the
  // separator of the platform the test runs on.
  const std::string separator = testing_support::kWindows ? "\\" : "/";
  const std::string table =
      ".." + separator + "QuestDiary" + separator + "爆率文件" + separator + "新手小怪.txt";
  const auto shown = std::find_if(preview.files.begin(), preview.files.end(),
                                  [&](const PreviewFile& file) { return file.name == table; });
  // Stops the test when the table is not in the preview; the lines after this read through the
  // iterator.
  ASSERT_NE(shown, preview.files.end());
  // Two changed rates, each shown as a removed and an added line. Index 1 is thus the new text of
  // the first change: 1/100 doubled to 1/200.
  ASSERT_EQ(shown->lines.size(), 4u);
  EXPECT_EQ(ShownLine(*shown, shown->lines[1]), "+3  1/200 金创药");

  // The same size, another chance: only the content tells.
  const std::string path =
      "Envir/QuestDiary/" + LocalName("爆率文件") + "/" + LocalName("新手小怪") + ".txt";
  std::string bytes = tree.root.Read(path);
  // Replaces five characters by five, so the table keeps its size. If 1/100 were not in the table,
  // replace would throw and the test would fail here, not pass unnoticed.
  bytes.replace(bytes.find("1/100"), 5, "1/900");
  tree.root.Write(path, bytes);
  CommandOutcome applied = RunFileCommand(
      Command::ScaleAll, preview.fields, kProgram, droptable::SystemFileSystem(), [](int) {}, {},
      &preview.snapshot);
  Finish(applied, {});
  EXPECT_EQ(NoticeText(applied), "预览之后文件有变动，请重新预览\n有变动的文件：" + table);
  // The refused command left the table with the 1/900 written just above, not with a scaled value.
  EXPECT_EQ(tree.root.Read(path), bytes);
}

// What a killed command left is put right, and the notice says which
// command it took back, as the history names it.
TEST(DescribeRecovery, NamesTheCommandTakenBack) {
  // Put together by hand, without a folder or an interrupted command, because only the wording is
  // tested here.
  droptable::Recovery recovery;
  recovery.commandsRolledBack = 1;
  droptable::JournalEntry scaled;
  scaled.command = Command::ScaleAll;
  scaled.typed.factor = "2";
  recovery.takenBack.push_back(scaled);
  const std::string text = texts::DescribeRecovery(recovery);
  // Just the beginning and the end are compared. What stands between the opening bracket and the
  // command's name is not fixed by this test.
  EXPECT_TRUE(text.starts_with("上次被中断的命令（")) << text;
  EXPECT_TRUE(text.ends_with(" 调整全部爆率 倍率 2）已撤回，文件恢复到那个命令之前的样子。"))
      << text;
}

TEST(FileErrorReport, PlatformTextFirstThenWhatItMeans) {
  const ProgramPlace program{"/x/", "/x/droprate"};
  const droptable::FileError directory{droptable::FileErrorKind::Open, "/d/" + Gbk("鸡") + ".txt",
                                       21, "Is a directory", droptable::FileErrorCause::Directory};
  EXPECT_EQ(FileErrorReport(directory, 0, program).text,
            "Cannot open file \"/d/鸡.txt\". Is a directory.\n"
            "这是一个以 .txt 结尾的文件夹，不是爆率文件：请改名或移走它，然后再试。\n"
            "命令已停止，还没有改动任何文件。");
  const droptable::FileError full{droptable::FileErrorKind::Write,
                                  "/d/" + Gbk("鸡") + ".txt",
                                  28,
                                  "No space left on device",
                                  droptable::FileErrorCause::System,
                                  droptable::ErrorReason::DiskFull};
  EXPECT_EQ(FileErrorReport(full, 3, program).text,
            "Stream write error.\n文件：/d/鸡.txt\n原因：磁盘空间不足（No space left on device）\n"
            "请腾出磁盘空间，然后再试。\n命令已停止，此前已改写 3 个文件。");
  const droptable::FileError failing{droptable::FileErrorKind::Write, "/d/a.txt", 5,
                                     "Input/output error"};
  EXPECT_EQ(FileErrorReport(failing, 0, program, false, true).text,
            "Stream write error.\n文件：/d/a.txt\n原因：Input/output error\n"
            "写入磁盘失败：请检查磁盘空间和磁盘本身，然后再试。\n"
            "撤销已停止，已恢复的文件没能全部改回：下一个命令开始前会先把它们改回撤销前的样子。");
  const droptable::FileError inUse{droptable::FileErrorKind::Open,
                                   "C:\\d\\鸡.txt",
                                   32,
                                   "The process cannot access the file",
                                   droptable::FileErrorCause::System,
                                   droptable::ErrorReason::InUse};
  EXPECT_EQ(FileErrorReport(inUse, 0, program, true).text,
            "Cannot open file \"C:\\d\\鸡.txt\". The process cannot access the file.\n"
            "文件正被其他程序使用：「鸡.txt」，请关闭使用它的程序后再试\n"
            "命令已停止，没有改动任何文件");
  EXPECT_EQ(PlainErrorReport("ends with a point.", program).text, "ends with a point.");
  EXPECT_EQ(PlainErrorReport("std::bad_alloc", program).caption, "Droprate");
}

// A command that found nothing leaves its bar empty; one that ran through
// every file, even changing none, leaves it full.
TEST_F(WindowLogicTest, TheBarEndsEmptyWhenNothingWasFoundAndFullWhenTheWorkRan) {
  // No file holds this rate with this item, so the command has nothing to remove.
  fields.allRate = "500";
  fields.allItem = "活动礼卷";
  Pressed run = Press(Command::RemoveFromAll, fields);
  ASSERT_TRUE(run.outcome.notice);
  EXPECT_TRUE(run.outcome.notice->warning);
  EXPECT_EQ(run.bar.back(), 0) << testing::PrintToString(run.bar);
  // Multiplying by 1 leaves the rates as they are, yet the command still goes through both files,
  // which is what fills the bar.
  fields.scaleFactor = "1";
  run = Press(Command::ScaleAll, fields);
  EXPECT_TRUE(NoticeText(run.outcome).starts_with("修改完成")) << NoticeText(run.outcome);
  EXPECT_EQ(run.bar.back(), 100) << testing::PrintToString(run.bar);
}

// 查找物品 reads as the commands do (letters in either case) and says what
// stands in subfolders, which it did not search.
TEST_F(WindowLogicTest, SearchingNamesTheCopiesInSubfolders) {
  folder.Write("wolf.txt", "1/4 SunPotion\r\n1/4 SUNPOTION\r\n");
  folder.MakeFolder("old");
  folder.Write("old/wolf.txt", "1/4 SunPotion\r\n");
  const FoundRows found =
      SearchFolder(fields, kProgram, droptable::SystemFileSystem(), "sunpotion");
  // Both spellings in wolf.txt match the lower-case search. The copy in the subfolder holds the
  // item too, but it is counted in the message and gives no row.
  EXPECT_EQ(found.rows.size(), 2u);
  EXPECT_TRUE(found.message.ends_with("；子文件夹里另有 1 个 .txt 文件，没有修改"))
      << found.message;
}

// 查找物品 follows #CALL into the shared tables, and says which calls it
// could not follow, the first by name.
TEST(SearchFolder, FollowsCallsAndNamesThoseItCouldNot) {
  testing_support::ServerTree tree;
  WindowFields fields;
  fields.folder = tree.DropFolder();
  const FoundRows found = SearchFolder(fields, kProgram, droptable::SystemFileSystem(), "屠龙");
  // The boss table's entry, then the commented one under its two callers.
  ASSERT_EQ(found.rows.size(), 3u) << found.message;
  EXPECT_EQ(found.rows[0][2], "经 #CALL Boss.txt");
  EXPECT_EQ(found.rows[2][2], "经 #CALL 新手小怪.txt；已注释");
  EXPECT_NE(found.message.find("；没有跟随的 #CALL 6 行，第一行「"), std::string::npos)
      << found.message;
  // The count in the message and the size of this list are separate numbers, so both are checked.
  EXPECT_EQ(found.unfollowedCalls.size(), 7u);
}

// Checks the wording on a summary made by hand. The notice must stay short enough to show with 500
// skipped monsters, while the details have to keep every one of them.
TEST(CompletionNotice, NamesAtMostTenAndTheRestInTheDetails) {
  droptable::OperationSummary summary;
  summary.kind = droptable::OperationKind::Add;
  summary.filesVisited = 500;
  for (int i = 0; i < 500; ++i)
    summary.skipped.push_back({"m" + std::to_string(i), droptable::SkipReason::NoDropFile, {}});
  // The trailing blank must survive into the notice, since it may be the very reason why no file
  // was found.
  summary.skipped[0].name = "鹿 ";
  // One entry fails for another reason, so each name must get its own explanation. The read-only
  // cause gives the short wording in the notice; the system's message goes into the details alone.
  summary.skipped[1].reason = droptable::SkipReason::AppendFailed;
  summary.skipped[1].error =
      droptable::FileError{droptable::FileErrorKind::Open, "/d/m1.txt", 13, "Permission denied",
                           droptable::FileErrorCause::ReadOnly};
  const Notice notice = CompletionNotice(Command::AddToListed, summary, {});
  std::string expected =
      "添加完成，500 个怪物跳过\n处理文件 500 个，新增爆率 0 条\n跳过 500 项：\n  「鹿 "
      "」：没有这个怪物的爆率文件\n"
      "  「m1」：只读，无法写入";
  for (int i = 2; i < 10; ++i)
    expected += "\n  「m" + std::to_string(i) + "」：没有这个怪物的爆率文件";
  // Ten names are shown, so 500 − 10 = 490 remain.
  expected += "\n  …还有 490 项";
  EXPECT_EQ(notice.text, expected);
  // 499 line breaks separate 500 lines, which means no name is left out and no break follows the
  // last one.
  EXPECT_EQ(std::count(notice.details.begin(), notice.details.end(), '\n'), 499);
  EXPECT_NE(notice.details.find(
                "「m1」：只读，无法写入（Cannot open file \"/d/m1.txt\". Permission denied）"),
            std::string::npos);
  EXPECT_NE(notice.details.find("「m499」"), std::string::npos);
}

TEST(WindowLogic, AUtf8FolderIsWrittenInUtf8AndTheNoticeSaysSo) {
  TempFolder utf8;
  // Holds one of each kind of line that scaling has to tell apart: a rate with a tab, one whose
  // number cannot be read, one in a #CHILD line and a certain drop of 1/1 inside brackets.
  utf8.Write("a.txt", "1/5\t鸡肉\r\n1/abc 鸡蛋\r\n#CHILD 1/10 RANDOM\r\n(\r\n1/1 金币\r\n)\r\n");
  WindowFields fields;
  fields.folder = utf8.path();
  fields.allRate = "10";
  fields.allItem = "金创药";
  EXPECT_EQ(NoticeText(Press(Command::AddToAll, fields).outcome),
            "修改完成\n爆率 1/10 · 物品 金创药 · 目录 " + utf8.path() +
                "\n处理文件 1 个，新增爆率 1 条\n编码：UTF-8" + kUndoHint);
  // Three rates change: 1/5 to 1/10, the #CHILD line from 1/10 to 1/20, and the entry just added
  // from 1/10 to 1/20. The 1/1 stays as it is and is not counted, and neither is the unreadable
  // line.
  fields.scaleFactor = "2";
  const CommandOutcome scaled = Press(Command::ScaleAll, fields).outcome;
  EXPECT_EQ(NoticeText(scaled),
            "修改完成\n倍率 2 · 目录 " + utf8.path() +
                "\n处理文件 1 个，改写 1 个，修改爆率 3 条\n编码：UTF-8\n"
                "没有读懂、保持原样的爆率行 1 行：\n  「a.txt」第 2 行：1/abc 鸡蛋" +
                kUndoHint);
  // The details hold just the lines that were not understood, without the totals and without the
  // hint about undoing.
  EXPECT_EQ(scaled.notice->details,
            "没有读懂、保持原样的爆率行 1 行：\n  「a.txt」第 2 行：1/abc 鸡蛋");
  // A changed line is written with a blank where the tab was, while the unreadable line comes
  // through exactly as it stood.
  EXPECT_EQ(
      utf8.Read("a.txt"),
      "1/10 鸡肉\r\n1/abc 鸡蛋\r\n#CHILD 1/20 RANDOM\r\n(\r\n1/1 金币\r\n)\r\n1/20 金创药\r\n");
}

TEST(CompletionNotice, ShowsAFewNamedLinesAndKeepsTheRestForTheDetails) {
  droptable::OperationSummary summary;
  // Twelve lines exceed both limits, that of the notice and that of the details. The rate itself
  // is above 2147483647, the largest value the files are given.
  for (std::size_t i = 1; i <= 12; ++i)
    summary.capped.Add({"a.txt", i, "1/9999999999 X", droptable::FileEncoding::Gbk});
  const Notice notice = CompletionNotice(Command::ScaleAll, summary, {});
  // The notice names three of the twelve lines and ends with an ellipsis. The details go on to the
  // tenth and count the other two.
  EXPECT_NE(notice.text.find(
                "1/2147483647 的爆率 12 行：\n  「a.txt」第 1 行：1/9999999999 X\n"
                "  「a.txt」第 2 行：1/9999999999 X\n  「a.txt」第 3 行：1/9999999999 X\n  …"),
            std::string::npos)
      << notice.text;
  EXPECT_NE(notice.details.find("第 10 行"), std::string::npos);
  EXPECT_NE(notice.details.find("…还有 2 行"), std::string::npos);
}

// A folder with no drop file (the program's own, as unzipped, most likely)
// is told so, and no journal is made in it; one that has a journal already
// says the same.
TEST(CompletionNotice, SaysSoWhenTheFolderHoldsNoDropFile) {
  TempFolder empty;
  WindowFields fields;
  fields.folder = empty.path();
  fields.scaleFactor = "2";
  const std::string said = "没有找到爆率文件\n倍率 2 · 目录 " + empty.path();
  Pressed run = Press(Command::ScaleAll, fields);
  ASSERT_TRUE(run.outcome.notice);
  EXPECT_TRUE(run.outcome.notice->warning);
  EXPECT_EQ(NoticeText(run.outcome), said);
  EXPECT_EQ(empty.Names(), std::vector<std::string>{}) << "a journal was made";
  empty.MakeFolder(".droprate");
  EXPECT_EQ(NoticeText(Press(Command::ScaleAll, fields).outcome), said);
}

// A drop file that comes into an empty folder between the look that finds
// no drop file and the run itself is worked on through the journal: what the
// notice says was done was done.
TEST(CompletionNotice, ADropFileThatComesMeanwhileIsWorkedOnForReal) {
  bool landed = false;
  for (int nth = 1; nth <= 8; ++nth) {
    TempFolder folder;
    WindowFields fields;
    fields.folder = folder.path();
    fields.scaleFactor = "2";
    testing_support::FaultyFileSystem fs;
    fs.Before(
        testing_support::Call::ListDirectory, [&] { folder.Write("a.txt", "1/100 Axe\r\n"); }, nth);
    CommandOutcome outcome =
        RunFileCommand(Command::ScaleAll, fields, kProgram, fs.fs(), [](int) {});
    Finish(outcome, {});
    const std::string text = NoticeText(outcome);
    if (!std::filesystem::exists(folder.PathOf("a.txt"))) continue;
    if (text.starts_with("修改完成")) {
      landed = true;
      EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n") << "listing #" << nth << ": " << text;
    } else {
      EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n") << "listing #" << nth << ": " << text;
    }
  }
  EXPECT_TRUE(landed) << "no file came between the look and the run";
}

TEST(ApplicationTitle, ComesFromTheProgramFilesName) {
  // The title is the file name up to its first dot, with the first letter large and the rest
  // small. Both kinds of slash separate folders on every system, so "my.tool.bin" gives "My" and
  // the second path gives "Droprate". An empty path gives an empty title.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/usr/local/bin/droprate", "Droprate"},
      {"C:\\tools\\DROPRATE.EXE", "Droprate"},
      {"my.tool.bin", "My"},
      {"", ""},
  };
  for (const auto& [program, title] : cases) EXPECT_EQ(ApplicationTitle(program), title) << program;
}

TEST(DetailsInPart, KeepsTheFirstLinesAndCountsTheRest) {
  const struct {
    std::string details;
    std::size_t lines;
    std::string shown;
  } cases[] = {
      {"", 2, ""},
      {"a", 2, "a"},
      {"a\nb", 2, "a\nb"},
      {"a\nb\n", 2, "a\nb\n"},
      {"a\nb\nc", 2, "a\nb\n…还有 1 行，按“复制详情”可复制全部"},
      {"a\nb\nc\nd", 1, "a\n…还有 3 行，按“复制详情”可复制全部"},
      {"a\nb\nc\n", 1, "a\n…还有 2 行，按“复制详情”可复制全部"},
  };
  for (const auto& [details, lines, shown] : cases)
    EXPECT_EQ(DetailsInPart(details, lines), shown) << details << " in " << lines;
}

TEST(MakerLink, ShowsTheAddressWithoutItsSchemeAndNamesItWhenItCannotOpen) {
  const std::string url = kMakerUrl;
  // The position of "://" plus 3 is the length of the scheme. If the rest is as long as the link
  // text and also ends with it, the two are equal.
  EXPECT_EQ(url.find("://") + 3 + MakerLinkText().size(), url.size());
  EXPECT_TRUE(url.ends_with(MakerLinkText()));
  EXPECT_EQ(LinkNotOpenedNotice(), "无法打开浏览器。网址：" + url);
}

// The folder chooser opens at the folder field's folder, or the nearest
// parent of it that is there.
TEST(ChooserStartFolder, IsTheFieldsFolderOrItsNearestParentThatIsThere) {
  TempFolder folder;
  // The folder's path ends in a separator, so its last character is the right one for the system.
  // The paths below are built with it and end in it, as the folder field's value does.
  const std::string sep(1, folder.path().back());  // the system's
  folder.MakeFolder("drops");
  folder.Write("drops" + sep + "a.txt", "");
  const std::string drops = folder.PathOf("drops" + sep);
  struct Case {
    std::string field;
    std::string start;
  };
  // Climbs from a folder that is there, one missing level, two missing levels, and a file used as
  // if it were a folder. The file exists, yet the chooser cannot open in it, so it too leads to
  // its parent.
  for (const Case& c :
       {Case{drops, drops}, Case{drops + "gone" + sep, drops},
        Case{drops + "gone" + sep + "deeper" + sep, drops}, Case{drops + "a.txt" + sep, drops}}) {
    WindowFields fields;
    fields.folder = c.field;
    EXPECT_EQ(ChooserStartFolder(fields, {"/opt/droprate/", "/opt/droprate/droprate"},
                                 droptable::SystemFileSystem()),
              c.start)
        << c.field;
  }
}

TEST(MonsterList, AddsTrimmedNamesCutAtTxtAndRefusesTheRest) {
  struct Case {
    std::string typed;
    std::vector<std::string> list;
    std::optional<std::string> notice;
  };
  // Blanks are trimmed before the name is cut at ".txt". That is why "Hen .txt" keeps its inner
  // blank as "Hen ", and why ".txt" counts as no name at all. The cut is made at ".txt" wherever
  // it stands, so "Hen.txt.bak" also gives "Hen".
  const std::vector<Case> cases{
      {"Hen.txt", {"Hen"}, std::nullopt},
      {"  Hen  ", {"Hen"}, std::nullopt},
      {"Hen.txt.bak", {"Hen"}, std::nullopt},
      {"Hen .txt", {"Hen "}, std::nullopt},
      {" ", {}, "名字没有填写！"},
      {".txt", {}, "名字没有填写！"},
      {"../鸡", {}, "名字不能包含路径符号！"},
      {"a\\b", {}, "名字不能包含路径符号！"},
  };
  for (const Case& c : cases) {
    const ListChange change = AddMonster({}, c.typed, false);
    EXPECT_EQ(change.list, c.list) << c.typed;
    EXPECT_EQ(change.notice, c.notice) << c.typed;
  }
}

// A name listed already is not listed again (a second listing would not
// add the entry twice anyway): its row is found, by the system's letter case.
TEST(MonsterList, ANameListedAlreadyIsFoundNotAddedAgain) {
  struct Case {
    std::string typed;
    bool ignoreCase;
    std::optional<std::size_t> listedAt;
  };
  const std::vector<std::string> list{"鸡", "Wolf"};
  for (const Case& c :
       {Case{"鸡", false, 0}, Case{" 鸡.txt ", false, 0}, Case{"Wolf", false, 1},
        Case{"wolf", false, std::nullopt}, Case{"wolf", true, 1}, Case{"鹿", true, std::nullopt}}) {
    const ListChange change = AddMonster(list, c.typed, c.ignoreCase);
    EXPECT_EQ(change.listedAt, c.listedAt) << c.typed;
    // Tests whether an index is present, not its value: index 0 means listed as well. A name found
    // keeps the list at two, and a new one makes it three.
    EXPECT_EQ(change.list.size(), list.size() + (c.listedAt ? 0 : 1)) << c.typed;
  }
}

// The line below the list: a name without a drop file first, then one
// listed already; nothing for a blank name or a folder that was not read.
TEST(MonsterList, TheHintSaysWhatIsWrongWithTheName) {
  const std::vector<std::string> names{"鸡", "Wolf"};
  const std::vector<std::string> list{"鸡", "狼"};
  struct Case {
    std::string typed;
    std::string hint;
    bool unknown;
  };
  // 狼 is listed and has no drop file, so it shows which message wins: the missing file matters
  // more. A name with a slash gets no hint here, since AddMonster refuses it with a notice of its
  // own.
  for (const Case& c :
       {Case{"鸡", "已在列表中", false}, Case{"Wolf", "", false},
        Case{"狼", "没有「狼」的爆率文件", true}, Case{" 熊.txt", "没有「熊」的爆率文件", true},
        Case{"  ", "", false}, Case{"a/b", "", false}}) {
    const MonsterHint hint = HintForTypedMonster(names, list, c.typed, false);
    EXPECT_EQ(hint.text, c.hint) << c.typed;
    EXPECT_EQ(hint.unknown, c.unknown) << c.typed;
  }
  // Without the names from the folder nothing can be called missing, so 熊 gets no hint. Whether a
  // name is listed can still be told from the list alone.
  EXPECT_EQ(HintForTypedMonster(std::nullopt, list, "狼", false).text, "已在列表中");
  EXPECT_EQ(HintForTypedMonster(std::nullopt, list, "熊", false).text, "");
}

TEST(MonsterList, DeletesTheSelectedNameAndSelectsTheNext) {
  const std::vector<std::string> list{"a", "b", "c"};
  struct Case {
    std::optional<std::size_t> selected;
    std::vector<std::string> list;
    std::optional<std::size_t> next;
  };
  // The new selection is an index into the shortened list. Deleting index 1 keeps 1, where "c" has
  // moved up; deleting the last, index 2, steps back to 1. With no selection, or with 7 in a list
  // of three, nothing is deleted or selected.
  for (const Case& c : {Case{1, {"a", "c"}, 1}, Case{2, {"a", "b"}, 1},
                        Case{std::nullopt, list, std::nullopt}, Case{7, list, std::nullopt}}) {
    const ListAfterDelete after = DeleteMonster(list, c.selected);
    EXPECT_EQ(after.list, c.list);
    EXPECT_EQ(after.selected, c.next);
  }
  // When the last name goes there is no row left to select, so the result is empty and not 0.
  EXPECT_EQ(DeleteMonster({"a"}, 0).selected, std::nullopt);
}

// What came into a number field by pasting is read as the keys would have
// typed it: full-width digits and point are digits and a point; the notice
// says what ran.
TEST_F(WindowLogicTest, PastedFullWidthNumbersAreReadAsDigits) {
  EXPECT_EQ(AsciiNumberText("２．５"), "2.5");
  // Just digits and the point are converted. The full-width letter stays, so the check of the
  // number can still refuse it.
  EXPECT_EQ(AsciiNumberText("1０0 Ａ"), "100 Ａ");
  fields.scaleFactor = "２";
  Pressed run = Press(Command::ScaleAll, fields);
  EXPECT_TRUE(
      NoticeText(run.outcome).starts_with("修改完成\n倍率 2 · 目录 " + folder.path() + "\n"))
      << NoticeText(run.outcome);
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), Gbk("1/200 斧头\r\n"));
  // A rate field takes the same path as the factor above, and the file gets ordinary digits, which
  // later commands can read and match.
  fields.allRate = "３００";
  fields.allItem = "金创药";
  run = Press(Command::AddToAll, fields);
  EXPECT_TRUE(NoticeText(run.outcome).starts_with("修改完成\n爆率 1/300 · 物品 金创药 · 目录 "))
      << NoticeText(run.outcome);
  EXPECT_EQ(folder.Read(LocalName("鹿.txt")), Gbk("1/200 斧头\r\n1/300 金创药\r\n"));
}

TEST(KeyFilter, NumberFieldsTakeTheirCharacters) {
  struct Case {
    NumberField field;
    char16_t typed;
    KeyVerdict::Action action;
    char16_t replacement;
  };
  // The replacement is 0 unless the action is Replace. 8 is Backspace and 13 is Enter. The two
  // fields differ in more than the point: a blank and Enter pass in the factor field, while the
  // rate field refuses the blank and swallows Enter without a hint.
  const std::vector<Case> cases{
      {NumberField::Factor, u'7', KeyVerdict::Pass, 0},
      {NumberField::Factor, u'.', KeyVerdict::Pass, 0},
      {NumberField::Factor, u' ', KeyVerdict::Pass, 0},
      {NumberField::Factor, 8, KeyVerdict::Pass, 0},
      {NumberField::Factor, 13, KeyVerdict::Pass, 0},
      {NumberField::Factor, u'-', KeyVerdict::Refuse, 0},
      {NumberField::Factor, u'a', KeyVerdict::Refuse, 0},
      {NumberField::Factor, u'２', KeyVerdict::Replace, u'2'},
      {NumberField::Factor, u'．', KeyVerdict::Replace, u'.'},
      {NumberField::Factor, u'Ａ', KeyVerdict::Refuse, 0},
      {NumberField::Rate, u'0', KeyVerdict::Pass, 0},
      {NumberField::Rate, 8, KeyVerdict::Pass, 0},
      {NumberField::Rate, u'.', KeyVerdict::Refuse, 0},
      {NumberField::Rate, u' ', KeyVerdict::Refuse, 0},
      {NumberField::Rate, u'１', KeyVerdict::Replace, u'1'},
      {NumberField::Rate, u'．', KeyVerdict::Refuse, 0},
      // The editing shortcuts: Ctrl+A, C, V, X and Z work in both.
      {NumberField::Factor, 1, KeyVerdict::Pass, 0},
      {NumberField::Rate, 3, KeyVerdict::Pass, 0},
      {NumberField::Rate, 22, KeyVerdict::Pass, 0},
      {NumberField::Factor, 24, KeyVerdict::Pass, 0},
      {NumberField::Rate, 26, KeyVerdict::Pass, 0},
      // Other control characters are keys with no use here, not text: no word.
      {NumberField::Rate, 13, KeyVerdict::Swallow, 0},
      {NumberField::Factor, 2, KeyVerdict::Swallow, 0},
  };
  for (const Case& c : cases) {
    const KeyVerdict verdict = FilterNumberCharacter(c.field, c.typed);
    // Printed as a number, because the control characters would be invisible and a char16_t cannot
    // be written to this stream as text.
    EXPECT_EQ(verdict.action, c.action) << static_cast<int>(c.typed);
    EXPECT_EQ(verdict.replacement, c.replacement) << static_cast<int>(c.typed);
  }
}

// A paste is trimmed of blanks and line breaks, then taken whole by the
// keys' rule or refused whole.
TEST(KeyFilter, APasteIsTakenWholeOrNotAtAll) {
  struct Case {
    NumberField field;
    std::u16string pasted;
    std::optional<std::u16string> taken;
  };
  const std::vector<Case> cases{
      {NumberField::Factor, u"0.5", u"0.5"},
      {NumberField::Factor, u" 1.5\r\n", u"1.5"},
      {NumberField::Factor, u"\t２．５\u3000", u"2.5"},
      {NumberField::Factor, u"1 .5", u"1 .5"},  // a blank inside, as typing takes it
      {NumberField::Factor, u"-2", std::nullopt},
      {NumberField::Factor, u"2x", std::nullopt},
      {NumberField::Factor, u"1\n2", std::nullopt},
      {NumberField::Factor, u" \r\n", std::nullopt},
      {NumberField::Rate, u"300\n", u"300"},
      {NumberField::Rate, u"３００", u"300"},
      {NumberField::Rate, u"1.5", std::nullopt},
      {NumberField::Rate, u"1 5", std::nullopt},
      {NumberField::Rate, u"1/100", std::nullopt},
      {NumberField::Rate, u"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterPastedNumber(c.field, c.pasted), c.taken)
        << std::string(c.pasted.begin(), c.pasted.end());
  // The hints differ because a rate is a whole number: a point is allowed in the factor and
  // refused in the rate.
  EXPECT_EQ(RefusedHint(NumberField::Factor), "只能输入数字和小数点");
  EXPECT_EQ(RefusedHint(NumberField::Rate), "只能输入数字");
}

}  // namespace
}  // namespace droprate::window
