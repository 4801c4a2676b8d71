// What a press does, through the controller both windows share, with a face
// that records what the window would show.
#include "window/window_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "droptable/system_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "window/window_layout.h"

namespace droprate::window {
namespace {

using droptable::Command;
using testing_support::PrintTo;
using testing_support::TempFolder;

class FakeFace : public WindowFace {
 public:
  WindowFields Fields() const override { return fields; }
  ProgramPlace Program() const override { return {"/opt/droprate/", "/opt/droprate/droprate"}; }
  droptable::FileSystem& Disk() override { return droptable::SystemFileSystem(); }
  void SetBusy(bool busy) override {
    EXPECT_NE(busy, busy_) << "busy twice, or idle twice";
    busy_ = busy;
    events.push_back(busy ? "busy" : "idle");
  }
  void SetBar(std::string_view bar, int position) override {
    EXPECT_TRUE(busy_) << "a bar moved while idle";
    EXPECT_FALSE(workOpen) << "a bar moved under the work window";
    events.push_back(std::string(bar) + " " + std::to_string(position));
  }
  void SetFolderField(const std::string& text) override { fields.folder = text; }
  void ShowWorkWindow(const std::string& doing, int position) override {
    EXPECT_TRUE(busy_) << "a work window while idle";
    if (!workOpen) events.push_back("work window");
    workOpen = true;
    work.push_back(doing + " " + std::to_string(position));
  }
  void CloseWorkWindow() override {
    EXPECT_TRUE(workOpen);
    workOpen = false;
    events.push_back("work window closed");
  }
  void ShowNotice(const Notice& notice) override {
    Shown((notice.warning ? "warning: " : "notice: ") + notice.text);
  }
  void ShowError(const ErrorReport& error) override { Shown("error: " + error.text); }
  // The dialog as an operator uses it: one search, then a double-click on
  // the first row.
  void ShowFind(FindHandler& handler) override {
    found = handler.Search(findItem);
    if (!found.monsters.empty()) findAdded.push_back(handler.AddMonster(found.monsters.front()));
  }
  void SetMonsterNames(const std::vector<std::string>& names) override { offered = names; }
  void ShowMonsterHint(const std::string& text, bool unknown) override {
    hint = text;
    unknownMarked = unknown;
  }
  bool NamesIgnoreCase() const override { return ignoreCase; }
  bool PreviewFirst() const override { return previewFirst; }
  bool ShowPreview(const CommandPreview& preview) override {
    Shown("preview: " + preview.summary);
    previewed.push_back(preview);
    // Typed meanwhile (a window the preview does not hold): 应用 runs what was shown.
    fields.scaleFactor += "0";
    return apply;
  }
  std::optional<std::size_t> ShowHistory(const HistoryTable& table) override {
    Shown("history: " + std::to_string(table.rows.size()) + " rows");
    history = table;
    if (whileHistoryOpen) whileHistoryOpen();
    return undoBackTo;
  }
  bool Ask(const std::string& question) override {
    Shown("ask: " + question);
    return answer;
  }
  std::optional<droptable::FileEncoding> AskEncoding(const std::string&) override {
    Shown("ask encoding");
    return encodingAnswer;
  }
  std::vector<std::string> ListItems() const override { return fields.monsters; }
  void SetListItems(const std::vector<std::string>& items) override { fields.monsters = items; }
  std::optional<std::size_t> SelectedRow() const override { return selected; }
  void SelectRow(std::size_t row) override {
    EXPECT_LT(row, fields.monsters.size());
    selected = row;
  }
  std::string MonsterNameField() const override { return typedName; }
  void ClearMonsterNameField() override {
    typedName.clear();
    events.push_back("name field emptied");
  }
  bool OpenUrl(const std::string& url) override {
    events.push_back("open " + url);
    return browserStarts;
  }

  WindowFields fields;
  std::vector<std::string> offered;
  bool unknownMarked = false;
  bool ignoreCase = false;
  std::string findItem;
  FoundRows found;
  std::vector<std::string> findAdded;  // what the dialog said after each double-click
  std::string hint;
  HistoryTable history;                    // as the dialog last showed it
  std::optional<std::size_t> undoBackTo;   // the row 撤销到这里 is pressed on
  std::function<void()> whileHistoryOpen;  // another program at work meanwhile
  bool previewFirst = false;
  bool apply = true;
  std::vector<CommandPreview> previewed;
  bool answer = true;
  std::optional<droptable::FileEncoding> encodingAnswer;
  std::optional<std::size_t> selected;
  std::string typedName;
  bool browserStarts = true;
  std::vector<std::string> events;
  // What the work window said, each time it moved on.
  std::vector<std::string> work;
  bool workOpen = false;
  // Whether the folder was free each time the window showed something.
  std::vector<bool> freeWhenShown;

 private:
  void Shown(const std::string& what) {
    EXPECT_FALSE(busy_) << "shown while busy: " << what;
    EXPECT_FALSE(workOpen) << "shown under the work window: " << what;
    events.push_back(what);
    if (!fields.folder.empty()) {
      const auto directory =
          droptable::DropDirectory::Open(fields.folder, droptable::SystemFileSystem());
      if (directory)
        freeWhenShown.push_back(
            std::holds_alternative<droptable::JournalSession>(droptable::JournalSession::Open(
                *directory, droptable::SystemFileSystem(), std::chrono::milliseconds(0))));
    }
  }
  bool busy_ = false;
};

// One press of each file command's button with its fields empty: refused
// with the first check's words, its own bar at 0, nothing touched. (The
// order of the checks is the core's, tested there.)
struct ButtonCase {
  const char* name;
  std::string_view button;
  std::string notice;
};

class ButtonTest : public testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonTest, AnEmptyFormIsRefusedWithTheFirstCheck) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\n");
  FakeFace face;
  face.fields.folder = folder.path();
  WindowController controller(face, {});
  const std::optional<Command> command = CommandOf(GetParam().button);
  ASSERT_TRUE(command);
  controller.RunCommand(*command);
  const std::string bar(BarOf(*command));
  EXPECT_EQ(face.events, (std::vector<std::string>{"busy", bar + " 0", "idle", "busy", "idle",
                                                   "notice: " + GetParam().notice}));
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\n");
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonTest,
                         testing::Values(ButtonCase{"ScaleAll", "Button1", "倍率没有填写！"},
                                         ButtonCase{"ScaleItem", "Button2", "倍率没有填写！"},
                                         ButtonCase{"AddToAll", "Button7", "爆率没有填写！"},
                                         ButtonCase{"RemoveFromAll", "Button8", "爆率没有填写！"},
                                         ButtonCase{"AddToListed", "Button3", "爆率没有填写！"},
                                         ButtonCase{"RemoveFromListed", "Button9",
                                                    "爆率没有填写！"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowController, AMissingFolderIsRefusedAfterTheFields) {
  FakeFace face;
  face.fields.folder = "/nonexistent/drops/";
  face.fields.scaleFactor = "2";
  WindowController controller(face, {});
  controller.RunCommand(Command::ScaleAll);
  // The folder named, and what to do.
  EXPECT_EQ(face.events.back(),
            "notice: 爆率目录不存在！\n找不到的文件夹：/nonexistent/drops/\n"
            "请检查路径，或用旁边的按钮选择爆率目录。");
}

// A command's bar tells of that command alone: the bar an earlier command
// of another group left full is emptied once the next one starts.
TEST(WindowController, AnEarlierCommandsBarIsEmptiedWhenAnotherStarts) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.scaleFactor = "2";
  face.fields.allRate = "7";
  face.fields.allItem = "Bow";
  WindowController controller(face, {});
  controller.RunCommand(Command::ScaleAll);
  ASSERT_NE(std::find(face.events.begin(), face.events.end(), "ProgressBar1 100"),
            face.events.end());
  face.events.clear();
  controller.RunCommand(Command::AddToAll);
  const auto emptied = std::find(face.events.begin(), face.events.end(), "ProgressBar1 0");
  ASSERT_NE(emptied, face.events.end()) << testing::PrintToString(face.events);
  const auto moved = std::find_if(face.events.begin(), face.events.end(), [](const auto& event) {
    return event.starts_with("ProgressBar4 ") && event != "ProgressBar4 0";
  });
  EXPECT_LT(emptied, moved) << testing::PrintToString(face.events);
  // Run again, the same group's bar is its own to move.
  face.events.clear();
  controller.RunCommand(Command::AddToAll);
  EXPECT_EQ(std::count(face.events.begin(), face.events.end(), "ProgressBar1 0"), 0);
}

// A command, history, an undo declined and one accepted: each shows its
// words once the folder is free again, and the undo asks first.
TEST(WindowController, CommandHistoryAndUndoShowTheirWordsWithTheFolderFree) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.scaleFactor = "2";
  WindowController controller(face, {});

  controller.RunCommand(Command::ScaleAll);
  EXPECT_EQ(folder.Read("a.txt"), "1/10 Axe\r\n");
  EXPECT_EQ(controller.dropDir(), folder.path());
  ASSERT_TRUE(face.events.back().starts_with("notice: 修改完成")) << face.events.back();

  face.events.clear();
  controller.History();
  ASSERT_EQ(face.events.size(), 5u);
  EXPECT_EQ(face.events.back(), "history: 1 rows");

  face.events.clear();
  face.answer = false;
  controller.Undo();
  ASSERT_FALSE(face.events.empty());
  EXPECT_TRUE(face.events.back().starts_with("ask: ")) << face.events.back();
  EXPECT_EQ(folder.Read("a.txt"), "1/10 Axe\r\n");

  face.events.clear();
  face.answer = true;
  controller.Undo();
  EXPECT_TRUE(face.events.back().starts_with("notice: 已撤销：")) << face.events.back();
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\r\n");

  face.events.clear();
  controller.Undo();
  EXPECT_EQ(face.events.back(), "notice: 没有可以撤销的修改");

  // Asking holds the folder: nobody else changes it between question and answer.
  const std::vector<bool> expected{true, true, false, false, true, true};
  EXPECT_EQ(face.freeWhenShown, expected);
}

// Adding a name to a folder whose files show no encoding: the window asks
// once for that folder, and keeps the answer for its next commands.
TEST(WindowController, AFolderThatShowsNoEncodingIsAskedOnce) {
  TempFolder folder;
  folder.Write("Hen.txt", "1/4 SunPotion\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.allRate = "10";
  face.fields.allItem = "金创药";
  WindowController controller(face, {});

  controller.RunCommand(Command::AddToAll);  // 取消: nothing is done, nothing more is said
  EXPECT_EQ(face.events.back(), "ask encoding");
  EXPECT_EQ(folder.Read("Hen.txt"), "1/4 SunPotion\r\n");

  face.encodingAnswer = droptable::FileEncoding::Utf8;
  face.events.clear();
  controller.RunCommand(Command::AddToAll);
  EXPECT_EQ(std::count(face.events.begin(), face.events.end(), "ask encoding"), 1);
  EXPECT_TRUE(face.events.back().starts_with("notice: 修改完成")) << face.events.back();
  EXPECT_EQ(folder.Read("Hen.txt"), "1/4 SunPotion\r\n1/10 金创药\r\n");

  // Kept for the folder, also through a preview and its 应用.
  face.events.clear();
  face.previewFirst = true;
  face.fields.allItem = "强效金创药";
  controller.RunCommand(Command::AddToAll);
  EXPECT_EQ(std::count(face.events.begin(), face.events.end(), "ask encoding"), 0);
  EXPECT_EQ(folder.Read("Hen.txt"), "1/4 SunPotion\r\n1/10 金创药\r\n1/10 强效金创药\r\n");
  const std::vector<bool> free(face.freeWhenShown.size(), true);
  EXPECT_EQ(face.freeWhenShown, free) << "asked and shown with the folder let go";
}

// A command for an item that is nowhere: a warning, and its preview has
// nothing to apply.
TEST(WindowController, NothingFoundIsAWarningAndItsPreviewCannotBeApplied) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.allRate = "500";
  face.fields.allItem = "活动礼卷";
  WindowController controller(face, {});
  controller.RunCommand(Command::RemoveFromAll);
  EXPECT_TRUE(
      face.events.back().starts_with("warning: 没有找到物品「活动礼卷」1/500 "
                                     "的爆率，没有改动任何文件\n爆率 1/500 · 物品 活动礼卷"))
      << face.events.back();
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\n");

  face.previewFirst = true;
  face.fields.itemFactor = "2";
  face.fields.scaleItem = "活动礼卷";
  controller.RunCommand(Command::ScaleItem);
  ASSERT_EQ(face.previewed.size(), 1u);
  EXPECT_FALSE(face.previewed[0].applicable);
  EXPECT_NE(face.previewed[0].summary.find("没有找到物品「活动礼卷」的爆率，没有改动任何文件"),
            std::string::npos)
      << face.previewed[0].summary;
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\n");
}

// Long work with no bar of the window's shows a work window once it has
// taken half a second, and only then: here a clock that moves 100 ms at
// each look, so that it opens a few steps into the work.
TEST(WindowController, LongWorkShowsAWorkWindowAfterHalfASecond) {
  TempFolder folder;
  for (int i = 0; i < 40; ++i) folder.Write("m" + std::to_string(i) + ".txt", "1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.scaleFactor = "2";
  auto now = std::chrono::steady_clock::time_point{};
  bool slow = false;
  WindowController controller(face, {}, [&] {
    if (slow) now += std::chrono::milliseconds(100);
    return now;
  });
  controller.RunCommand(Command::ScaleAll);
  controller.Undo();
  EXPECT_TRUE(face.work.empty()) << "quick work shows none: " << face.work.front();

  controller.RunCommand(Command::ScaleAll);
  face.events.clear();
  slow = true;
  controller.Undo();
  ASSERT_GE(face.events.size(), 5u);
  // Reading the history, checking the files (before the question), then
  // keeping and restoring them (after it): each part its own window.
  const std::vector<std::string> expected{
      "busy", "work window",     "work window closed", "idle", "ask: " + face.events[4].substr(5),
      "busy", "work window",     "work window closed", "idle", "busy",
      "idle", face.events.back()};
  EXPECT_EQ(face.events, expected);
  ASSERT_FALSE(face.work.empty());
  EXPECT_TRUE(face.work.front().starts_with("正在")) << face.work.front();
  EXPECT_NE(
      std::find_if(face.work.begin(), face.work.end(),
                   [](const std::string& work) { return work.starts_with("正在恢复文件… "); }),
      face.work.end())
      << testing::PrintToString(face.work);
  EXPECT_EQ(folder.Read("m0.txt"), "1/5 Axe\r\n");

  // A command's own opening of the journal: its work window is closed once
  // the journal is open, before the command's bar moves (the face checks).
  face.work.clear();
  controller.RunCommand(Command::ScaleAll);
  EXPECT_FALSE(face.workOpen);
  EXPECT_EQ(folder.Read("m0.txt"), "1/10 Axe\r\n");
}

// With 先预览再修改 checked a button first shows what its command would do,
// and 应用 runs it with the fields it previewed; 取消 changes nothing.
TEST(WindowController, APreviewFirstAndTheCommandOnlyOnApply) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.fields.scaleFactor = "2";
  face.previewFirst = true;
  face.apply = false;
  WindowController controller(face, {});
  controller.RunCommand(Command::ScaleAll);
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Axe\r\n");
  ASSERT_EQ(face.previewed.size(), 1u);
  EXPECT_EQ(face.events.back().substr(0, 9), "preview: ") << face.events.back();
  EXPECT_EQ(face.events[face.events.size() - 2], "idle") << "nothing is busy while it shows";

  face.apply = true;
  face.events.clear();
  face.fields.scaleFactor = "2";
  controller.RunCommand(Command::ScaleAll);
  EXPECT_EQ(folder.Read("a.txt"), "1/10 Axe\r\n")
      << "the factor previewed, not the one typed since";
  EXPECT_TRUE(face.events.back().starts_with("notice: 修改完成")) << face.events.back();

  // A refusal ends it before any preview.
  face.fields.scaleFactor.clear();
  face.events.clear();
  controller.RunCommand(Command::ScaleAll);
  EXPECT_EQ(face.events.back(), "notice: 倍率没有填写！");
  EXPECT_EQ(face.previewed.size(), 2u);
}

// 查看 > 查找物品 searches the folder in the folder field; a row's
// double-click lists its monster.
TEST(WindowController, FindSearchesTheFolderAndAddsAMonster) {
  TempFolder folder;
  folder.Write("wolf.txt", "1/300 Axe\r\n");
  folder.Write("hen.txt", "1/30 Axe 2\r\n;1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  face.findItem = "Axe";
  WindowController controller(face, {});
  controller.Find();
  ASSERT_EQ(face.found.rows.size(), 3u) << face.found.message;
  EXPECT_EQ(face.found.rows[0],
            (std::vector<std::string>{"hen", "1/30", "", "1/30 Axe 2", "hen.txt:1"}));
  EXPECT_EQ(face.found.message, "怪物 2 个，最常见 1/30，最稀有 1/300");
  EXPECT_EQ(face.found.folder, "查找的爆率目录：" + folder.path());
  EXPECT_EQ(face.fields.monsters, std::vector<std::string>{"hen"});
  EXPECT_EQ(face.events, (std::vector<std::string>{"busy", "idle"}));
  // A second double-click on the same monster selects it and says so.
  controller.Find();
  EXPECT_EQ(face.fields.monsters, std::vector<std::string>{"hen"});
  EXPECT_EQ(face.findAdded,
            (std::vector<std::string>{"已把「hen」加到怪物列表", "「hen」已在列表中"}));
  EXPECT_EQ(face.selected, 0u);

  face.findItem = "Bow";
  controller.Find();
  EXPECT_TRUE(face.found.rows.empty());
  EXPECT_EQ(face.found.message, "没有找到这个物品的爆率");
  face.findItem = " ";
  controller.Find();
  EXPECT_EQ(face.found.message, "物品的名称没有填写！");
}

// The monster name field offers the folder's monsters, read when it gets
// the focus, and marks a typed name that has no drop file.
TEST(WindowController, TheMonsterFieldOffersTheFoldersMonstersAndMarksAnUnknownOne) {
  TempFolder folder;
  folder.Write("Wolf.txt", "1/5 Axe\n");
  folder.Write("hen.TXT", "1/5 Axe\n");
  folder.Write("notes.ini", "");
  FakeFace face;
  face.fields.folder = folder.path();
  WindowController controller(face, {});
  controller.MonsterFieldFocused();
  EXPECT_EQ(face.offered, (std::vector<std::string>{"Wolf", "hen"}));
  EXPECT_FALSE(face.unknownMarked) << "an empty field";
  struct Typed {
    std::string name;
    bool ignoreCase;
    bool unknown;
  };
  for (const Typed& typed :
       {Typed{"Wolf", false, false}, Typed{" Wolf.txt ", false, false}, Typed{"wolf", false, true},
        Typed{"wolf", true, false}, Typed{"bear", true, true}, Typed{"  ", false, false}}) {
    face.typedName = typed.name;
    face.ignoreCase = typed.ignoreCase;
    controller.MonsterNameTyped();
    EXPECT_EQ(face.unknownMarked, typed.unknown) << "「" << typed.name << "」";
  }
  folder.Write("bear.txt", "1/5 Axe\n");
  face.typedName = "bear";
  controller.MonsterFieldFocused();  // read again each time
  EXPECT_FALSE(face.unknownMarked);
  // A folder that is not there names no monster: nothing is marked unknown.
  face.fields.folder = folder.PathOf("gone/");
  face.typedName = "dragon";
  controller.MonsterFieldFocused();
  EXPECT_TRUE(face.offered.empty());
  EXPECT_FALSE(face.unknownMarked);
}

// 撤销到这里 takes back the newest commands down to the row chosen, asking
// once, and stops before one whose files were changed since.
TEST(WindowController, TheHistoryTableUndoesBackToARow) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\r\n");
  folder.Write("b.txt", "1/5 Bow\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  WindowController controller(face, {});
  for (const char* factor : {"2", "3", "5"}) {
    face.fields.scaleFactor = factor;
    controller.RunCommand(Command::ScaleAll);
  }
  EXPECT_EQ(folder.Read("a.txt"), "1/150 Axe\r\n");

  // Closed, or declined: nothing changes.
  face.events.clear();
  controller.History();
  EXPECT_EQ(face.history.rows.size(), 3u);
  EXPECT_TRUE(face.history.rows[0][1].starts_with("调整全部爆率 ")) << face.history.rows[0][1];
  face.undoBackTo = 1;
  face.answer = false;
  controller.History();
  ASSERT_TRUE(face.events.back().starts_with("ask: 撤销最近的 2 个修改，直到 "))
      << face.events.back();
  EXPECT_EQ(folder.Read("a.txt"), "1/150 Axe\r\n");

  face.answer = true;
  controller.History();
  EXPECT_TRUE(face.events.back().starts_with("notice: 已撤销 2 个修改：\n  "))
      << face.events.back();
  EXPECT_EQ(folder.Read("a.txt"), "1/10 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/10 Bow\r\n");

  // A file changed since the oldest: the undo stops before it, and says so.
  folder.Write("b.txt", "1/7 Bow\r\n");
  face.fields.scaleFactor = "2";
  controller.RunCommand(Command::ScaleAll);  // a.txt 1/20, b.txt 1/14
  folder.Write("b.txt", "1/8 Bow\r\n");
  face.undoBackTo = 1;
  controller.History();
  const std::string said = face.events.back();
  EXPECT_TRUE(said.starts_with("warning: 已撤销 0 个修改（要撤销的是 2 个）：\n在 ")) << said;
  EXPECT_NE(said.find("改过的 1 个文件在那之后又被改过"), std::string::npos) << said;
  EXPECT_EQ(folder.Read("a.txt"), "1/20 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/8 Bow\r\n");
}

// While the table is open, another program undoes the newest command and
// runs a new one, which takes the same number: the row's command is no
// longer the newest, and nothing is undone.
TEST(WindowController, UndoingBackStopsWhenTheHistoryChangedMeanwhile) {
  TempFolder folder;
  folder.Write("a.txt", "1/5 Axe\r\n");
  FakeFace face;
  face.fields.folder = folder.path();
  WindowController controller(face, {});
  for (const char* factor : {"2", "3"}) {
    face.fields.scaleFactor = factor;
    controller.RunCommand(Command::ScaleAll);
  }
  FakeFace other;
  other.fields.folder = folder.path();
  WindowController elsewhere(other, {});
  face.whileHistoryOpen = [&] {
    elsewhere.Undo();
    other.fields.scaleFactor = "7";
    elsewhere.RunCommand(Command::ScaleAll);
  };
  face.undoBackTo = 0;
  controller.History();
  ASSERT_EQ(face.history.rows.size(), 2u);
  EXPECT_EQ(folder.Read("a.txt"), "1/70 Axe\r\n") << "the other program's command stays";
  const std::string said = face.events.back();
  EXPECT_TRUE(said.starts_with("warning: 已撤销 0 个修改（要撤销的是 1 个）：")) << said;
  EXPECT_NE(said.find("又有了新的修改"), std::string::npos) << said;
}

// The list's buttons and the link go through the same rules in both windows.
TEST(WindowController, TheMonsterListAndTheLink) {
  FakeFace face;
  WindowController controller(face, {});
  for (const char* typed : {"鸡.txt", " 鹿 ", "a/b", "狼"}) {
    face.typedName = typed;
    controller.AddMonster();
  }
  EXPECT_EQ(face.fields.monsters, (std::vector<std::string>{"鸡", "鹿", "狼"}));
  // Each name added empties the field for the next, and is selected.
  EXPECT_EQ(face.events,
            (std::vector<std::string>{"name field emptied", "name field emptied",
                                      "notice: 名字不能包含路径符号！", "name field emptied"}));
  EXPECT_EQ(face.selected, 2u);
  // A name listed already is selected and named below the list, not listed again.
  face.events.clear();
  face.typedName = "鹿.txt";
  controller.AddMonster();
  EXPECT_EQ(face.fields.monsters, (std::vector<std::string>{"鸡", "鹿", "狼"}));
  EXPECT_EQ(face.selected, 1u);
  EXPECT_EQ(face.hint, "已在列表中");
  EXPECT_EQ(face.typedName, "鹿.txt");
  EXPECT_TRUE(face.events.empty());
  // The hint goes once the name typed changes.
  face.typedName = "鹿王";
  controller.MonsterNameTyped();
  EXPECT_EQ(face.hint, "");

  face.selected.reset();
  controller.DeleteMonster();  // nothing selected
  EXPECT_EQ(face.fields.monsters.size(), 3u);
  face.selected = 1;
  controller.DeleteMonster();
  EXPECT_EQ(face.fields.monsters, (std::vector<std::string>{"鸡", "狼"}));
  EXPECT_EQ(face.selected, 1u) << "the next row";
  controller.DeleteMonster();
  EXPECT_EQ(face.fields.monsters, (std::vector<std::string>{"鸡"}));
  EXPECT_EQ(face.selected, 0u) << "the new last row";
  controller.ClearMonsters();
  EXPECT_TRUE(face.fields.monsters.empty());

  face.events.clear();
  controller.OpenMakerPage();
  face.browserStarts = false;
  controller.OpenMakerPage();
  ASSERT_EQ(face.events.size(), 3u);
  EXPECT_EQ(face.events[0], face.events[1]);
  EXPECT_EQ(face.events[2], "notice: " + LinkNotOpenedNotice());
}

}  // namespace
}  // namespace droprate::window
