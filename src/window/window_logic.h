#pragma once
// What the window's buttons do, with no toolkit in it: both windows (Qt on
// Linux, Win32 on Windows) call this and only show what comes back.
//   fields as typed (UTF-8) -> folder field rule -> checks in their order ->
//   conversion to the files' code page -> the command -> notice or error
//   report, and the group's progress bar as the command goes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "droptable/command.h"
#include "droptable/deleting_later.h"
#include "droptable/file_system.h"
#include "droptable/journal.h"
#include "texts/texts.h"
#include "window/window_layout.h"

namespace droprate::window {

// The texts of the window's fields and its monster list, as typed (UTF-8).
struct WindowFields {
  std::string folder;                 // Role::DropFolder
  std::string scaleFactor;            // Role::GlobalFactor
  std::string itemFactor;             // Role::ItemFactor
  std::string scaleItem;              // Role::ScaledItem
  std::string listedRate;             // Role::ListedRate
  std::string listedItem;             // Role::ListedItem
  std::string allRate;                // Role::AllRate
  std::string allItem;                // Role::AllItem
  std::vector<std::string> monsters;  // Role::MonsterList
  // Not a field: the encoding the operator chose for the folder when adding
  // a name to files that show none (asked once a folder, kept until the
  // window closes). A preview's 应用 runs with the one it was previewed with.
  droptable::EncodingChoice encoding = droptable::EncodingChoice::Auto;
};

// The field of WindowFields that a control of that role fills; none for a
// control that is no field's (the monster list is read as a whole).
std::string* FieldOf(WindowFields& fields, Role role);

// Where the program runs: its folder (with the trailing separator) and its
// file's path, for the error report's caption.
struct ProgramPlace {
  std::string folder;
  std::string file;
};

struct ErrorReport {
  std::string caption;
  std::string text;
};

// An information notice: its text, and for a long list the whole of it, for
// the box's details area (empty when there is nothing more to see).
struct Notice {
  std::string text;
  std::string details;
  bool warning = false;  // shown with the warning icon: the command did nothing
};

// At most this many names stand in a notice itself; the rest are counted.
inline constexpr std::size_t kNamesInNotice = 10;
// Of the lines a scaling could not read or capped, at most this many.
inline constexpr std::size_t kNotedLinesInNotice = 3;

struct CommandOutcome {
  // The folder field's new text, when the command put the program's folder there.
  std::optional<std::string> folderField;
  std::string dropDir;  // as the command resolved it
  // The notice to show (a refusal, or completion with its summary), or else
  // the error report for a file error that stopped the command.
  std::optional<Notice> notice;
  std::optional<ErrorReport> error;
  // Refused because the folder's drop files show no encoding for the name to
  // add: the face asks which one and runs the command again with it.
  bool needsEncoding = false;
  // The folder's journal, still locked: release it (Finish) before the
  // result is shown, which also drops the commands older than the kept ones
  // (set aside under the lock, deleted once it is let go).
  std::shared_ptr<droptable::JournalSession> journal;
};

// The command's inputs as a command takes them from the window's fields:
// number fields read as ASCII digits.
droptable::CommandFields CommandFieldsOf(droptable::Command command, const WindowFields& fields);

struct FolderSnapshot;  // preview.h
struct CommandOutcome;

// The command the fields make, as a button prepares it: the folder field's
// rule (outcome's dropDir and folderField), then the checks in their order;
// empty, with the refusal as outcome's notice, when refused.
std::optional<droptable::PreparedCommand> PrepareFromFields(droptable::Command command,
                                                            const WindowFields& fields,
                                                            const ProgramPlace& program,
                                                            droptable::FileSystem& fs,
                                                            CommandOutcome& outcome);

// Long work that moves none of the window's bars (opening a folder's
// journal, which may first put right what a killed command left; an undo):
// what it is doing, and how far that has come (0 to 100).
using WorkReport = std::function<void(std::string_view doing, int position)>;

// Lets the folder go: call before the outcome is shown, so that no open
// notice holds it. What pruning and undo set aside is deleted by a process
// startDetached starts (the faces: this program again), so that the window
// takes its next click at once; without one, here.
void Finish(CommandOutcome& outcome, const droptable::StartDetached& startDetached);

// Runs one of the six file commands as its button does. onBar is called with
// the position (0 to 100) of the command's progress bar whenever it moves,
// starting with 0; work hears the opening of the folder's journal. With
// previewed, the command runs only if the drop files are still as they were
// when it was previewed (checked under the folder's lock).
CommandOutcome RunFileCommand(droptable::Command command, const WindowFields& fields,
                              const ProgramPlace& program, droptable::FileSystem& fs,
                              const std::function<void(int)>& onBar, const WorkReport& work = {},
                              const FolderSnapshot* previewed = nullptr);

// 撤销上次修改, first step: what to ask before the undo, or the notice or
// error report that ends it at once (nothing to undo, another command at
// work). The outcome's journal holds the folder until the undo is done or
// the operator declines (Finish).
struct UndoQuestion {
  CommandOutcome outcome;
  std::string question;  // empty when the outcome is all there is
  // What the undo would do when it was asked: the question says it, and the
  // undo says so when it finds otherwise.
  droptable::UndoSummary preview;
};
UndoQuestion AskUndo(const WindowFields& fields, const ProgramPlace& program,
                     droptable::FileSystem& fs, const WorkReport& work = {});
// Second step, after a yes: the undo, ending in its notice or error report.
CommandOutcome UndoLastCommand(UndoQuestion& asked, const ProgramPlace& program,
                               const WorkReport& work = {});

// 修改历史: the kept commands of the folder in the folder field, newest
// first, as its table shows them (texts::HistoryColumns); with none, the
// outcome says why (nothing kept, another command at work, an error). The
// outcome's journal holds the folder until Finish, before the table shows.
struct HistoryTable {
  CommandOutcome outcome;
  std::string folder;     // the line naming the folder, above the table
  std::string recovered;  // what opening the journal put right, if anything
  std::vector<std::vector<std::string>> rows;
  std::vector<droptable::JournalEntry> entries;  // each row's
};
HistoryTable ReadHistory(const WindowFields& fields, const ProgramPlace& program,
                         droptable::FileSystem& fs, const WorkReport& work = {});
// 撤销到这里 on a row of the table: takes back every command from the
// newest down to that row, one undo at a time under one hold of the folder,
// and stops before an undo that would leave a file alone (changed since) or
// once the journal no longer holds what the table showed; the notice says
// what was taken back and, where it stopped early, where and why.
CommandOutcome UndoBackTo(const WindowFields& fields, const ProgramPlace& program,
                          droptable::FileSystem& fs,
                          const std::vector<droptable::JournalEntry>& shown, std::size_t row,
                          const WorkReport& work = {});

// The error report of a file error: the platform's text first, with the paths
// shown readable and a closing point when it does not end in a mark that
// sorts before it, and the file and the reason where it leaves them out;
// below it, what it means and what to do, and that no file was changed
// (rolledBack) or how many files the command had changed. For an undo that
// stopped without putting back what it had restored (undo, not rolledBack),
// that the next command will; for a command whose roll back did not finish,
// how many files are still new (leftForRecovery) and that the next command
// puts them back.
ErrorReport FileErrorReport(const droptable::FileError& error, std::size_t filesChanged,
                            const ProgramPlace& program, bool rolledBack = false, bool undo = false,
                            std::optional<std::size_t> leftForRecovery = std::nullopt);
// The same for an error that is not about a file: what the library threw
// (running out of memory, in practice), its text as given.
ErrorReport PlainErrorReport(const std::string& text, const ProgramPlace& program);

// The completion notice of a command: its headline, what it ran with
// (inputs, when given), what was done, what was passed over (at most
// kNamesInNotice names in the text and all of them in the details), and that
// it can be undone. A command for one item's entries that found none says
// so in a warning, with what it ran with (typed).
Notice CompletionNotice(droptable::Command command, const droptable::OperationSummary& summary,
                        const droptable::CommandFields& typed, std::string_view inputs = {});
// What the notice and the preview both show below the headline and the
// inputs: the report's facts, a few of the lines it names (all of them in the
// details), and what was skipped.
void AppendReportBody(const texts::CommandReport& report,
                      const std::vector<droptable::SkippedFile>& skipped, Notice& notice);

// Details for a place that does not scroll: the first `lines` lines and a
// line counting the rest, or all of them when they fit.
std::string DetailsInPart(const std::string& details, std::size_t lines);

// 查看 > 查找物品: where the item drops in the folder of the folder field,
// as rows of cells (texts::FoundColumns), the most common first, and the
// line under them: the summary, or why there is nothing to show.
struct FoundRows {
  std::string folder;  // the line naming the folder searched
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> monsters;  // each row's, as the monster list takes it
  std::string message;
  // The #CALL lines that could not be followed, one a line; the message
  // counts them and names the first.
  std::vector<std::string> unfollowedCalls;
};
FoundRows SearchFolder(const WindowFields& fields, const ProgramPlace& program,
                       droptable::FileSystem& fs, const std::string& item);

// The monsters of the folder in the folder field, for the monster name
// field to offer: the drop files' names without ".txt", sorted; empty when
// the folder is not there or cannot be listed, where nothing is known.
std::optional<std::vector<std::string>> MonsterNamesIn(const WindowFields& fields,
                                                       const ProgramPlace& program,
                                                       droptable::FileSystem& fs);

// Where the folder chooser opens: the folder the folder field names, as a
// command resolves it, or its nearest parent that is there; empty when none is.
std::string ChooserStartFolder(const WindowFields& fields, const ProgramPlace& program,
                               droptable::FileSystem& fs);

// What the narrow link in the window's corner shows: the maker's address
// without its scheme.
std::string MakerLinkText();
// Said when the maker's address in the window's corner cannot be opened: the
// address, to type into a browser.
std::string LinkNotOpenedNotice();

// The application's title, made from the program file's name: without its
// folder and everything from its first point, the first letter in upper case
// and the rest in lower case ("droprate" gives "Droprate").
std::string ApplicationTitle(const std::string& programPath);

}  // namespace droprate::window
