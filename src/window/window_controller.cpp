/*
 * Carries out the window's actions by reading the fields through WindowFace, handing them to the
 * window logic and showing the outcome that comes back. Long work runs in a Busy scope, usually
 * with a WorkWindow, and both end before a question or message appears. An outcome then goes
 * through Finish, which lets go of the folder, mostly before a dialog opens. The controller itself
 * remembers the encoding chosen for each drop folder, the bars left filled and the monster names
 * read when their field last got the focus.
 */
#include "window/window_controller.h"

#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/maker_info.h"
#include "window/monster_list.h"
#include "window/window_layout.h"

namespace droprate::window {

namespace {

// Busy while it lives.
class Busy {
 public:
  // SetBusy takes a plain flag and keeps no count, so these scopes must not nest: the inner one's
  // end would clear the flag while the outer work still runs.
  explicit Busy(WindowFace& face) : face_(face) { face_.SetBusy(true); }
  ~Busy() { face_.SetBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  WindowFace& face_;
};

// The work window of one piece of long work: opened once the work has taken
// kWorkWindowDelay, moved on as it goes, closed when a part of it is done
// (opening the journal before a command, which then moves its own bar) or
// when it ends.
class WorkWindow {
 public:
  // The delay counts from here, not from the first report, so build this right before the work
  // starts. The clock is kept by reference and must outlive the object.
  WorkWindow(WindowFace& face, const WindowController::Clock& clock)
      : face_(face), clock_(clock), start_(clock()) {}
  ~WorkWindow() {
    if (open_) face_.CloseWorkWindow();
  }
  WorkWindow(const WorkWindow&) = delete;
  WorkWindow& operator=(const WorkWindow&) = delete;

  // The returned function holds this object's address, so it must not be called once the
  // WorkWindow is gone.
  WorkReport Report() {
    return [this](std::string_view doing, int position) { Update(doing, position); };
  }

 private:
  // A position of 100 or more closes the window but leaves start_ alone. If the work goes on past
  // the delay, the next report below 100 therefore opens it again at once, without a new wait.
  void Update(std::string_view doing, int position) {
    if (position >= 100) {
      if (open_) face_.CloseWorkWindow();
      open_ = false;
      return;
    }
    if (!open_ && clock_() - start_ < kWorkWindowDelay) return;
    // Only a changed text or position reaches the face. The check needs open_, so a reopened
    // window is shown even with the same values as before.
    if (open_ && doing == doing_ && position == position_) return;
    open_ = true;
    doing_ = doing;
    position_ = position;
    face_.ShowWorkWindow(doing_, position_);
  }

  WindowFace& face_;
  const WindowController::Clock& clock_;
  const std::chrono::steady_clock::time_point start_;
  bool open_ = false;
  std::string doing_;
  int position_ = -1;
};

}  // namespace

// With a preview, the command runs on the fields and the snapshot that the preview was made from,
// not on what the window holds by then. Without one, the fields are read anew on each pass, so an
// encoding just chosen takes effect.
void WindowController::RunCommand(droptable::Command command) {
  const std::string_view bar = BarOf(command);
  // Say bar A was left filled and this command uses B. A report of 0 empties A and records
  // nothing; a report of 40 then records B, which the next command with another bar will empty.
  const auto moveBar = [&](int position) {
    // The bars of earlier commands empty as this one's starts to move.
    for (const std::string_view filled : filledBars_)
      if (filled != bar) face_.SetBar(filled, 0);
    filledBars_.clear();
    if (position > 0) filledBars_.insert(bar);
    face_.SetBar(bar, position);
  };
  std::optional<CommandPreview> preview;
  if (face_.PreviewFirst()) {
    do {
      {
        const Busy busy(face_);
        preview = PreviewFileCommand(command, FieldsWithEncoding(), face_.Program(), face_.Disk(),
                                     moveBar);
        moveBar(0);  // nothing is done yet
      }
      // A folder whose files show no encoding: previewed again once chosen.
    } while (preview->outcome.needsEncoding && ChooseEncoding(preview->outcome));
    // Still true only when the user gave no encoding. ChooseEncoding has already finished this
    // outcome, so it must not go on to ShowOutcome, which would finish it again.
    if (preview->outcome.needsEncoding) return;
    if (!preview->ready) {
      dropDir_ = preview->outcome.dropDir;
      return ShowOutcome(preview->outcome);
    }
    if (preview->outcome.folderField) face_.SetFolderField(*preview->outcome.folderField);
    // A preview of a command that found nothing to work on only shows so.
    if (!face_.ShowPreview(*preview) || !preview->applicable) return;
  }
  CommandOutcome outcome;
  do {
    const Busy busy(face_);
    WorkWindow work(face_, clock_);
    outcome = RunFileCommand(command, preview ? preview->fields : FieldsWithEncoding(),
                             face_.Program(), face_.Disk(), moveBar, work.Report(),
                             preview ? &preview->snapshot : nullptr);
  } while (outcome.needsEncoding && ChooseEncoding(outcome));
  dropDir_ = outcome.dropDir;
  if (outcome.needsEncoding) return;
  ShowOutcome(outcome);
}

// The choice is looked up by the resolved folder, not the text typed, so different spellings that
// resolve to the same folder share it. With no choice stored, the encoding from the face stays.
WindowFields WindowController::FieldsWithEncoding() const {
  WindowFields fields = face_.Fields();
  const auto chosen =
      encodings_.find(ResolveDropDir(fields.folder, face_.Program().folder).dropDir);
  if (chosen != encodings_.end()) fields.encoding = chosen->second;
  return fields;
}

// Finishes the outcome before asking, so the folder is not held while the question waits. Returns
// false, storing nothing, when the question goes unanswered; true tells the caller's loop to try
// again.
bool WindowController::ChooseEncoding(CommandOutcome& outcome) {
  {
    const Busy busy(face_);
    Finish(outcome, startDetached_);
  }
  if (outcome.folderField) face_.SetFolderField(*outcome.folderField);
  const auto answer = face_.AskEncoding(std::string(texts::kWhichEncoding));
  if (!answer) return false;
  encodings_[outcome.dropDir] = *answer == droptable::FileEncoding::Utf8
                                    ? droptable::EncodingChoice::Utf8
                                    : droptable::EncodingChoice::Gbk;
  return true;
}

// An empty question means there is nothing to ask, and the outcome says why. Otherwise the outcome
// stays unfinished while the user decides, because a yes passes it on to UndoLastCommand; a no
// finishes it here without a message.
void WindowController::Undo() {
  UndoQuestion asked;
  {
    const Busy busy(face_);  // opening the journal may first put an interrupted command right
    WorkWindow work(face_, clock_);
    asked = AskUndo(face_.Fields(), face_.Program(), face_.Disk(), work.Report());
  }
  if (asked.question.empty()) return ShowOutcome(asked.outcome);
  if (asked.outcome.folderField) face_.SetFolderField(*asked.outcome.folderField);
  if (!face_.Ask(asked.question)) return Finish(asked.outcome, startDetached_);
  CommandOutcome outcome;
  {
    const Busy busy(face_);
    WorkWindow work(face_, clock_);
    outcome = UndoLastCommand(asked, face_.Program(), work.Report());
  }
  ShowOutcome(outcome);
}

void WindowController::History() {
  HistoryTable table;
  // Read once and used for both the reading and the undo, so a folder field rewritten in between
  // does not change which fields the undo works with.
  const WindowFields fields = face_.Fields();
  {
    const Busy busy(face_);
    WorkWindow work(face_, clock_);
    table = ReadHistory(fields, face_.Program(), face_.Disk(), work.Report());
  }
  if (table.entries.empty()) return ShowOutcome(table.outcome);
  {
    // No open dialog holds the folder.
    const Busy busy(face_);
    Finish(table.outcome, startDetached_);
  }
  if (table.outcome.folderField) face_.SetFolderField(*table.outcome.folderField);
  if (!table.recovered.empty()) face_.ShowNotice({table.recovered, {}});
  const auto row = face_.ShowHistory(table);
  // The row counts from 0 and indexes the entries shown, while the question counts from 1: row 0
  // is asked about as number 1.
  if (!row || *row >= table.entries.size()) return;
  if (!face_.Ask(texts::UndoBackQuestion(*row + 1, table.entries[*row]))) return;
  CommandOutcome outcome;
  {
    const Busy busy(face_);
    WorkWindow work(face_, clock_);
    outcome = UndoBackTo(fields, face_.Program(), face_.Disk(), table.entries, *row, work.Report());
  }
  ShowOutcome(outcome);
}

// The typed name is cleared only after it was added; a notice or a duplicate leaves it to be
// corrected. The window:: prefix is needed because this method hides the free function of the same
// name.
void WindowController::AddMonster() {
  const auto change =
      window::AddMonster(face_.ListItems(), face_.MonsterNameField(), face_.NamesIgnoreCase());
  if (change.notice) return face_.ShowNotice({*change.notice, {}});
  if (change.listedAt) {
    face_.SelectRow(*change.listedAt);
    return MonsterNameTyped();  // says it is listed, unless it has no drop file
  }
  face_.SetListItems(change.list);
  face_.SelectRow(change.list.size() - 1);
  face_.ClearMonsterNameField();
}

void WindowController::DeleteMonster() {
  const ListAfterDelete after = window::DeleteMonster(face_.ListItems(), face_.SelectedRow());
  face_.SetListItems(after.list);
  if (after.selected) face_.SelectRow(*after.selected);
  MonsterNameTyped();  // the name typed may no longer be listed
}

void WindowController::ClearMonsters() {
  face_.SetListItems({});
  MonsterNameTyped();
}

void WindowController::OpenMakerPage() {
  if (!face_.OpenUrl(kMakerUrl)) face_.ShowNotice({LinkNotOpenedNotice(), {}});
}

// The handler lives on this stack frame, so ShowFind may use it only until it returns.
void WindowController::Find() {
  // Searches the folder the folder field names when each search starts.
  class Handler final : public WindowFace::FindHandler {
   public:
    explicit Handler(WindowFace& face) : face_(face) {}
    FoundRows Search(const std::string& item) override {
      const Busy busy(face_);
      return SearchFolder(face_.Fields(), face_.Program(), face_.Disk(), item);
    }
    // Returns its message as text instead of opening a notice, and leaves the name field alone, as
    // the name comes from the search.
    std::string AddMonster(const std::string& monster) override {
      const auto change = window::AddMonster(face_.ListItems(), monster, face_.NamesIgnoreCase());
      if (change.notice) return *change.notice;
      if (change.listedAt) {
        face_.SelectRow(*change.listedAt);
        return texts::MonsterListedAlready(change.name);
      }
      face_.SetListItems(change.list);
      face_.SelectRow(change.list.size() - 1);
      return texts::MonsterAddedFromFind(change.name);
    }

   private:
    WindowFace& face_;
  } handler(face_);
  face_.ShowFind(handler);
}

void WindowController::MonsterFieldFocused() {
  monsterNames_ = MonsterNamesIn(face_.Fields(), face_.Program(), face_.Disk());
  // The face gets an empty list when the folder could not be read, but monsterNames_ keeps the
  // difference between unreadable and no names, which the hint depends on.
  face_.SetMonsterNames(monsterNames_.value_or(std::vector<std::string>{}));
  MonsterNameTyped();
}

// Uses the names cached at the last focus, so typing reads no folder. Called after list changes
// too, since the hint also depends on the list.
void WindowController::MonsterNameTyped() {
  // A folder that could not be read says nothing about which names it has.
  const MonsterHint hint = HintForTypedMonster(monsterNames_, face_.ListItems(),
                                               face_.MonsterNameField(), face_.NamesIgnoreCase());
  face_.ShowMonsterHint(hint.text, hint.unknown);
}

void WindowController::DropPath(const std::string& path, bool isFolder,
                                std::string_view separators) {
  // An empty result means the dropped path gives no folder, and the field keeps its text.
  const std::string field = DroppedFolderField(path, isFolder, separators);
  if (!field.empty()) face_.SetFolderField(field);
}

// Call this once per outcome, as it finishes it. An error takes precedence over a notice, and with
// neither the command ends silently.
void WindowController::ShowOutcome(CommandOutcome& outcome) {
  {
    // The folder is let go first: no open notice holds it.
    const Busy busy(face_);
    Finish(outcome, startDetached_);
  }
  if (outcome.folderField) face_.SetFolderField(*outcome.folderField);
  if (outcome.error)
    face_.ShowError(*outcome.error);
  else if (outcome.notice)
    face_.ShowNotice(*outcome.notice);
}

}  // namespace droprate::window
