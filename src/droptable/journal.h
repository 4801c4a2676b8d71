#pragma once
// The journal of a drop directory: a hidden folder inside it that keeps what
// each command replaced, so that every command is all or nothing and the last
// ones can be taken back. A JournalSession holds the folder's lock:
//
//   Open:     lock -> read every entry whole, one at a time (a record that
//             cannot be read or understood stops everything), keeping only
//             the history of the kept commands -> finish what a killed
//             command left behind (roll back a command that had not
//             committed, or an undo under way, and remove its saves'
//             temporary files). While the lock is held nothing else changes
//             the journal: the session keeps its history from then on.
//   Run:      Plan (check every file; the files the edit may write) ->
//             WriteEntry (the manifest; keep their old versions: hard links,
//             copies where links cannot be made; flush) -> EditFiles -> is
//             the journal still there? -> Commit (commit record, flush). On
//             a file error RollBackStopped gives every changed file its old
//             version back. Shared tables the edit changes (called_tables.h) are
//             files of the plan too, reached under QuestDiary, whose own
//             lock ("QuestDiary/.droprate-lock") is taken after the folder's.
//   UndoLast: set aside files changed since -> check the entry can be dropped
//             -> keep their current versions (of an append, only what it
//             appended, in the undo record) -> put the old ones back (cut an
//             append off in place) -> flush -> set the entry aside (deleted
//             with what pruning sets aside)
//   Prune:    set aside all but the newest kept commands (a rename each) ->
//             delete them, now or once the lock is let go
//             (DeleteSetAside, below)
//
// Each command is a folder named by a growing number (journal_store.h). Its
// files say how far it got: "manifest" (the command, the mark its temporary
// files carry and the files it may change), "committed" (what it wrote),
// "undoing" (an undo under way); "<n>" holds the old version of the
// manifest's file n, "now-<n>" the version an undo replaces, "restore-<n>"
// an undo's copy of the old version on its way back (their text:
// journal_format.h). A file with other names (hard links) is written in
// place instead of replaced, so that it stays one file: its "<n>" and
// "now-<n>" are copies, never links, and their bytes are written back in
// place too ("restore-<n>" then being a copy for a file gone meanwhile).
// Whatever cannot be looked at is an error, never taken as missing.
//
// The states of an entry, what is on disk in each, and what opening the
// journal (Recover) does with an entry a kill left in it:
//
//   planned     the folder, no whole manifest: no drop file or table
//               touched yet.                       Recover: delete the folder.
//   writing     manifest; "<n>" for each file kept so far; the drop files and
//               tables being written (temporaries carry the entry's mark);
//               the tables' pending note under QuestDiary.
//                                                  Recover: roll back (each
//               "<n>" renamed back over a file that changed, each append cut
//               to its old size, flush, marked temporaries removed), then
//               delete the folder, or where it cannot go yet remove its
//               manifest (it is planned again, and not rolled back twice),
//               and take the note away.
//   committed   manifest and commit record: a kept command, in the history.
//                                                  Recover: nothing.
//   undo planned committed, with "now-<n>" being kept, no undoing record.
//                                                  Recover: as committed; the
//               next undo removes the leftovers first.
//   undoing     committed and "undoing": old versions being put back.
//                                                  Recover: roll the undo back
//               (each "now-<n>" renamed back, what an undo cut off appended
//               again, flush), remove "undoing": committed again.
//   set aside   renamed "<number>-<mark>.trash" by an undo or pruning.
//                                                  Recover: deleted, by
//               whoever holds its own lock, once the folder's is let go.
//
//   planned -> writing (manifest whole, old versions kept, flushed before the
//   first file changes) -> committed (commit record, flushed: from here the
//   command is done, whatever happens after)
//   -> undo planned -> undoing -> set aside; committed -> set aside (pruning);
//   a stop in writing or undoing takes the step back at once, as Recover does.
//
// Rules every state keeps: a drop file or table changes only while its entry
// is writing or undoing, and only once its old version is on disk and
// flushed; at most one entry is writing or undoing, the newest (Recover
// refuses any other shape as damage); a record that cannot be read stops
// everything, and nothing is guessed from it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/command.h"
#include "droptable/edits.h"

namespace droprate::droptable {

inline constexpr std::size_t kKeptCommands = 10;

// A kept command, as the history shows it.
struct JournalEntry {
  std::uint64_t number = 0;
  std::int64_t time = 0;  // seconds since the epoch
  Command command = Command::ScaleAll;
  CommandFields typed;  // the inputs as the operator typed them
  // The encoding the operator chose for the files, if any (not each file's own).
  std::optional<FileEncoding> encoding;
  std::size_t filesChanged = 0;
  std::size_t entriesChanged = 0;  // changed, added or removed
};

// What opening the journal found left by a command that did not finish.
struct Recovery {
  std::size_t commandsRolledBack = 0;
  std::size_t undosRolledBack = 0;
  // The commands taken back, as their manifests name them (no counts: they
  // never committed).
  std::vector<JournalEntry> takenBack;
  bool happened() const { return commandsRolledBack + undosRolledBack > 0; }
};

// Why a journal could not be opened: another command holds the folder, or a
// file error (the journal cannot be made, or what a killed command left
// cannot be put right).
struct JournalRefusal {
  bool busy = false;
  std::optional<FileError> error;
};

struct UndoSummary {
  std::optional<JournalEntry> undone;  // empty: there was nothing to undo
  // Files put back as they were before the command: each one it changed and
  // nothing changed since (those are setAside).
  std::size_t filesRestored = 0;
  // Files changed or deleted since the command, left as they are: names
  // within the drop directory; those deleted also in deleted.
  std::vector<std::string> setAside;
  std::vector<std::string> deleted;
  // The undo stopped; the command stays in the journal.
  std::optional<FileError> stoppedBy;
  // After a stop: every file is as it was before the undo. If not, the next
  // command on the folder puts them back first.
  bool rolledBack = false;
};

// Commands taken out of a journal, whose folders are still to be deleted.
struct SetAsideFolders {
  std::string journalFolder;       // ending in the separator
  std::vector<std::string> names;  // "<entry>-<mark>.trash" in it
  bool empty() const { return names.empty(); }
};

struct StoredCommand;  // a command's folder as read back (journal_format.h)
class JournalStore;    // the entries on disk (journal_store.h)

class JournalSession {
 public:
  // Takes the folder's lock, waiting up to wait while another command holds
  // it, then recovers. progress hears the entries read and what is put right.
  static std::variant<JournalSession, JournalRefusal> Open(const DropDirectory& directory,
                                                           FileSystem& fs,
                                                           std::chrono::milliseconds wait,
                                                           const ProgressReport& progress = {});

  // What opening the journal would refuse, and whether a killed command
  // waits to be put right; only looks, takes no lock and writes nothing. A
  // dry run asks this, so as not to promise what the real run will refuse.
  static std::optional<FileError> CheckForDryRun(const DropDirectory& directory, FileSystem& fs,
                                                 bool& recoveryPending);

  JournalSession(JournalSession&&) noexcept;
  JournalSession& operator=(JournalSession&&) noexcept;
  ~JournalSession();

  const Recovery& recovery() const { return recovery_; }
  FileSystem& fs() const { return *fs_; }
  const DropDirectory& directory() const { return directory_; }

  // One edit as a whole. With a stop, summary.rolledBack says whether every
  // file it had changed got its old bytes back; if not, the next session
  // finishes that.
  OperationSummary Run(const Targets& targets, const Edit& edit, Command command,
                       const CommandFields& typed, const RunOptions& options);

  // Newest first.
  std::optional<FileError> History(std::vector<JournalEntry>& history);
  // progress hears the files checked, kept and restored.
  UndoSummary UndoLast(const ProgressReport& progress = {});
  // What UndoLast would do now, changing nothing: the command, how many
  // files it would restore and which it would leave alone; or the error
  // that would stop it before it starts.
  UndoSummary PreviewUndo(const ProgressReport& progress = {});
  // Takes all but the newest keep commands out of the journal, one rename
  // each, and returns the folders they were set aside in, with those of the
  // commands this session undid and those it found set aside, for
  // DeleteSetAside: deleting them needs no lock, so it can wait until this
  // session has ended, on another thread or in another process.
  [[nodiscard]] SetAsideFolders SetAsideOldest(std::size_t keep = kKeptCommands);
  // Only the folders this session found set aside or set aside itself.
  [[nodiscard]] SetAsideFolders TakeSetAside();
  // The same, deleting them at once.
  void Prune(std::size_t keep = kKeptCommands);

 private:
  JournalSession(FileSystem& fs, DropDirectory directory, std::unique_ptr<HeldFolder> held,
                 std::unique_ptr<HeldLock> lock);

  [[nodiscard]] std::optional<FileError> Recover(const ProgressReport& progress);
  // Run, where running out of memory is thrown, in the steps of the
  // protocol: plan, write the entry, edit, commit (or roll back). Each step
  // that stops the command returns its summary.
  struct CommandRun;
  OperationSummary RunGuarded(const Targets& targets, const Edit& edit, Command command,
                              const CommandFields& typed, const RunOptions& options);
  // Every file the edit may write, drop files and then the shared tables it
  // changes, checked before anything changes.
  std::optional<OperationSummary> Plan(CommandRun& run);
  std::optional<OperationSummary> PlanDropFiles(CommandRun& run);
  std::optional<OperationSummary> PlanTables(CommandRun& run);
  // The entry whole on disk: manifest, the tables' pending note, the old
  // versions, flushed.
  std::optional<OperationSummary> WriteEntry(CommandRun& run, Command command,
                                             const CommandFields& typed);
  // A stop once the entry is there, before any file changed: the entry let go.
  OperationSummary StopBeforeStart(CommandRun& run, FileError error);
  // The edit, writing only the planned files, through the recording.
  OperationSummary EditFiles(CommandRun& run, const RunOptions& options);
  // The commit record of what the edit wrote, flushed: the command is done.
  OperationSummary Commit(CommandRun& run, OperationSummary summary);
  // Every file the stopped command changed given its old bytes back.
  OperationSummary RollBackStopped(CommandRun& run, OperationSummary stopped);
  // The entry of a kept command, read whole; one that is no longer as it
  // was read on opening is damage.
  [[nodiscard]] std::optional<FileError> ReadKept(std::uint64_t number,
                                                  std::optional<StoredCommand>& entry) const;
  void Unsettle();
  FileError Unsettled() const;
  // Gives every file its old bytes back: none when it did, else the first
  // file or folder it could not put right (cause NotTakenBack), and in
  // notPutBack how many files it could not (or could not tell), left empty
  // where it stopped before it looked at any. fileDone
  // hears each file looked at, for the progress of a recovery.
  [[nodiscard]] std::optional<FileError> RollBack(const StoredCommand& entry,
                                                  const std::function<void()>& fileDone = {},
                                                  std::optional<std::size_t>* notPutBack = nullptr);
  [[nodiscard]] std::optional<FileError> RollBackUndo(const StoredCommand& entry,
                                                      const std::function<void()>& fileDone = {});
  // Lets go of an entry whose files are all as before the command: deleted,
  // or where its folder cannot go yet, left without its manifest.
  [[nodiscard]] std::optional<FileError> DropUnfinished(const StoredCommand& entry);
  // The files an undo of entry restores, and those it leaves alone (result).
  [[nodiscard]] std::optional<FileError> CheckUndo(StoredCommand& entry,
                                                   std::vector<std::size_t>& restore,
                                                   UndoSummary& result, WorkMeter& meter);
  void RemoveTemporaries(const StoredCommand& entry);
  // Keeps a file's version before it is written: a link, or for a file
  // written in place a copy.
  [[nodiscard]] std::optional<SystemError> KeepOldVersion(bool inPlace, const std::string& path,
                                                          const std::string& kept);
  // Writes a kept version's bytes back into a file written in place, unless
  // it holds them already; where the file is gone, or something else stands
  // in its place, a copy of the version (made as copy) is moved there.
  [[nodiscard]] std::optional<FileError> PutBackInPlace(const std::string& path,
                                                        const std::string& version,
                                                        const std::string& copy);
  [[nodiscard]] std::optional<FileError> Flush();
  // The shared tables' folder (QuestDiary beside the drop folder), held and
  // locked after the drop folder for as long as the session, taken on the
  // first command or entry that writes a table; found false where there is
  // no such folder.
  [[nodiscard]] std::optional<FileError> TakeTables(bool& found);
  // Where a journaled file is: in the drop folder, or a table under QuestDiary.
  std::string PathOf(bool table, const std::string& name) const;
  // Its name as the reports show it, from the drop folder.
  std::string ShownNameOf(bool table, const std::string& name) const;
  // Takes the tables' folder when entry writes a table; an entry that
  // needs it where there is none cannot be put right.
  [[nodiscard]] std::optional<FileError> TakeTablesFor(const StoredCommand& entry);
  // Notes in the tables' folder that this folder has them changed and not
  // yet committed or taken back, or that no longer.
  [[nodiscard]] std::optional<FileError> MarkTablesPending(bool pending);
  // Whether the lock file this session holds is still the journal's: not
  // once the journal's folder was deleted or moved away.
  [[nodiscard]] std::optional<FileError> CheckStillHeld(bool& held) const;

  FileSystem* fs_;
  DropDirectory directory_;
  std::unique_ptr<JournalStore> store_;
  std::unique_ptr<HeldFolder> held_;  // the drop folder, for as long as the session
  std::unique_ptr<HeldLock> lock_;
  std::chrono::milliseconds wait_{0};  // for another command's lock
  std::string tablesFolder_;           // empty until taken
  std::string tablesShown_;
  std::string tablesOwner_;  // the drop folder's real path, as the pending note names it
  std::unique_ptr<HeldFolder> tablesHeld_;
  std::unique_ptr<HeldLock> tablesLock_;
  Recovery recovery_;
  // The committed commands, oldest first, as read on opening and kept since.
  std::vector<JournalEntry> kept_;
  // False after a stop not taken back whole, or with the journal gone.
  bool settled_ = true;
  // Set aside and not deleted yet: found on opening, or undone commands.
  // What SetAsideOldest does not hand on, the next session finds again.
  std::vector<std::string> setAside_;
};

// Deletes folders set aside from a journal (SetAsideOldest), and their
// files, each unless another thread or process is deleting it (it holds the
// folder's lock). Needs no lock of the journal's. Names that are no
// set-aside folder's, in a folder that is no journal's, are passed over.
void DeleteSetAside(FileSystem& fs, const SetAsideFolders& folders);

// Whether a command needs the folder's journal: not when the folder has none
// yet and the command finds no drop file to work on (none at all, or every
// listed monster without one), as it then changes nothing; it is run as a
// dry run is (PreviewCommand), and leaves nothing behind. What cannot be
// looked at needs the journal, whose run then reports it.
bool NeedsJournal(const PreparedCommand& prepared, FileSystem& fs);
// A command that needs no journal, run as a dry run: its summary; none where
// it needs one, or a drop file came since NeedsJournal looked (or the dry run
// stopped), and the command must run through the journal.
std::optional<OperationSummary> RunWithoutJournal(const PreparedCommand& prepared, FileSystem& fs,
                                                  const RunOptions& options);

// A prepared command run as a whole through the journal.
OperationSummary RunCommand(const PreparedCommand& prepared, JournalSession& journal,
                            const RunOptions& options);

}  // namespace droprate::droptable
