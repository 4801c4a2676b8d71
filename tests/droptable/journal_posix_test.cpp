// The journal where it meets what a POSIX machine can do to it: another
// program's lock, a journal folder deleted while a command runs, a run as
// root in a folder someone else owns, calls that fail at the one moment
// that matters, and the operator's own files named like ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "droptable/command.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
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
using testing_support::Call;
using testing_support::DropFilesIn;
using testing_support::FaultyFileSystem;
using testing_support::Files;
using testing_support::Killed;
using testing_support::kOldFiles;
using testing_support::OpenJournal;
using testing_support::PrintTo;
using testing_support::Scale;
using testing_support::TempFolder;
using testing_support::WriteOldFiles;

OperationSummary ScaleAll(JournalSession& journal, FileSystem& fs) {
  return journal.Run(Targets::EveryDropFile(journal.directory(), fs), Scale("2"), Command::ScaleAll,
                     {}, {});
}

std::string EntryFolder(const TempFolder& folder) {
  for (const auto& found : std::filesystem::directory_iterator(folder.PathOf(".droprate")))
    if (found.is_directory() &&
        found.path().filename().string().find_first_not_of("0123456789") == std::string::npos)
      return found.path().string() + "/";
  return {};
}

class JournalPosixTest : public testing::Test {
 protected:
  JournalPosixTest() { WriteOldFiles(folder); }
  const DropDirectory& Dir() {
    if (!directory) directory = DropDirectory::Open(folder.path(), fs);
    return *directory;
  }
  Files Scaled() {
    TempFolder reference;
    WriteOldFiles(reference);
    const DropDirectory dir = *DropDirectory::Open(reference.path(), fs);
    JournalSession journal = OpenJournal(dir, fs);
    ScaleAll(journal, fs);
    return DropFilesIn(reference);
  }

  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  std::optional<DropDirectory> directory;
};

// A lock taken by another process the way Windows programs take theirs
// (under Wine a record lock on the first byte), or the way older versions
// took theirs (flock): either keeps every command out, and a command
// waiting on it never takes the folder's entries as interrupted.
TEST_F(JournalPosixTest, AnotherProgramsLockOfEitherKindKeepsCommandsOut) {
  OpenJournal(Dir(), fs);  // makes the journal and its lock file
  for (const bool recordLock : {true, false}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(folder.PathOf(".droprate/lock").c_str(), O_RDWR);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_len = 1;
      const bool locked =
          fd >= 0 && (recordLock ? ::fcntl(fd, F_SETLK, &range) : ::flock(fd, LOCK_EX)) == 0;
      const char byte = locked ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      ::sleep(30);
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const auto opened = JournalSession::Open(Dir(), fs, std::chrono::milliseconds(100));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened)) << recordLock;
    EXPECT_TRUE(std::get<JournalRefusal>(opened).busy) << recordLock;
  }
  EXPECT_TRUE(std::holds_alternative<JournalSession>(
      JournalSession::Open(Dir(), fs, std::chrono::milliseconds(0))));
}

// The journal's folder deleted while the files are being changed: the files
// stay as the edit left them, the report says they cannot be undone, and
// the next command runs on a new journal.
class DeletingJournalMidRun final : public ForwardingFileSystem {
 public:
  DeletingJournalMidRun(FileSystem& disk, std::string journal)
      : ForwardingFileSystem(disk), journal_(std::move(journal)) {}
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    if (path.ends_with(".txt") && ++saves_ == 2) std::filesystem::remove_all(journal_);
    return ForwardingFileSystem::ReplaceFile(path, bytes);
  }

 private:
  std::string journal_;
  int saves_ = 0;
};

TEST_F(JournalPosixTest, AJournalDeletedWhileACommandRunsIsReportedAsItIs) {
  const Files scaled = Scaled();
  OperationSummary summary;
  {
    DeletingJournalMidRun deleting(fs, folder.PathOf(".droprate"));
    JournalSession journal = OpenJournal(Dir(), deleting);
    summary = ScaleAll(journal, deleting);
  }
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_EQ(summary.stoppedBy->cause, FileErrorCause::JournalGone);
  EXPECT_FALSE(summary.rolledBack);
  EXPECT_EQ(summary.filesWritten, kOldFiles.size());
  EXPECT_EQ(DropFilesIn(folder), scaled) << "the report says what is on disk";
  JournalSession next = OpenJournal(Dir(), fs);
  EXPECT_FALSE(next.recovery().happened());
  std::vector<JournalEntry> history;
  ASSERT_FALSE(next.History(history));
  EXPECT_TRUE(history.empty());
}

// An undo ends by dropping its entry; when the journal's folder cannot take
// that, the undo must not leave the files restored under an entry that the
// next command would take back.
struct UndoFault {
  const char* name;
  Call call;
  const char* pathPart;
};

class UndoFaultTest : public JournalPosixTest, public testing::WithParamInterface<UndoFault> {};

TEST_P(UndoFaultTest, AnUndoThatCannotDropItsEntryLeavesTheCommandWhole) {
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    ASSERT_FALSE(ScaleAll(journal, fs).stoppedBy);
  }
  const Files scaled = DropFilesIn(folder);
  FaultyFileSystem faulty;
  UndoSummary undo;
  {
    JournalSession journal = OpenJournal(Dir(), faulty);
    faulty.Fail(GetParam().call, EACCES, 1, GetParam().pathPart);
    undo = journal.UndoLast();
  }
  ASSERT_TRUE(undo.stoppedBy);
  EXPECT_EQ(undo.stoppedBy->code, EACCES);
  EXPECT_TRUE(undo.rolledBack);
  EXPECT_EQ(DropFilesIn(folder), scaled);
  JournalSession next = OpenJournal(Dir(), fs);
  EXPECT_FALSE(next.recovery().happened());
  EXPECT_EQ(DropFilesIn(folder), scaled) << "the next command reversed nothing";
  ASSERT_TRUE(next.UndoLast().undone);
  EXPECT_EQ(DropFilesIn(folder), kOldFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UndoFaultTest,
    testing::Values(UndoFault{"JournalFolderNotWritable", Call::MakeDirectory, ".trash"},
                    UndoFault{"DroppingTheEntryFails", Call::Rename, ".trash"}),
    [](const auto& info) { return std::string(info.param.name); });

// The temporary files a killed save leaves are removed by the next command;
// files of the operator's that only look like them stay.
TEST_F(JournalPosixTest, RecoveryRemovesOnlyTheTemporaryFilesOfItsOwnSaves) {
  folder.Write(".a.txt.AAAAAA.tmp", "the operator's own\n");
  folder.Write(".b.txt.0123abcdQWERTY.tmp", "the operator's own too\n");
  try {
    AbortingFileSystem dying(6);
    JournalSession journal = OpenJournal(Dir(), dying);
    ScaleAll(journal, dying);
  } catch (const Killed&) {
  }
  const std::string entry = EntryFolder(folder);
  ASSERT_FALSE(entry.empty());
  std::string manifest;
  ASSERT_FALSE(fs.ReadFile(entry + "manifest", manifest));
  const std::size_t at = manifest.find("\ntemporaries ");
  ASSERT_NE(at, std::string::npos) << manifest;
  const std::string mark = manifest.substr(at + 13, 8);
  // What a kill in the middle of a save leaves.
  folder.Write(".a.txt." + mark + "Zx91Qa.tmp", "half a save");
  folder.Write(".c.txt." + mark + "bbbbbb.tmp", "");

  EXPECT_EQ(OpenJournal(Dir(), fs).recovery().commandsRolledBack, 1u);
  EXPECT_EQ(DropFilesIn(folder), (Files{{".a.txt.AAAAAA.tmp", "the operator's own\n"},
                                        {".b.txt.0123abcdQWERTY.tmp", "the operator's own too\n"},
                                        {"a.txt", kOldFiles.at("a.txt")},
                                        {"b.txt", kOldFiles.at("b.txt")},
                                        {"c.txt", kOldFiles.at("c.txt")}}));
}

// A drop folder that cannot be listed is an error, for the run and the dry
// run alike: never an empty folder, and nothing changes.
TEST_F(JournalPosixTest, AFolderThatCannotBeListedStopsTheCommand) {
  FaultyFileSystem faulty;
  auto prepared = PrepareCommand(Command::ScaleAll, folder.path(), {"2", "", "", {}},
                                 EncodingChoice::Auto, faulty);
  ASSERT_TRUE(std::holds_alternative<PreparedCommand>(prepared));
  const PreparedCommand& command = std::get<PreparedCommand>(prepared);
  JournalSession journal = OpenJournal(Dir(), faulty);
  for (const bool dryRun : {true, false}) {
    faulty.Fail(Call::ListDirectory, EACCES, 1, folder.path());
    RunOptions options;
    options.dryRun = dryRun;
    const OperationSummary summary =
        dryRun ? PreviewCommand(command, faulty, options) : RunCommand(command, journal, options);
    ASSERT_TRUE(summary.stoppedBy) << dryRun;
    EXPECT_EQ(summary.stoppedBy->code, EACCES);
    EXPECT_EQ(summary.stoppedBy->path, folder.path());
    EXPECT_EQ(summary.filesVisited, 0u);
  }
  EXPECT_EQ(DropFilesIn(folder), kOldFiles);
}

// Run as root in a folder that belongs to someone else, the journal's files
// belong to the folder's owner, who can run the next command without root.
TEST_F(JournalPosixTest, RunAsRootTheJournalBelongsToTheFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 4322;
  ASSERT_EQ(::chown(folder.path().c_str(), kOwner, kGroup), 0);
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    ASSERT_FALSE(ScaleAll(journal, fs).stoppedBy);
  }
  const std::string entry = EntryFolder(folder);
  ASSERT_FALSE(entry.empty());
  for (const std::string& path : {folder.PathOf(".droprate"), folder.PathOf(".droprate/lock"),
                                  entry, entry + "manifest", entry + "committed"}) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_uid, kOwner) << path;
    EXPECT_EQ(info.st_gid, kGroup) << path;
  }
}

// One file reached under several names is one file: each command edits it
// once, under its first name, names the others as the same file, and the
// undo puts back its exact old bytes. A file with other names (hard links,
// in the folder or a backup made with `cp -al`) stays one file: every name
// holds what the command wrote, and then what the undo put back.
struct SeveralNames {
  const char* name;
  std::function<void(const TempFolder& root)> make;  // the drop folder is root/drops
  std::size_t sameFile;                              // names passed over as the same file
};

class SeveralNamesTest : public testing::TestWithParam<SeveralNames> {};

TEST_P(SeveralNamesTest, EachCommandEditsTheFileOnceAndTheUndoIsExact) {
  FileSystem& fs = SystemFileSystem();
  for (const bool adding : {false, true}) {
    SCOPED_TRACE(adding ? "adding" : "scaling");
    TempFolder root;
    root.MakeFolder("drops");
    root.Write("drops/a.txt", "1/100 Axe\r\n");
    GetParam().make(root);
    const DropDirectory dir = *DropDirectory::Open(root.PathOf("drops"), fs);
    OperationSummary summary;
    {
      JournalSession journal = OpenJournal(dir, fs);
      summary = adding ? journal.Run(Targets::EveryDropFile(dir, fs),
                                     testing_support::Add("7", "Bow"), Command::AddToAll, {}, {})
                       : ScaleAll(journal, fs);
    }
    ASSERT_FALSE(summary.stoppedBy) << texts::FormatFileError(*summary.stoppedBy);
    EXPECT_EQ(root.Read("drops/a.txt"), adding ? "1/100 Axe\r\n1/7 Bow\r\n" : "1/200 Axe\r\n");
    std::size_t sameFile = 0;
    for (const SkippedFile& skipped : summary.skipped) {
      EXPECT_EQ(skipped.reason, SkipReason::SameFile) << skipped.name;
      EXPECT_EQ(skipped.sameAs, "a.txt") << skipped.name;
      sameFile += skipped.reason == SkipReason::SameFile;
    }
    EXPECT_EQ(sameFile, GetParam().sameFile);
    const auto expectOneFile = [&](const char* when) {
      for (const char* other : {"drops/b.txt", "backup/a.txt"}) {
        if (!std::filesystem::exists(root.PathOf(other))) continue;
        EXPECT_TRUE(std::filesystem::equivalent(root.PathOf(other), root.PathOf("drops/a.txt")))
            << other << " is another file " << when;
        EXPECT_EQ(root.Read(other), root.Read("drops/a.txt")) << other << " " << when;
      }
    };
    expectOneFile("after the command");

    const UndoSummary undo = OpenJournal(dir, fs).UndoLast();
    EXPECT_FALSE(undo.stoppedBy);
    EXPECT_TRUE(undo.setAside.empty()) << undo.setAside.front();
    EXPECT_EQ(root.Read("drops/a.txt"), "1/100 Axe\r\n");
    expectOneFile("after the undo");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralNamesTest,
    testing::Values(
        SeveralNames{"ALinkToAnotherDropFile",
                     [](const TempFolder& root) { root.MakeLink("drops/b.txt", "a.txt"); }, 1},
        SeveralNames{"FourNames",
                     [](const TempFolder& root) {
                       for (const char* name : {"drops/b.txt", "drops/c.txt", "drops/d.txt"})
                         root.MakeLink(name, "a.txt");
                     },
                     3},
        SeveralNames{"AHardLinkInside",
                     [](const TempFolder& root) {
                       ASSERT_EQ(::link(root.PathOf("drops/a.txt").c_str(),
                                        root.PathOf("drops/b.txt").c_str()),
                                 0);
                     },
                     1},
        SeveralNames{"ABackupMadeWithHardLinks",
                     [](const TempFolder& root) {
                       root.MakeFolder("backup");
                       ASSERT_EQ(::link(root.PathOf("drops/a.txt").c_str(),
                                        root.PathOf("backup/a.txt").c_str()),
                                 0);
                     },
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// A monster listed twice gets the entry once, the second listing named (a
// second entry would double its chance of the item), and the undo still
// puts back the exact old bytes.
TEST_F(JournalPosixTest, AMonsterListedTwiceIsAddedToOnceAndUndoneExactly) {
  {
    JournalSession journal = OpenJournal(Dir(), fs);
    const OperationSummary summary =
        journal.Run(Targets::ListedMonsters(Dir(), testing_support::Monsters({"b", "b"}), fs),
                    testing_support::Add("7", "Bow"), Command::AddToListed, {}, {});
    ASSERT_FALSE(summary.stoppedBy);
    EXPECT_EQ(summary.entriesAdded, 1u);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].reason, SkipReason::ListedAgain);
  }
  EXPECT_EQ(folder.Read("b.txt"), kOldFiles.at("b.txt") + "\r\n1/7 Bow\r\n");
  const UndoSummary undo = OpenJournal(Dir(), fs).UndoLast();
  EXPECT_TRUE(undo.setAside.empty());
  EXPECT_EQ(DropFilesIn(folder), kOldFiles);
}

// A rewritten drop file keeps what the file system kept about it beside its
// content: an access control list that gives the server's account access,
// and the other extended attributes.
TEST(FileAttributes, ARewrittenFileKeepsItsAccessListAndAttributes) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\r\n");
  const std::string path = folder.PathOf("a.txt");
  // user::rw-, user:1234:rw-, group::r--, mask::rw-, other::r--
  std::string acl;
  const auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, 1234);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 4, 0xFFFFFFFF);
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr(path.c_str(), "user.droprate-test", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);

  FileSystem& fs = SystemFileSystem();
  const auto directory = DropDirectory::Open(folder.path(), fs);
  JournalSession journal = testing_support::OpenJournal(*directory, fs);
  const OperationSummary summary =
      journal.Run(Targets::EveryDropFile(*directory, fs), testing_support::Scale("2"),
                  Command::ScaleAll, {}, {});
  ASSERT_FALSE(summary.stoppedBy);
  ASSERT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  std::string value(256, '\0');
  ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
  ASSERT_GT(size, 0);
  EXPECT_EQ(value.substr(0, static_cast<std::size_t>(size)), acl);
  size = ::getxattr(path.c_str(), "user.droprate-test", value.data(), value.size());
  ASSERT_EQ(size, 4);
  EXPECT_EQ(value.substr(0, 4), "kept");
}

// Another program that writes a drop file while a command runs: the command
// stops at that file and takes back what it had changed; the other
// program's save stays. Made to happen through the file system, not by
// timing: onRead hears each read once the command's plan is on disk (its
// manifest written).
class WrittenMeanwhile final : public ForwardingFileSystem {
 public:
  WrittenMeanwhile(FileSystem& disk, std::function<void(const std::string&)> onRead)
      : ForwardingFileSystem(disk), onRead_(std::move(onRead)) {}
  std::optional<FileError> ReadFile(const std::string& path, std::string& bytes) override {
    if (planned_) onRead_(path);
    return ForwardingFileSystem::ReadFile(path, bytes);
  }
  std::optional<FileError> ReplaceFile(const std::string& path, std::string_view bytes) override {
    if (path.ends_with("manifest")) planned_ = true;
    return ForwardingFileSystem::ReplaceFile(path, bytes);
  }

 private:
  std::function<void(const std::string&)> onRead_;
  bool planned_ = false;
};

TEST(OtherWriters, AFileChangedWhileACommandRunsStopsItAndIsKept) {
  for (const bool link : {false, true}) {
    TempFolder folder;
    folder.Write("a.txt", "1/100 Axe\r\n");
    folder.Write("b.txt", "1/100 Bow\r\n");
    folder.Write("c.txt", "1/100 Cap\r\n");
    bool done = false;
    WrittenMeanwhile disk(SystemFileSystem(), [&](const std::string& path) {
      if (done || path.find(link ? "a.txt" : "b.txt") == std::string::npos) return;
      done = true;
      if (link) {
        // Put in the place of a.txt, a link to c.txt: c.txt would be scaled twice.
        std::filesystem::remove(folder.PathOf("a.txt"));
        folder.MakeLink("a.txt", "c.txt");
      } else {
        folder.Write("b.txt", "1/7 Bow, saved by an editor\r\n");
      }
    });
    const auto directory = DropDirectory::Open(folder.path(), disk);
    JournalSession journal = testing_support::OpenJournal(*directory, disk);
    const OperationSummary summary =
        journal.Run(Targets::EveryDropFile(*directory, disk), testing_support::Scale("2"),
                    Command::ScaleAll, {}, {});
    ASSERT_TRUE(summary.stoppedBy) << link;
    EXPECT_EQ(summary.stoppedBy->cause, FileErrorCause::ChangedMeanwhile) << link;
    EXPECT_TRUE(summary.rolledBack) << link;
    EXPECT_EQ(folder.Read("c.txt"), "1/100 Cap\r\n") << link;
    if (link) continue;
    EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
    EXPECT_EQ(folder.Read("b.txt"), "1/7 Bow, saved by an editor\r\n");
  }
}

// The same while an add runs: the file saved meanwhile is passed over and
// named, and keeps the other program's save; the others take the entry.
class SavedMeanwhileAppending final : public ForwardingFileSystem {
 public:
  SavedMeanwhileAppending(FileSystem& disk, std::function<void(const std::string&)> onAppend)
      : ForwardingFileSystem(disk), onAppend_(std::move(onAppend)) {}
  std::optional<FileError> AppendAfterLooking(const std::string& path, std::size_t limit,
                                              const AppendChooser& choose) override {
    onAppend_(path);
    return ForwardingFileSystem::AppendAfterLooking(path, limit, choose);
  }

 private:
  std::function<void(const std::string&)> onAppend_;
};

TEST(OtherWriters, AFileSavedWhileAnAddRunsIsPassedOverAndKept) {
  TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Bow\r\n");
  folder.Write("c.txt", "1/100 Cap\r\n");
  SavedMeanwhileAppending disk(SystemFileSystem(), [&](const std::string& path) {
    if (path.ends_with("a.txt")) folder.Write("b.txt", "1/7 Bow, saved by an editor\r\n");
  });
  const auto directory = DropDirectory::Open(folder.path(), disk);
  JournalSession journal = testing_support::OpenJournal(*directory, disk);
  const OperationSummary summary =
      journal.Run(Targets::EveryDropFile(*directory, disk), Edit(testing_support::Add("9", "Gem")),
                  Command::AddToAll, {}, {});
  EXPECT_FALSE(summary.stoppedBy);
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "b.txt");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::AppendFailed);
  ASSERT_TRUE(summary.skipped[0].error);
  EXPECT_EQ(summary.skipped[0].error->cause, FileErrorCause::ChangedMeanwhile);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n1/9 Gem\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/7 Bow, saved by an editor\r\n");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Cap\r\n1/9 Gem\r\n");
  // Its undo takes back only what the add wrote.
  EXPECT_EQ(journal.UndoLast().filesRestored, 2u);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/7 Bow, saved by an editor\r\n");
}

// Another program renames a folder and puts a link to a folder outside in
// its place, right before a call of a running command: the call lands where
// it would have, or fails; nothing outside is written.
struct SwapCase {
  const char* name;
  const char* swapped;  // the drop folder, or its journal
  Call call;
  const char* pathPart;
};
void PrintTo(const SwapCase& swap, std::ostream* out) { *out << swap.name; }

class SwappedForALinkTest : public testing::TestWithParam<SwapCase> {};

TEST_P(SwappedForALinkTest, NothingOutsideIsWritten) {
  const SwapCase& swap = GetParam();
  TempFolder place;
  place.MakeFolder("drops");
  place.MakeFolder("outside");
  for (const auto& [name, bytes] : kOldFiles) {
    place.Write("drops/" + name, bytes);
    place.Write("outside/" + name, "outside\n");
  }
  // Named as the journal's first entry will be, to catch what is meant for it.
  place.MakeFolder("outside/00000001");
  const std::string swapped = place.PathOf(swap.swapped);
  FaultyFileSystem fs;
  fs.Before(
      swap.call,
      [&] {
        std::filesystem::rename(swapped, swapped + "-moved");
        std::filesystem::create_directory_symlink(place.PathOf("outside"), swapped);
      },
      1, swap.pathPart);
  {
    const auto directory = DropDirectory::Open(place.PathOf("drops"), fs);
    ASSERT_TRUE(directory);
    JournalSession journal = OpenJournal(*directory, fs);
    const OperationSummary summary = ScaleAll(journal, fs);
    if (std::string_view(swap.swapped) == "drops") {
      // The command went on in the folder it started in, wherever it is now.
      EXPECT_FALSE(summary.stoppedBy);
      TempFolder reference;
      WriteOldFiles(reference);
      const auto referenceDirectory = DropDirectory::Open(reference.path(), fs.fs());
      JournalSession referenceJournal = OpenJournal(*referenceDirectory, fs.fs());
      ScaleAll(referenceJournal, fs.fs());
      for (const auto& [name, bytes] : DropFilesIn(reference))
        EXPECT_EQ(place.Read("drops-moved/" + name), bytes) << name;
    } else {
      EXPECT_TRUE(summary.stoppedBy);
    }
  }
  std::vector<std::string> outside;
  for (const auto& entry : std::filesystem::directory_iterator(place.PathOf("outside")))
    outside.push_back(entry.path().filename().string());
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"00000001", "a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(place.PathOf("outside/00000001")));
  for (const auto& [name, bytes] : kOldFiles)
    EXPECT_EQ(place.Read("outside/" + name), "outside\n") << name;
  std::filesystem::remove(swapped);
  std::filesystem::rename(swapped + "-moved", swapped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwappedForALinkTest,
    testing::Values(
        SwapCase{"DropFolderBeforeASave", "drops", Call::Rename, "drops/b.txt"},
        SwapCase{"DropFolderBeforeTheFirstRecord", "drops", Call::Create, ".droprate/0"},
        SwapCase{"JournalBeforeASave", "drops/.droprate", Call::Rename, "drops/b.txt"},
        SwapCase{"JournalBeforeTheFirstRecord", "drops/.droprate", Call::Create, ".droprate/0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The deleting of set-aside folders, while another process keeps swapping
// one of them with a link to a folder outside: what the link leads to is
// never deleted, however the swaps fall.
TEST(SetAsideDeleting, AFolderSwappedWithALinkMeanwhileLeavesWhatItLeadsToAlone) {
  TempFolder drops, outside;
  drops.MakeFolder(".droprate");
  const std::vector<std::string> names{"lock", "1", "2", "3", "manifest"};
  for (const std::string& name : names) outside.Write(name, "keep");
  const std::string trash = drops.PathOf(".droprate/00000001.trash");
  const std::string other = drops.PathOf(".droprate/other");
  std::filesystem::create_directory_symlink(outside.path(), other);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, trash.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  });
  FileSystem& fs = SystemFileSystem();
  for (int round = 0; round < 400; ++round) {
    // Where the set-aside folder was deleted, a new one takes its place; the
    // exchange needs both names, so nothing moves until it is there.
    if (!std::filesystem::exists(std::filesystem::symlink_status(trash))) {
      drops.MakeFolder(".droprate/new");
      for (const std::string& name : names) drops.Write(".droprate/new/" + name, "ours");
      std::filesystem::rename(drops.PathOf(".droprate/new"), trash);
    }
    DeleteSetAside(fs, {drops.PathOf(".droprate"), {"00000001.trash"}});
  }
  stop = true;
  swapper.join();
  for (const std::string& name : names) EXPECT_EQ(outside.Read(name), "keep") << name;
}

// What is appended to or cut is the file named: a link put in a drop
// file's place is never followed by either.
TEST(SwappedForALink, AppendingAndCuttingNeverFollowALink) {
  TempFolder folder;
  folder.Write("outside.txt", "1/5 Axe\r\n");
  folder.MakeLink("a.txt", folder.PathOf("outside.txt"));
  FileSystem& fs = SystemFileSystem();
  Appended appended;
  EXPECT_TRUE(fs.AppendToFile(folder.PathOf("a.txt"), "1/7 Bow\r\n", "\r\n", appended));
  EXPECT_TRUE(fs.CutFile(folder.PathOf("a.txt"), 0));
  EXPECT_EQ(folder.Read("outside.txt"), "1/5 Axe\r\n");
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// A session lets its folder go when it ends: nothing stays open, and the
// next session works on the folder the path names then.
TEST(HeldFolders, TheNextSessionWorksOnTheFolderThePathNamesThen) {
  TempFolder place;
  place.MakeFolder("drops");
  place.Write("drops/a.txt", "1/100 Axe\r\n");
  FileSystem& fs = SystemFileSystem();
  const std::size_t before = OpenDescriptors();
  {
    const auto directory = DropDirectory::Open(place.PathOf("drops"), fs);
    JournalSession journal = OpenJournal(*directory, fs);
    EXPECT_FALSE(ScaleAll(journal, fs).stoppedBy);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  std::filesystem::rename(place.PathOf("drops"), place.PathOf("old"));
  place.MakeFolder("drops");
  place.Write("drops/b.txt", "1/100 Bow\r\n");
  const auto directory = DropDirectory::Open(place.PathOf("drops"), fs);
  JournalSession journal = OpenJournal(*directory, fs);
  EXPECT_FALSE(ScaleAll(journal, fs).stoppedBy);
  EXPECT_NE(place.Read("drops/b.txt"), "1/100 Bow\r\n");
  EXPECT_FALSE(std::filesystem::exists(place.PathOf("drops/a.txt")));
}

}  // namespace
}  // namespace droprate::droptable
