// Commands run through the drop directory's journal: all or nothing, put
// right after a kill at any step, undone newest first, one at a time.
#include "droptable/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "droptable/journal_format.h"
#include "droptable/journal_store.h"
#include "droptable/system_file_system.h"
#include "droptable/temporary_names.h"
#include "support/aborting_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/journaled_folder.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::AbortingFileSystem;
using testing_support::Add;
using testing_support::Call;
using testing_support::DropFilesIn;
using testing_support::FaultyFileSystem;
using testing_support::Files;
using testing_support::Killed;
using testing_support::kOldFiles;
using testing_support::Monsters;
using testing_support::OpenJournal;
using testing_support::PrintTo;
using testing_support::Remove;
using testing_support::Scale;
using testing_support::TempFolder;
using testing_support::WriteOldFiles;

template <class Journal>
std::vector<JournalEntry> HistoryOf(Journal&& journal) {
  std::vector<JournalEntry> history;
  if (auto error = journal.History(history)) ADD_FAILURE() << texts::FormatFileError(*error);
  return history;
}

bool RecoveryPending(const DropDirectory& directory, FileSystem& fs) {
  bool pending = false;
  if (auto error = JournalSession::CheckForDryRun(directory, fs, pending))
    ADD_FAILURE() << texts::FormatFileError(*error);
  return pending;
}

// The number a manifest gives a file, read with the journal's own parser;
// empty when it names no such file.
std::string FileNumberIn(const std::string& manifest, const std::string& name) {
  StoredCommand read;
  if (!ParseManifest(manifest, read, SystemFileSystem())) return {};
  for (const auto& [n, file] : read.files)
    if (file.name == name) return std::to_string(n);
  return {};
}

struct JournaledCommand {
  const char* name;
  Command command;
  Edit edit;
  std::vector<std::string> listed;  // for the listed commands
};

const JournaledCommand kCommands[] = {
    {"ScaleAll", Command::ScaleAll, Scale("2"), {}},
    {"ScaleItem", Command::ScaleItem, Scale("3", "Axe"), {}},
    {"AddToAll", Command::AddToAll, Add("7", "Bow"), {}},
    {"RemoveFromAll", Command::RemoveFromAll, Remove("100", "Axe"), {}},
    {"AddToListed", Command::AddToListed, Add("7", "Bow"), {"b", "c", "b"}},
    {"RemoveFromListed", Command::RemoveFromListed, Remove("100", "Axe"), {"a", "c"}},
};

class JournalTest : public testing::TestWithParam<JournaledCommand> {
 protected:
  JournalTest() { WriteOldFiles(folder); }
  const DropDirectory& Dir() {
    if (!directory) directory = DropDirectory::Open(folder.path(), fs);
    return *directory;
  }
  OperationSummary RunIn(JournalSession& journal, const JournaledCommand& c) {
    const Targets targets = c.listed.empty()
                                ? Targets::EveryDropFile(Dir(), journal.fs())
                                : Targets::ListedMonsters(Dir(), Monsters(c.listed), journal.fs());
    CommandFields typed;
    typed.factor = "2";
    typed.monsters = c.listed;
    return journal.Run(targets, c.edit, c.command, typed, {});
  }
  OperationSummary Run(const JournaledCommand& c) {
    JournalSession journal = OpenJournal(Dir(), fs);
    return RunIn(journal, c);
  }
  Files Read() const { return DropFilesIn(folder); }

  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  std::optional<DropDirectory> directory;
};

TEST_P(JournalTest, UndoPutsBackEveryFileAndWalksFurtherBack) {
  ASSERT_FALSE(Run(GetParam()).stoppedBy);
  const Files afterOne = Read();
  ASSERT_NE(afterOne, kOldFiles);
  ASSERT_FALSE(Run(kCommands[0]).stoppedBy);
  ASSERT_NE(Read(), afterOne);

  JournalSession journal = OpenJournal(Dir(), fs);
  const std::vector<JournalEntry> history = HistoryOf(journal);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_GT(history[0].number, history[1].number) << "newest first";
  EXPECT_EQ(history[1].command, GetParam().command);
  EXPECT_EQ(history[1].typed.monsters, GetParam().listed);
  EXPECT_GT(history[1].filesChanged, 0u);
  EXPECT_GT(history[1].entriesChanged, 0u);

  UndoSummary undo = journal.UndoLast();
  ASSERT_TRUE(undo.undone);
  EXPECT_FALSE(undo.stoppedBy);
  EXPECT_TRUE(undo.setAside.empty());
  EXPECT_EQ(Read(), afterOne);
  EXPECT_EQ(journal.UndoLast().filesRestored, history[1].filesChanged);
  EXPECT_EQ(Read(), kOldFiles);
  EXPECT_FALSE(journal.UndoLast().undone) << "nothing is left to undo";
  EXPECT_TRUE(HistoryOf(journal).empty());
}

TEST_P(JournalTest, AKillAtAnyStepLeavesEveryFileOldOrNewOnceRecovered) {
  Files newFiles;
  {
    TempFolder reference;
    WriteOldFiles(reference);
    JournalSession journal = OpenJournal(*DropDirectory::Open(reference.path(), fs), fs);
    const Targets targets =
        GetParam().listed.empty()
            ? Targets::EveryDropFile(journal.directory(), fs)
            : Targets::ListedMonsters(journal.directory(), Monsters(GetParam().listed), fs);
    journal.Run(targets, GetParam().edit, GetParam().command, {}, {});
    newFiles = DropFilesIn(reference);
  }

  for (int step = 1;; ++step) {
    TempFolder place;
    WriteOldFiles(place);
    const DropDirectory dir = *DropDirectory::Open(place.path(), fs);
    AbortingFileSystem dying(step);
    bool killed = false;
    try {
      JournalSession journal = OpenJournal(dir, dying);
      const Targets targets =
          GetParam().listed.empty()
              ? Targets::EveryDropFile(dir, dying)
              : Targets::ListedMonsters(dir, Monsters(GetParam().listed), dying);
      journal.Run(targets, GetParam().edit, GetParam().command, {}, {});
    } catch (const Killed&) {
      killed = true;
    }
    JournalSession recovered = OpenJournal(dir, fs);
    const Files after = DropFilesIn(place);
    EXPECT_TRUE(after == kOldFiles || after == newFiles) << "killed at step " << step;
    // A command killed after it committed can still be undone.
    if (after == newFiles) {
      recovered.UndoLast();
      EXPECT_EQ(DropFilesIn(place), kOldFiles) << "undo after a kill at step " << step;
    }
    if (!killed) break;
  }
}

TEST_P(JournalTest, AKillDuringAnUndoLeavesTheCommandWholeOrUndone) {
  Run(GetParam());
  const Files newFiles = Read();
  for (int step = 1;; ++step) {
    AbortingFileSystem dying(step);
    bool killed = false;
    try {
      JournalSession journal = OpenJournal(Dir(), dying);
      journal.UndoLast();
    } catch (const Killed&) {
      killed = true;
    }
    OpenJournal(Dir(), fs);
    const Files after = Read();
    ASSERT_TRUE(after == kOldFiles || after == newFiles) << "killed at step " << step;
    if (!killed) {
      EXPECT_EQ(after, kOldFiles) << "an undo after the kills left it at step " << step;
    }
    if (after == kOldFiles) {
      EXPECT_FALSE(OpenJournal(Dir(), fs).UndoLast().undone) << "undone twice";
      Run(GetParam());
      ASSERT_EQ(Read(), newFiles);
    }
    if (!killed) break;
  }
}

// A drop file with a second name outside the folder (a backup made with
// hard links) stays one file: wherever a kill lands in the command or in its
// undo, once the next session has opened the journal both names hold the
// old bytes, or both the new.
TEST_P(JournalTest, AFileWithASecondNameStaysOneFileThroughKillsAndTheUndo) {
  const std::string old = kOldFiles.at("a.txt");
  struct Place {
    Place() {
      root.MakeFolder("drops");
      for (const auto& [name, bytes] : kOldFiles) root.Write("drops/" + name, bytes);
      root.MakeFolder("backup");
      root.MakeHardLink("backup/a.txt", "drops/a.txt");
    }
    TempFolder root;
  };
  const auto run = [&](const DropDirectory& dir, FileSystem& disk) {
    JournalSession journal = OpenJournal(dir, disk);
    const Targets targets = GetParam().listed.empty()
                                ? Targets::EveryDropFile(dir, disk)
                                : Targets::ListedMonsters(dir, Monsters(GetParam().listed), disk);
    return journal.Run(targets, GetParam().edit, GetParam().command, {}, {});
  };
  // Both names one file, holding the same bytes: those bytes.
  const auto oneFile = [](const Place& place, const std::string& when) {
    EXPECT_TRUE(place.root.SameFile("backup/a.txt", "drops/a.txt")) << when;
    const std::string bytes = place.root.Read("drops/a.txt");
    EXPECT_EQ(place.root.Read("backup/a.txt"), bytes) << when;
    return bytes;
  };
  std::string changed;
  {
    Place reference;
    ASSERT_FALSE(run(*DropDirectory::Open(reference.root.PathOf("drops"), fs), fs).stoppedBy);
    changed = oneFile(reference, "after the command");
  }
  for (int step = 1;; ++step) {
    Place place;
    const DropDirectory dir = *DropDirectory::Open(place.root.PathOf("drops"), fs);
    AbortingFileSystem dying(step);
    bool killed = false;
    try {
      run(dir, dying);
    } catch (const Killed&) {
      killed = true;
    }
    JournalSession recovered = OpenJournal(dir, fs);
    const std::string when = "a kill at step " + std::to_string(step);
    const std::string now = oneFile(place, when);
    EXPECT_TRUE(now == old || now == changed) << when;
    if (now == changed) {
      EXPECT_FALSE(recovered.UndoLast().stoppedBy) << when;
      EXPECT_EQ(oneFile(place, "the undo after " + when), old);
    }
    if (!killed) break;
  }
  if (changed == old) return;  // the command leaves this file alone
  for (int step = 1;; ++step) {
    Place place;
    const DropDirectory dir = *DropDirectory::Open(place.root.PathOf("drops"), fs);
    ASSERT_FALSE(run(dir, fs).stoppedBy);
    AbortingFileSystem dying(step);
    bool killed = false;
    try {
      OpenJournal(dir, dying).UndoLast();
    } catch (const Killed&) {
      killed = true;
    }
    OpenJournal(dir, fs);
    const std::string when = "a kill of the undo at step " + std::to_string(step);
    const std::string now = oneFile(place, when);
    EXPECT_TRUE(now == old || now == changed) << when;
    if (!killed) {
      EXPECT_EQ(now, old) << when;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, JournalTest, testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

class JournalRulesTest : public JournalTest {};

TEST_F(JournalRulesTest, AReadOnlyFileStopsTheCommandBeforeAnyFileChanges) {
  folder.Write("d.txt", "1/100 Axe\r\n", 0444);
  const OperationSummary summary = Run(kCommands[0]);
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_EQ(summary.stoppedBy->cause, FileErrorCause::ReadOnly);
  EXPECT_TRUE(summary.rolledBack);
  Files expected = kOldFiles;
  expected["d.txt"] = "1/100 Axe\r\n";
  EXPECT_EQ(Read(), expected);
  EXPECT_TRUE(HistoryOf(OpenJournal(Dir(), fs)).empty());
}

TEST_F(JournalRulesTest, AddingPassesOverAReadOnlyFileAndCompletes) {
  folder.Write("d.txt", "1/100 Axe\r\n", 0444);
  const OperationSummary summary = Run(kCommands[2]);
  EXPECT_FALSE(summary.stoppedBy);
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(folder.Read("d.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(HistoryOf(OpenJournal(Dir(), fs)).size(), 1u);
}

TEST_F(JournalRulesTest, ACommandThatChangesNothingKeepsNoEntry) {
  folder.Write("b.txt", "1/100 Axe\r\n");  // already in the normal form
  Run({"RemoveNothing", Command::RemoveFromAll, Remove("9999", "Nothing"), {}});
  EXPECT_TRUE(HistoryOf(OpenJournal(Dir(), fs)).empty());
}

TEST_F(JournalRulesTest, FilesChangedOrDeletedSinceAreSetAsideAndTheRestRestored) {
  Run(kCommands[0]);
  folder.Write("a.txt", "edited by hand\r\n");
  std::remove(folder.PathOf("b.txt").c_str());
  const Files before = Read();

  JournalSession journal = OpenJournal(Dir(), fs);
  // What the undo will do, asked first, changes nothing and is what it does.
  const UndoSummary preview = journal.PreviewUndo();
  EXPECT_EQ(Read(), before);
  const UndoSummary undo = journal.UndoLast();
  EXPECT_FALSE(undo.stoppedBy);
  EXPECT_EQ(undo.setAside, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(undo.deleted, std::vector<std::string>{"b.txt"});
  EXPECT_EQ(undo.filesRestored, 1u);
  EXPECT_EQ(preview.filesRestored, undo.filesRestored);
  EXPECT_EQ(preview.setAside, undo.setAside);
  EXPECT_EQ(preview.deleted, undo.deleted);
  ASSERT_TRUE(preview.undone);
  EXPECT_EQ(preview.undone->number, undo.undone->number);
  EXPECT_EQ(folder.Read("a.txt"), "edited by hand\r\n");
  EXPECT_EQ(folder.Read("c.txt"), kOldFiles.at("c.txt"));
  EXPECT_EQ(Read().count("b.txt"), 0u) << "a deleted file stays deleted";
  EXPECT_TRUE(HistoryOf(journal).empty()) << "the entry leaves the list";
}

// Undoing an add looks only at what it appended: an edit there, or more
// appended after it, keeps the file as it is; an edit of the lines before it
// stays when the add is taken off.
TEST_F(JournalRulesTest, UndoingAnAddLooksAtWhatItAppended) {
  const std::string added = kOldFiles.at("a.txt") + "1/7 Bow\r\n";
  const struct {
    const char* edit;
    std::string bytes;  // a.txt after the hand edit, before the undo
    std::string after;  // a.txt after the undo
  } cases[] = {
      {"the appended line, same size", kOldFiles.at("a.txt") + "1/8 Bow\r\n",
       kOldFiles.at("a.txt") + "1/8 Bow\r\n"},
      {"a line appended after it", added + "1/9 Gem\r\n", added + "1/9 Gem\r\n"},
      {"a line before it, same size", "1/200 Axe\r\n;note\r\n1/5 Bow\r\n1/7 Bow\r\n",
       "1/200 Axe\r\n;note\r\n1/5 Bow\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    TempFolder own;
    WriteOldFiles(own);
    const DropDirectory dir = *DropDirectory::Open(own.path(), fs);
    {
      JournalSession journal = OpenJournal(dir, fs);
      const OperationSummary summary =
          journal.Run(Targets::EveryDropFile(dir, fs), Add("7", "Bow"), Command::AddToAll, {}, {});
      ASSERT_FALSE(summary.stoppedBy);
    }
    ASSERT_EQ(own.Read("a.txt"), added);
    own.Write("a.txt", c.bytes);
    const UndoSummary undo = OpenJournal(dir, fs).UndoLast();
    EXPECT_FALSE(undo.stoppedBy);
    const bool setAside = c.bytes == c.after;
    EXPECT_EQ(undo.setAside,
              setAside ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
    EXPECT_EQ(own.Read("a.txt"), c.after);
    EXPECT_EQ(own.Read("c.txt"), kOldFiles.at("c.txt"));
  }
}

// An undo of an add that stopped while putting back what it had cut off
// (a kill in the middle of the append) is finished by the next session: the
// files end as the add left them; a file holding anything else after its old
// size changed since and is left alone.
TEST_F(JournalRulesTest, APutBackCutShortIsFinishedByTheNextSession) {
  const std::string tail = "1/7 Bow\r\n";
  const std::string added = kOldFiles.at("a.txt") + tail;
  const struct {
    const char* state;
    std::string bytes;  // a.txt as the stop left it
    std::string after;  // a.txt after the next session
  } cases[] = {
      {"cut, nothing put back", kOldFiles.at("a.txt"), added},
      {"cut, part put back", kOldFiles.at("a.txt") + tail.substr(0, 3), added},
      {"not cut yet", added, added},
      {"changed since", kOldFiles.at("a.txt") + "1/9", kOldFiles.at("a.txt") + "1/9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    TempFolder own;
    WriteOldFiles(own);
    const DropDirectory dir = *DropDirectory::Open(own.path(), fs);
    ASSERT_FALSE(
        OpenJournal(dir, fs)
            .Run(Targets::EveryDropFile(dir, fs), Add("7", "Bow"), Command::AddToAll, {}, {})
            .stoppedBy);
    // The undo record as an undo of a.txt alone writes it before its first cut.
    const std::string entry = std::string(kJournalFolderName) + "/00000001/";
    const std::string n = FileNumberIn(own.Read(entry + "manifest"), "a.txt");
    ASSERT_FALSE(n.empty());
    own.Write(entry + "undoing", n + " 1/7%20Bow%0D%0A\n");
    own.Write("a.txt", c.bytes);
    const Files others = [&] {
      Files files = DropFilesIn(own);
      files.erase("a.txt");
      return files;
    }();

    JournalSession next = OpenJournal(dir, fs);
    EXPECT_EQ(next.recovery().undosRolledBack, 1u);
    EXPECT_EQ(own.Read("a.txt"), c.after);
    Files files = DropFilesIn(own);
    files.erase("a.txt");
    EXPECT_EQ(files, others) << "no other file touched";
    EXPECT_EQ(HistoryOf(next).size(), 1u) << "the add stays, and can be undone";
  }
}

// Bytes to append again that are not what the command appended are damage:
// nothing is appended, and every command stops.
TEST_F(JournalRulesTest, AnUndoRecordThatIsNotWhatWasAppendedStopsEverything) {
  ASSERT_FALSE(Run(kCommands[2]).stoppedBy);  // AddToAll
  const std::string entry = std::string(kJournalFolderName) + "/00000001/";
  const std::string n = FileNumberIn(folder.Read(entry + "manifest"), "a.txt");
  ASSERT_FALSE(n.empty());
  folder.Write(entry + "undoing", n + " 1/1%20Gold%0D%0A\n");
  const Files before = Read();
  const auto opened = JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
  ASSERT_TRUE(std::get<JournalRefusal>(opened).error);
  EXPECT_EQ(std::get<JournalRefusal>(opened).error->cause, FileErrorCause::JournalDamaged);
  EXPECT_EQ(Read(), before);
}

// A prune that cannot set an entry aside leaves it, and the history whole.
TEST_F(JournalRulesTest, AFailedPruneKeepsTheHistoryWhole) {
  CommandFields typed;
  typed.factor = "2";
  for (int i = 0; i < 12; ++i) {
    JournalSession journal = OpenJournal(Dir(), fs);
    journal.Run(Targets::EveryDropFile(Dir(), fs), Scale("2"), Command::ScaleAll, typed, {});
  }
  testing_support::FaultyFileSystem faulty;
  JournalSession journal = OpenJournal(Dir(), faulty);
  faulty.Fail(testing_support::Call::Rename, testing_support::DeviceError().code, 1);
  static_cast<void>(journal.SetAsideOldest(10));
  const std::vector<JournalEntry> history = HistoryOf(journal);
  ASSERT_EQ(history.size(), 11u) << "the first could not be set aside, the second was";
  for (const JournalEntry& entry : history) EXPECT_EQ(entry.typed.factor, "2");
}

TEST_F(JournalRulesTest, TenCommandsAreKeptAndUndoneInARow) {
  std::vector<Files> states{Read()};
  for (int i = 0; i < 12; ++i) {
    Run(kCommands[i % 2 == 0 ? 2 : 0]);
    states.push_back(Read());
  }
  JournalSession journal = OpenJournal(Dir(), fs);
  journal.Prune();
  ASSERT_EQ(HistoryOf(journal).size(), kKeptCommands);
  for (std::size_t i = 0; i < kKeptCommands; ++i) {
    ASSERT_TRUE(journal.UndoLast().undone);
    EXPECT_EQ(Read(), states[states.size() - 2 - i]) << "undo " << i + 1;
  }
  EXPECT_FALSE(journal.UndoLast().undone);
}

// Pruning sets the oldest command aside by one rename under the lock; its
// files are deleted after the lock is let go, by whoever holds the set-aside
// folder's own lock, and a command that opens the journal meanwhile passes
// over a folder another is deleting and deletes one nobody holds.
TEST_F(JournalRulesTest, PrunedCommandsAreDeletedOutsideTheLock) {
  for (int i = 0; i < 11; ++i) Run(kCommands[0]);
  const std::string journalFolder = folder.PathOf(std::string(kJournalFolderName)) + fs.Separator();
  const auto setAsideIn = [&] {
    std::vector<std::string> names;
    EXPECT_FALSE(fs.ListFolder(journalFolder, [&](std::string_view name, EntryKind) {
      if (name.ends_with(".trash")) names.emplace_back(name);
    }));
    return names;
  };
  SetAsideFolders setAside;
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    setAside = journal.SetAsideOldest();
    ASSERT_EQ(setAside.names.size(), 1u);
    EXPECT_EQ(setAside.journalFolder, journalFolder);
    EXPECT_EQ(HistoryOf(journal).size(), kKeptCommands) << "it left the journal at once";
  }
  EXPECT_EQ(setAsideIn(), setAside.names);

  // Held by a deleter, it stays; a command meanwhile works at once.
  {
    std::unique_ptr<HeldLock> deleting;
    ASSERT_FALSE(fs.TryLock(journalFolder + setAside.names[0] + fs.Separator() + "lock", deleting));
    ASSERT_TRUE(deleting);
    JournalSession journal = OpenJournal(Dir(), fs);
    EXPECT_EQ(HistoryOf(journal).size(), kKeptCommands);
    EXPECT_EQ(setAsideIn(), setAside.names) << "another's deleting is left to it";
    DeleteSetAside(fs, setAside);
    EXPECT_EQ(setAsideIn(), setAside.names);
  }
  // Let go, the next session finds it and hands it on to be deleted.
  JournalSession journal = OpenJournal(Dir(), fs);
  const SetAsideFolders found = journal.TakeSetAside();
  EXPECT_EQ(found.names, setAside.names);
  DeleteSetAside(fs, found);
  EXPECT_TRUE(setAsideIn().empty());
}

// The folders to delete may come from another process's command line: only
// set-aside folders in a journal's folder are deleted, whatever it names.
TEST_F(JournalRulesTest, DeletingSetAsideFoldersTouchesNothingElse) {
  folder.MakeFolder("keep");
  folder.Write("keep" + std::string(1, fs.Separator()) + "a.txt", "mine\r\n");
  folder.MakeFolder("00000001.trash");
  folder.Write("00000001.trash" + std::string(1, fs.Separator()) + "a.txt", "mine too\r\n");
  const std::string sep(1, fs.Separator());
  const struct {
    std::string journalFolder;
    std::string name;
  } cases[] = {
      {folder.path(), "keep"},
      {folder.path(), "00000001.trash"},  // not in a journal's folder
      {folder.path() + "keep" + sep, "."},
      {folder.path() + std::string(kJournalFolderName) + sep, ".." + sep + "keep"},
      {folder.path() + std::string(kJournalFolderName) + sep, "00000001-zzzzzzzz.trash"},
      {folder.path() + "x" + std::string(kJournalFolderName) + sep, "00000001.trash"},
  };
  for (const auto& c : cases) DeleteSetAside(fs, {c.journalFolder, {c.name}});
  EXPECT_EQ(folder.Read("keep" + sep + "a.txt"), "mine\r\n");
  EXPECT_EQ(folder.Read("00000001.trash" + sep + "a.txt"), "mine too\r\n");

  // A journal's folder named without its closing separator is still the
  // journal's, not a name beside it.
  const std::string journal(kJournalFolderName);
  folder.MakeFolder(journal + "00000001.trash");
  folder.Write(journal + "00000001.trash" + sep + "a.txt", "beside\r\n");
  DeleteSetAside(fs, {folder.path() + journal, {"00000001.trash"}});
  EXPECT_EQ(folder.Read(journal + "00000001.trash" + sep + "a.txt"), "beside\r\n");

  // A link named like a set-aside folder is not followed.
  if (!testing_support::kWindows) {
    folder.MakeFolder(journal);
    folder.MakeLink(journal + sep + "00000002-deadbeef.trash", folder.PathOf("keep"));
    DeleteSetAside(fs, {folder.path() + journal + sep, {"00000002-deadbeef.trash"}});
    EXPECT_EQ(folder.Read("keep" + sep + "a.txt"), "mine\r\n");
    EntryInfo lock;
    ASSERT_FALSE(fs.Inspect(folder.PathOf("keep" + sep + "lock"), lock));
    EXPECT_EQ(lock.kind, EntryKind::Missing) << "no lock file made through the link";
  }
}

// A session knows its history from opening on: what it ran, undid and
// pruned shows at once; an entry changed by hand meanwhile stops an undo
// and nothing is touched.
TEST_F(JournalRulesTest, ASessionKeepsItsHistoryAndTrustsNoEntryChangedSince) {
  Run(kCommands[0]);
  JournalSession journal = OpenJournal(Dir(), fs);
  ASSERT_EQ(HistoryOf(journal).size(), 1u);
  RunIn(journal, kCommands[2]);
  const std::vector<JournalEntry> history = HistoryOf(journal);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].command, Command::AddToAll);
  EXPECT_EQ(history[0].filesChanged, kOldFiles.size());
  const Files added = Read();

  const std::string entry = std::string(kJournalFolderName) + "/00000002/";
  std::filesystem::remove(std::filesystem::u8path(folder.PathOf(entry + "committed")));
  const UndoSummary undo = journal.UndoLast();
  ASSERT_TRUE(undo.stoppedBy);
  EXPECT_EQ(undo.stoppedBy->cause, FileErrorCause::JournalDamaged);
  EXPECT_EQ(Read(), added);
}

TEST_F(JournalRulesTest, OneCommandAtATimePerFolder) {
  {
    JournalSession first = OpenJournal(Dir(), fs);
    const auto second = JournalSession::Open(Dir(), fs, std::chrono::milliseconds(100));
    ASSERT_TRUE(std::holds_alternative<JournalRefusal>(second));
    EXPECT_TRUE(std::get<JournalRefusal>(second).busy);
  }
  EXPECT_TRUE(std::holds_alternative<JournalSession>(
      JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0))));
}

TEST_F(JournalRulesTest, APendingRecoveryIsSeenWithoutChangingAnything) {
  try {
    AbortingFileSystem dying(6);
    JournalSession journal = OpenJournal(Dir(), dying);
    journal.Run(Targets::EveryDropFile(Dir(), dying), Scale("2"), Command::ScaleAll, {}, {});
  } catch (const Killed&) {
  }
  EXPECT_TRUE(RecoveryPending(Dir(), fs));
  const Files before = Read();
  EXPECT_TRUE(RecoveryPending(Dir(), fs)) << "asking changes nothing";
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(OpenJournal(Dir(), fs).recovery().commandsRolledBack, 1u);
  EXPECT_FALSE(RecoveryPending(Dir(), fs));
  EXPECT_EQ(Read(), kOldFiles);
}

// A recovery that cannot put a file back stops there and names that file;
// the next session finishes it. One whose entry's folder cannot be deleted
// yet (on Windows, while another program has something in it open) is done
// all the same: the next command goes on under a number of its own, and a
// later session deletes the folder.
TEST_F(JournalRulesTest, ARecoveryNamesWhatItWaitsForAndAFolderLeftBehindHoldsUpNothing) {
  const std::string oldA = kOldFiles.at("a.txt");
  for (int step = 1; folder.Read("a.txt") == oldA; ++step) {
    ASSERT_LT(step, 50) << "a.txt was never changed";
    try {
      AbortingFileSystem dying(step);
      JournalSession journal = OpenJournal(Dir(), dying);
      journal.Run(Targets::EveryDropFile(Dir(), dying), Scale("2"), Command::ScaleAll, {}, {});
    } catch (const Killed&) {
    }
    if (folder.Read("a.txt") == oldA) OpenJournal(Dir(), fs);  // killed too soon: put right
  }
  {
    FaultyFileSystem faulty;
    faulty.Fail(Call::Rename, testing_support::AccessDenied().code, 1, "a.txt");
    const auto opened = JournalSession::Open(Dir(), faulty, std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
    const std::optional<FileError>& error = std::get<JournalRefusal>(opened).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->cause, FileErrorCause::NotTakenBack);
    EXPECT_EQ(error->path, folder.PathOf("a.txt"));
    EXPECT_EQ(error->code, testing_support::AccessDenied().code);
    EXPECT_NE(texts::FileErrorAdvice(*error).find("上次被中断的操作还没能全部撤回"),
              std::string::npos);
  }
  EXPECT_TRUE(RecoveryPending(Dir(), fs));
  {
    FaultyFileSystem faulty;
    for (int nth = 1; nth <= 5; ++nth)
      faulty.Fail(Call::Rename, testing_support::AccessDenied().code, nth, ".trash");
    JournalSession journal = OpenJournal(Dir(), faulty);
    EXPECT_EQ(journal.recovery().commandsRolledBack, 1u);
    EXPECT_EQ(Read(), kOldFiles);
    EXPECT_FALSE(
        journal.Run(Targets::EveryDropFile(Dir(), faulty), Scale("2"), Command::ScaleAll, {}, {})
            .stoppedBy);
  }
  EXPECT_FALSE(RecoveryPending(Dir(), fs));
  const auto history = HistoryOf(OpenJournal(Dir(), fs));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].number, 2u) << "the folder left behind keeps its number";
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf(".droprate/00000001")));
  EXPECT_EQ(OpenJournal(Dir(), fs).UndoLast().filesRestored, 3u);
  EXPECT_EQ(Read(), kOldFiles);
}

// A command stopped before it changed anything, whose entry's folder cannot
// be deleted yet: it is left without its manifest, and the same session
// goes on with the next command under a number of its own.
TEST_F(JournalRulesTest, AStoppedCommandsFolderThatCannotGoHoldsUpNothing) {
  FaultyFileSystem faulty;
  faulty.Fail(Call::Create, testing_support::DiskFull().code, 1, "00000001");
  for (int nth = 1; nth <= 5; ++nth)
    faulty.Fail(Call::Rename, testing_support::AccessDenied().code, nth, ".trash");
  {
    JournalSession journal = OpenJournal(Dir(), faulty);
    const OperationSummary stopped =
        journal.Run(Targets::EveryDropFile(Dir(), faulty), Scale("2"), Command::ScaleAll, {}, {});
    ASSERT_TRUE(stopped.stoppedBy);
    EXPECT_EQ(Read(), kOldFiles);
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf(".droprate/00000001/manifest")));
    EXPECT_FALSE(
        journal.Run(Targets::EveryDropFile(Dir(), faulty), Scale("2"), Command::ScaleAll, {}, {})
            .stoppedBy);
  }
  const auto history = HistoryOf(OpenJournal(Dir(), fs));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].number, 2u);
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf(".droprate/00000001")));
}

// A stop whose roll back cannot put one file back says how many files are
// still new, not what the edit had done; the next session puts that file
// back.
TEST_F(JournalRulesTest, AStopNotTakenBackWholeCountsTheFilesStillNew) {
  FaultyFileSystem faulty;
  faulty.Fail(Call::Rename, testing_support::DiskFull().code, 1, "c.txt");      // c's save
  faulty.Fail(Call::Rename, testing_support::AccessDenied().code, 2, "a.txt");  // a put back
  {
    JournalSession journal = OpenJournal(Dir(), faulty);
    const OperationSummary stopped =
        journal.Run(Targets::EveryDropFile(Dir(), faulty), Scale("2"), Command::ScaleAll, {}, {});
    ASSERT_TRUE(stopped.stoppedBy);
    EXPECT_FALSE(stopped.rolledBack);
    EXPECT_EQ(stopped.filesWritten, 2u) << "the edit had written a and b";
    EXPECT_EQ(stopped.leftForRecovery, 1u) << "only a is still new";
    EXPECT_NE(Read().at("a.txt"), kOldFiles.at("a.txt"));
    EXPECT_EQ(Read().at("b.txt"), kOldFiles.at("b.txt"));
  }
  EXPECT_TRUE(OpenJournal(Dir(), fs).recovery().happened());
  EXPECT_EQ(Read(), kOldFiles);
}

// One command at most is ever under way, the newest: two under way (as a
// journal copied together by hand may hold) are damage, and nothing is
// taken back from either.
TEST_F(JournalRulesTest, TwoCommandsUnderWayAreDamage) {
  try {
    AbortingFileSystem dying(8);
    JournalSession journal = OpenJournal(Dir(), dying);
    journal.Run(Targets::EveryDropFile(Dir(), dying), Scale("2"), Command::ScaleAll, {}, {});
  } catch (const Killed&) {
  }
  const std::filesystem::path journal = folder.PathOf(std::string(kJournalFolderName));
  ASSERT_TRUE(std::filesystem::exists(journal / "00000001" / "manifest")) << "killed too soon";
  ASSERT_FALSE(std::filesystem::exists(journal / "00000001" / "committed")) << "killed too late";
  std::filesystem::copy(journal / "00000001", journal / "00000002",
                        std::filesystem::copy_options::recursive);
  const Files before = Read();
  const auto opened = JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
  const std::optional<FileError>& error = std::get<JournalRefusal>(opened).error;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->cause, FileErrorCause::JournalDamaged);
  EXPECT_NE(error->path.find("00000001"), std::string::npos) << error->path;
  EXPECT_EQ(Read(), before);
}

// What a piece of work reported: the phases in the order they came, and the
// share of the whole at each report.
struct Reported {
  std::vector<Phase> phases;
  std::vector<double> shares;
  double shareWhenEditingBegan = -1;
  ProgressReport Report() {
    return [this](const Progress& progress) {
      if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
      if (progress.phase == Phase::Editing && shareWhenEditingBegan < 0)
        shareWhenEditingBegan = progress.share;
      shares.push_back(progress.share);
    };
  }
  void ExpectWhole(const std::vector<Phase>& expected) const {
    EXPECT_EQ(phases, expected);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << "the share never goes back";
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
  }
};

// A bar moves through all the work, not only the edit: through the checks
// and the kept versions before the first file changes, the recording after
// the last, every step of an undo, and what opening puts right.
TEST_F(JournalRulesTest, ProgressGoesThroughEveryPhaseToTheEnd) {
  Reported command;
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    RunOptions options;
    options.progress = command.Report();
    const OperationSummary summary =
        journal.Run(Targets::EveryDropFile(Dir(), fs), Scale("2"), Command::ScaleAll, {}, options);
    ASSERT_FALSE(summary.stoppedBy);
  }
  command.ExpectWhole({Phase::Checking, Phase::Keeping, Phase::Editing, Phase::Recording});
  EXPECT_GT(command.shareWhenEditingBegan, 0.2) << "the checks and the keeping moved it";
  EXPECT_LT(command.shareWhenEditingBegan, 0.6);

  Reported undo;
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    ASSERT_FALSE(journal.UndoLast(undo.Report()).stoppedBy);
  }
  undo.ExpectWhole({Phase::Checking, Phase::Keeping, Phase::Restoring});
  EXPECT_EQ(Read(), kOldFiles);

  try {
    AbortingFileSystem dying(6);
    JournalSession journal = OpenJournal(Dir(), dying);
    journal.Run(Targets::EveryDropFile(Dir(), dying), Scale("2"), Command::ScaleAll, {}, {});
  } catch (const Killed&) {
  }
  Reported opening;
  const auto opened =
      JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0), opening.Report());
  ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
  EXPECT_EQ(std::get<JournalSession>(opened).recovery().commandsRolledBack, 1u);
  opening.ExpectWhole({Phase::Reading, Phase::Restoring});
  EXPECT_EQ(Read(), kOldFiles);
}

// Putting right a killed command of many files is told file by file, so
// that a window can show how far it has come, not only once it is over.
TEST_F(JournalRulesTest, ARecoveryTellsItsProgressFileByFile) {
  for (int i = 0; i < 200; ++i) folder.Write("m" + std::to_string(i) + ".txt", "1/100 Axe\r\n");
  try {
    // Killed late in the edit: most files are new, and all are in the plan.
    AbortingFileSystem dying(350);
    JournalSession journal = OpenJournal(Dir(), dying);
    journal.Run(Targets::EveryDropFile(Dir(), dying), Scale("2"), Command::ScaleAll, {}, {});
    FAIL() << "not killed";
  } catch (const Killed&) {
  }
  std::size_t restoring = 0;
  Reported opening;
  const ProgressReport report = opening.Report();
  const auto opened =
      JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0), [&](const Progress& progress) {
        if (progress.phase == Phase::Restoring) ++restoring;
        report(progress);
      });
  ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
  EXPECT_EQ(std::get<JournalSession>(opened).recovery().commandsRolledBack, 1u);
  opening.ExpectWhole({Phase::Reading, Phase::Restoring});
  EXPECT_GT(restoring, 100u) << "told once an entry, not once a file";
  EXPECT_EQ(folder.Read("m7.txt"), "1/100 Axe\r\n");
}

// A journal that came with the folder (a drop pack unpacked from an archive)
// or was damaged is never acted on: every command stops, naming it, and
// nothing changes, inside the folder or outside it.
struct TamperedJournal {
  const char* name;
  bool committed;        // the entry as a whole command left it, or cut short
  const char* file;      // in the manifest or the commit record
  std::string from, to;  // replaced in it; empty from: the whole file
};

class DamagedJournalTest : public testing::TestWithParam<TamperedJournal> {};

TEST_P(DamagedJournalTest, StopsEveryCommandAndChangesNothing) {
  FileSystem& fs = SystemFileSystem();
  TempFolder root;
  root.MakeFolder("drops");
  root.Write("victim.txt", "the operator's own file\r\n");
  const DropDirectory dir = *DropDirectory::Open(root.PathOf("drops"), fs);
  for (const auto& [name, bytes] : kOldFiles) root.Write("drops/" + name, bytes);
  if (GetParam().committed) {
    OpenJournal(dir, fs).Run(Targets::EveryDropFile(dir, fs), Scale("2"), Command::ScaleAll, {},
                             {});
  } else {
    try {
      AbortingFileSystem dying(6);
      OpenJournal(dir, dying)
          .Run(Targets::EveryDropFile(dir, dying), Scale("2"), Command::ScaleAll, {}, {});
    } catch (const Killed&) {
    }
  }
  const auto namesIn = [&](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& found :
         std::filesystem::directory_iterator(std::filesystem::u8path(root.PathOf(folder))))
      names.push_back(found.path().filename().string());
    return names;
  };
  const auto dropFiles = [&] {
    Files files;
    for (const std::string& name : namesIn("drops"))
      if (name != kJournalFolderName) files[name] = root.Read("drops/" + name);
    return files;
  };
  std::string entry;
  for (const std::string& name : namesIn("drops/.droprate"))
    if (name.find_first_not_of("0123456789") == std::string::npos) entry = name;
  ASSERT_FALSE(entry.empty());
  const std::string record = "drops/.droprate/" + entry + "/" + GetParam().file;
  std::string text = GetParam().from.empty() ? GetParam().to : root.Read(record);
  if (!GetParam().from.empty()) {
    ASSERT_NE(text.find(GetParam().from), std::string::npos) << text;
    text.replace(text.find(GetParam().from), GetParam().from.size(), GetParam().to);
  }
  root.Write(record, text);
  const Files dropsBefore = dropFiles();

  const auto opened = JournalSession::Open(dir, fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
  const JournalRefusal& refusal = std::get<JournalRefusal>(opened);
  EXPECT_FALSE(refusal.busy);
  ASSERT_TRUE(refusal.error);
  EXPECT_EQ(refusal.error->cause, FileErrorCause::JournalDamaged);
  EXPECT_NE(refusal.error->path.find(entry), std::string::npos);
  EXPECT_EQ(root.Read("victim.txt"), "the operator's own file\r\n");
  EXPECT_EQ(dropFiles(), dropsBefore);
  EXPECT_EQ(root.Read(record), text) << "the journal is left for the operator to set aside";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournalTest,
    testing::Values(
        TamperedJournal{"NameLeadingOut", false, "manifest", " a.txt ", " ..%2Fvictim.txt "},
        TamperedJournal{"AbsoluteName", false, "manifest", " a.txt ", " %2Fvictim.txt "},
        TamperedJournal{"NameOfTheJournal", false, "manifest", " a.txt ", " .droprate%2Fx "},
        TamperedJournal{"ManifestOfGarbage", false, "manifest", "", "garbage\n"},
        TamperedJournal{"CommittedNameLeadingOut", true, "manifest", " a.txt ",
                        " ..%2Fvictim.txt "},
        TamperedJournal{"CommitRecordOfGarbage", true, "committed", "", "counts x\n"},
        // Only an append's undo cuts bytes off, and what it cut is put back.
        TamperedJournal{"UndoCutOffAReplacedFile", true, "undoing", "", "0 1/7%20Bow%0D%0A\n"},
        TamperedJournal{"UndoRecordOfGarbage", true, "undoing", "", "0 1 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new entry's folder is made, never taken over: one already there (which
// only another writer could have made) is an error, not a place to write.
TEST(JournalStoreTest, ANewEntryIsMadeNeverTakenOver) {
  testing_support::TempFolder folder;
  FileSystem& fs = SystemFileSystem();
  folder.MakeFolder("00000001");
  EXPECT_FALSE(fs.MakeFolder(folder.PathOf("00000001"), {}));
  const auto error = fs.MakeFolder(folder.PathOf("00000001"), {.hidden = false, .mustBeNew = true});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, fs.ErrorFor(Condition::AlreadyExists).code);
  EXPECT_FALSE(fs.MakeFolder(folder.PathOf("00000002"), {.hidden = false, .mustBeNew = true}));

  JournalStore store(fs, folder.path());
  StoredCommand entry;
  ASSERT_FALSE(store.CreateEntry(entry));
  EXPECT_EQ(entry.number, 3u);  // after the newest, never a number in use
  EXPECT_EQ(entry.path, folder.PathOf("00000003") + fs.Separator());
}

// A save's temporary name is told from anything else by its mark, and a long
// name is cut, never inside a character (the system could not spell it).
TEST(TemporaryNamesTest, TellASavesTemporaryFileByItsMark) {
  const std::string name = "鸡.txt";
  const std::string start = TemporaryNameStart(name, "0a1b2c3d");
  EXPECT_EQ(start, ".鸡.txt.0a1b2c3d");
  const struct {
    std::string entry;
    bool ours;
  } cases[] = {
      {start + "Qx7zAb.tmp", true},
      {".鹿.txt.0a1b2c3dQx7zAb.tmp", false},  // another file's
      {".鸡.txt.ffffffffQx7zAb.tmp", false},  // another command's mark
      {start + "Qx7zAb.txt", false},          // not a temporary file
      {"鸡.txt.0a1b2c3dQx7zAb.tmp", false},   // no leading point
  };
  for (const auto& [entry, ours] : cases)
    EXPECT_EQ(IsTemporaryOf(entry, name, "0a1b2c3d"), ours) << entry;

  // 199 ASCII bytes and then a three-byte character: the cut falls before it.
  const std::string longName = std::string(199, 'a') + "鸡" + ".txt";
  const std::string longStart = TemporaryNameStart(longName, "0a1b2c3d");
  EXPECT_EQ(longStart, "." + std::string(199, 'a') + ".0a1b2c3d");
  EXPECT_TRUE(IsTemporaryOf(longStart + "Qx7zAb.tmp", longName, "0a1b2c3d"));
}

// The advice for a journal that cannot be used fits what the system said:
// the folder's owner only where permissions and owners are the cause.
TEST(JournalAdvice, FitsTheReasonTheSystemGave) {
  struct Case {
    ErrorReason reason;
    const char* says;
  };
  for (const auto& [reason, says] :
       {Case{ErrorReason::AccessDenied, "所有者"}, Case{ErrorReason::SecurityDenied, "属性→安全"},
        Case{ErrorReason::InUse, "正被其他程序使用"}, Case{ErrorReason::DiskFull, "磁盘空间"},
        Case{ErrorReason::DeviceError, "检查磁盘"}}) {
    const FileError error{FileErrorKind::Create,
                          "/d/.droprate/00000001/",
                          5,
                          "Denied",
                          FileErrorCause::Journal,
                          reason};
    // As the reports show it: the error's lines, then the advice; a file in
    // use is said to be once.
    std::string shown;
    for (const std::string& line :
         texts::DescribeFileError(error, [](std::string_view name) { return std::string(name); }))
      shown += line + "\n";
    shown += texts::FileErrorAdvice(error);
    EXPECT_NE(shown.find(says), std::string::npos) << shown;
    if (reason == ErrorReason::InUse) {
      EXPECT_EQ(shown.find(says), shown.rfind(says)) << "said twice: " << shown;
    }
    if (reason != ErrorReason::AccessDenied) {
      EXPECT_EQ(shown.find("所有者"), std::string::npos) << shown;
    }
  }
}

}  // namespace
}  // namespace droprate::droptable
