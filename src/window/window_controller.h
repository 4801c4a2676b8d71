#pragma once
// What the window does when a button or menu item is pressed, once for both
// faces. A face implements WindowFace (its toolkit's part of each step) and
// hands every press to a WindowController:
//   file command: busy -> fields -> the command (its bar moves, the window
//                 repaints) -> not busy -> let the folder go -> the notice
//                 or the error report
//   with 先预览再修改 checked: busy -> the dry run -> not busy -> the preview
//                 -> 应用 -> the file command, with the fields previewed,
//                 refused if a drop file changed since
//   undo:         busy -> the question (or the outcome that ends it) -> not
//                 busy -> ask -> busy -> the undo -> not busy -> as above
//   history:      busy -> the history -> not busy -> the table -> 撤销到这里
//                 -> ask once -> busy -> undo after undo -> not busy -> as above
// Long work that moves none of the window's bars (opening a folder's
// journal, an undo) shows a small work window of its own once it has taken
// kWorkWindowDelay, until it ends.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/command.h"
#include "droptable/deleting_later.h"
#include "droptable/file_system.h"
#include "window/preview.h"
#include "window/window_logic.h"

namespace droprate::window {

inline constexpr std::chrono::milliseconds kWorkWindowDelay{500};

class WindowFace {
 public:
  virtual ~WindowFace() = default;
  // The fields as typed, and where the program runs.
  virtual WindowFields Fields() const = 0;
  virtual ProgramPlace Program() const = 0;
  // The disk the commands work on: the window's, which lets it repaint in
  // long work that moves no bar.
  virtual droptable::FileSystem& Disk() = 0;
  // While busy the window repaints but drops what is clicked or typed, and
  // shows the wait cursor; nothing queued runs once it is over.
  virtual void SetBusy(bool busy) = 0;
  // Moves a progress bar (by its name) to position (0 to 100) and repaints
  // now and then (at once at 100).
  virtual void SetBar(std::string_view bar, int position) = 0;
  virtual void SetFolderField(const std::string& text) = 0;
  // A small window over this one with what long work is doing and its bar
  // (0 to 100), shown at the first call and moved on at the next; it takes
  // no input and closes only with CloseWorkWindow.
  virtual void ShowWorkWindow(const std::string& doing, int position) = 0;
  virtual void CloseWorkWindow() = 0;
  virtual void ShowNotice(const Notice& notice) = 0;
  virtual void ShowError(const ErrorReport& error) = 0;
  // 查看 > 查找物品: a dialog over the window with the item field and a
  // sortable table; it asks the handler for each search, and a row's
  // double-click adds its monster to the monster list.
  class FindHandler {
   public:
    virtual ~FindHandler() = default;
    virtual FoundRows Search(const std::string& item) = 0;
    // What the dialog says after it: the monster added, or listed already.
    virtual std::string AddMonster(const std::string& monster) = 0;
  };
  virtual void ShowFind(FindHandler& handler) = 0;
  // The monster name field: the names it offers as they are typed (read
  // when it gets the focus); the line below the list about the name typed
  // (empty: none), and whether it has no drop file (the name drawn in red).
  virtual void SetMonsterNames(const std::vector<std::string>& names) = 0;
  virtual void ShowMonsterHint(const std::string& hint, bool unknown) = 0;
  // Whether the system's file names ignore letter case (Windows).
  virtual bool NamesIgnoreCase() const = 0;
  // Whether 编辑 > 先预览再修改 is checked.
  virtual bool PreviewFirst() const = 0;
  // The preview of a command, with 应用 and 取消; true for 应用.
  virtual bool ShowPreview(const CommandPreview& preview) = 0;
  // 修改历史: a resizable dialog over the window with the table of kept
  // commands and 撤销到这里 (for the row selected) and 关闭; the row chosen
  // for 撤销到这里, or none when it was closed.
  virtual std::optional<std::size_t> ShowHistory(const HistoryTable& table) = 0;
  // A question with Yes and No (No the default); true for Yes.
  virtual bool Ask(const std::string& question) = 0;
  // A question with the buttons GBK (the default) and UTF-8 and 取消: the
  // encoding chosen, or none.
  virtual std::optional<droptable::FileEncoding> AskEncoding(const std::string& question) = 0;
  // The monster list, the row selected in it, and the name typed to add.
  virtual std::vector<std::string> ListItems() const = 0;
  virtual void SetListItems(const std::vector<std::string>& items) = 0;
  virtual std::optional<std::size_t> SelectedRow() const = 0;
  virtual void SelectRow(std::size_t row) = 0;
  virtual std::string MonsterNameField() const = 0;
  // Empties the name field and gives it the focus, for the next name.
  virtual void ClearMonsterNameField() = 0;
  // Opens the address in the browser; false when none could be started.
  virtual bool OpenUrl(const std::string& url) = 0;
};

class WindowController {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // startDetached deletes what commands set aside after they end (empty:
  // the window does it before its notice opens). clock tells how long work
  // has taken.
  WindowController(WindowFace& face, droptable::StartDetached startDetached,
                   Clock clock = std::chrono::steady_clock::now)
      : face_(face), startDetached_(std::move(startDetached)), clock_(std::move(clock)) {}

  // One of the six file commands, as its button runs it.
  void RunCommand(droptable::Command command);
  // 编辑 > 撤销上次修改 and 修改历史.
  void Undo();
  void History();
  // The monster list's 添加 (and Enter in the name field), 删除 (and the
  // popup's 删除..., and the Delete key), 清空.
  void AddMonster();
  void DeleteMonster();
  void ClearMonsters();
  // The maker's link in the corner.
  void OpenMakerPage();
  // 查看 > 查找物品.
  void Find();
  // The monster name field got the focus, or its text changed.
  void MonsterFieldFocused();
  void MonsterNameTyped();
  // A folder (or a file) dragged from the file manager and dropped on the
  // window fills the folder field; separators are the system's.
  void DropPath(const std::string& path, bool isFolder, std::string_view separators);

  // The drop directory of the last file command.
  const std::string& dropDir() const { return dropDir_; }

 private:
  // Lets the folder go, then shows the error report or the notice.
  void ShowOutcome(CommandOutcome& outcome);
  // The fields, with the encoding chosen for their folder, if one was.
  WindowFields FieldsWithEncoding() const;
  // Asks which encoding to add names in to the folder of an outcome that
  // needs one, letting the folder go first; false when the operator cancels.
  bool ChooseEncoding(CommandOutcome& outcome);

  WindowFace& face_;
  droptable::StartDetached startDetached_;
  Clock clock_;
  std::string dropDir_;
  // Of the folder, when the field last got the focus; empty when it could not be read.
  std::optional<std::vector<std::string>> monsterNames_;
  // The encoding chosen for each folder whose drop files show none, by the
  // folder's path, until the window closes; nothing is saved.
  std::map<std::string, droptable::EncodingChoice> encodings_;
  // The bars an earlier command left filled: emptied when another starts,
  // so that only the running command's bar tells anything.
  std::set<std::string_view> filledBars_;
};

}  // namespace droprate::window
