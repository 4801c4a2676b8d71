// The shared tables a drop folder's files call: each call followed to its
// section under QuestDiary, or named with its file and line and why not;
// find lists a section's entries under every monster that calls it.
#include "droptable/called_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "droptable/codepage.h"
#include "droptable/command.h"
#include "droptable/find.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "support/aborting_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/journaled_folder.h"
#include "support/server_tree.h"

namespace droprate::droptable {
namespace {

using testing_support::Gbk;
using testing_support::LocalName;
using testing_support::ServerTree;

class CalledTablesTest : public testing::Test {
 protected:
  FindResult Find(const std::string& item, const std::vector<std::string>& monsters = {}) {
    auto prepared = PrepareSearch(tree.DropFolder(), item, monsters, fs);
    EXPECT_TRUE(std::holds_alternative<PreparedSearch>(prepared));
    return RunSearch(std::get<PreparedSearch>(prepared), fs);
  }
  // A name from the folder in UTF-8.
  static std::string Utf8(const std::string& name) {
    return testing_support::kWindows ? name : DecodeText(name);
  }
  // Each entry as "monster chance [in group] [;] table:line", the monster
  // and the table in UTF-8.
  static std::vector<std::string> Shown(const FindResult& found) {
    std::vector<std::string> shown;
    for (const FoundEntry& entry : found.entries) {
      const std::string table = entry.tableName.empty() ? "own" : Utf8(entry.tableName);
      shown.push_back(Utf8(entry.monster) + " " + entry.chance +
                      (entry.group.empty() ? "" : " in " + entry.group) +
                      (entry.commented ? " ;" : "") + " " + table + ":" +
                      std::to_string(entry.line));
    }
    return shown;
  }
  // Each unfollowed call as "monster-file:line kind".
  static std::map<std::string, CallProblemKind> Problems(const FindResult& found) {
    std::map<std::string, CallProblemKind> problems;
    for (const CallProblem& problem : found.unfollowedCalls)
      problems[Utf8(problem.call.file) + ":" + std::to_string(problem.call.number)] = problem.kind;
    return problems;
  }

  FileSystem& fs = SystemFileSystem();
  ServerTree tree;
};

TEST_F(CalledTablesTest, AnItemInACalledSectionIsFoundUnderEveryMonsterThatCallsIt) {
  const std::string before = tree.Snapshot();
  const FindResult found = Find("金创药");
  ASSERT_FALSE(found.stoppedBy);
  // A section called by two monsters, and one called by two, one of them
  // inside its group; the table no one calls is never read.
  EXPECT_EQ(Shown(found), (std::vector<std::string>{
                              "狐狸 1/3 新手小怪.txt:12",
                              "狼 1/3 in 1/5 新手小怪.txt:12",
                              "稻草人 1/8 own:1",
                              "鸡 1/10 own:1",
                              "鸡 1/100 新手小怪.txt:3",
                              "鹿 1/100 新手小怪.txt:3",
                          }));
  const FoundEntry& called = found.entries[4];
  EXPECT_EQ(called.tablePath, std::string("..") + fs.Separator() + "QuestDiary" + fs.Separator() +
                                  LocalName("爆率文件") + fs.Separator() + LocalName("新手小怪") +
                                  ".txt");
  EXPECT_EQ(MonstersOf(found.entries), 5u);
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(CalledTablesTest, EveryCallThatCannotBeFollowedIsNamedWithItsFileAndLine) {
  const FindResult found = Find("金创药");
  ASSERT_FALSE(found.stoppedBy);
  std::map<std::string, CallProblemKind> expected{
      {"蛇.txt:1", CallProblemKind::TableMissing},
      {"蝎子.txt:1", CallProblemKind::SectionMissing},
      {"蜘蛛.txt:1", CallProblemKind::SectionUnclosed},
      {"僵尸.txt:1", CallProblemKind::LeavesFolder},
      // A link to a folder outside is no way to a table (where links are
      // made; elsewhere the folder is not there).
      {"骷髅王.txt:1",
       testing_support::kWindows ? CallProblemKind::TableMissing : CallProblemKind::ThroughLink},
  };
  std::map<std::string, CallProblemKind> named;
  for (const auto& [where, kind] : Problems(found)) named[where] = kind;
  // The boss table's own #CALL is named once, by the table's line.
  const auto inSection =
      std::find_if(found.unfollowedCalls.begin(), found.unfollowedCalls.end(),
                   [](const CallProblem& p) { return p.kind == CallProblemKind::CallInSection; });
  ASSERT_NE(inSection, found.unfollowedCalls.end());
  EXPECT_EQ(inSection->call.number, 4u);
  const std::string separator(1, fs.Separator());
  EXPECT_EQ(inSection->call.file,
            ".." + separator + "QuestDiary" + separator + "Tables" + separator + "Boss.txt");
  named.erase(Utf8(inSection->call.file) + ":4");
  EXPECT_EQ(named, expected);
}

TEST_F(CalledTablesTest, AMonstersWholeTableListsItsOwnLinesAndThenEachCalledSection) {
  const FindResult found = Find("", {"鹿", "骷髅"});
  ASSERT_FALSE(found.stoppedBy);
  // The UTF-8 file calls its label in another case, and the table's own
  // #CALL is not followed. The called sections come monster by monster, in
  // the byte order of their file names (GBK here, UTF-8 on Windows).
  std::vector<std::string> expected{"骷髅 1/9 own:2", "鹿 1/50 own:2"};
  const std::vector<std::string> deer{"鹿 1/2 in 1/20 新手小怪.txt:6", "鹿 1/100 新手小怪.txt:3",
                                      "鹿 1/1000 ; 新手小怪.txt:8"};
  const std::vector<std::string> skull{"骷髅 1/500 Boss.txt:3"};
  const bool deerFirst = LocalName("鹿") < LocalName("骷髅");
  for (const auto* part : {deerFirst ? &deer : &skull, deerFirst ? &skull : &deer})
    expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(Shown(found), expected);
}

TEST_F(CalledTablesTest, AFolderWithoutCallsNeverLooksForQuestDiary) {
  // Nothing beside the drop folder is read where no file calls a table.
  tree.root.Write("Envir/MonItems/a.txt", "1/4 Axe\r\n");
  auto prepared = PrepareSearch(tree.DropFolder(), "Axe", {"a"}, fs);
  ASSERT_TRUE(std::holds_alternative<PreparedSearch>(prepared));
  std::filesystem::remove_all(tree.root.PathOf("Envir/QuestDiary"));
  const FindResult found = RunSearch(std::get<PreparedSearch>(prepared), fs);
  EXPECT_FALSE(found.stoppedBy);
  EXPECT_TRUE(found.unfollowedCalls.empty());
  EXPECT_EQ(found.entries.size(), 1u);
}

// The commands through the folder's journal on the server tree: the called
// sections change with the drop files, each once, and undo takes both back.
class CalledTablesEditTest : public CalledTablesTest {
 protected:
  OperationSummary Run(const Edit& edit, Command command, std::vector<std::string> listed = {},
                       FileSystem* through = nullptr) {
    FileSystem& disk = through ? *through : fs;
    const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
    auto opened = JournalSession::Open(directory, disk, std::chrono::milliseconds(0));
    if (auto* refusal = std::get_if<JournalRefusal>(&opened)) {
      OperationSummary refused;
      refused.stoppedBy = refusal->error;
      refused.rolledBack = true;
      return refused;
    }
    JournalSession& journal = std::get<JournalSession>(opened);
    std::vector<MonsterName> monsters;
    for (const std::string& name : listed)
      monsters.push_back({name, {testing_support::LocalName(name)}});
    const Targets targets = listed.empty() ? Targets::EveryDropFile(directory, disk)
                                           : Targets::ListedMonsters(directory, monsters, disk);
    return journal.Run(targets, edit, command, {}, {});
  }
  // Scales every rate, killed at the first step that leaves 新手小怪
  // changed; each kill before it is put right by the next command.
  void KillWithTheTableChanged() {
    const std::string table = tree.ReadTable("新手小怪");
    for (int kill = 1;; ++kill) {
      testing_support::AbortingFileSystem aborting(kill);
      try {
        Run(testing_support::Scale("2"), Command::ScaleAll, {}, &aborting);
        FAIL() << "no kill left the table changed";
      } catch (const testing_support::Killed&) {
      }
      if (tree.ReadTable("新手小怪") != table) return;
      const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
      testing_support::OpenJournal(directory, fs);
    }
  }
  UndoSummary Undo() {
    const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
    return testing_support::OpenJournal(directory, fs).UndoLast();
  }
  static std::vector<CallProblemKind> Kinds(const OperationSummary& summary) {
    std::vector<CallProblemKind> kinds;
    for (const CallProblem& problem : summary.unfollowedCalls) kinds.push_back(problem.kind);
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }
};

TEST_F(CalledTablesEditTest, ScalingEveryRateScalesEachSectionCalledOutsideGroupsOnce) {
  const std::string before = tree.Snapshot();
  const std::string unclosed = tree.ReadTable("未闭合"), uncalled = tree.ReadTable("无人引用");
  const OperationSummary summary = Run(testing_support::Scale("2"), Command::ScaleAll);
  ASSERT_FALSE(summary.stoppedBy);
  // Called by two monsters, scaled once: its group's header, not the
  // entries inside; its comment stays. The section called both inside the
  // wolf's group and outside it is left, and named.
  EXPECT_EQ(tree.ReadTable("新手小怪"),
            Gbk("[@爆率配置]\r\n{\r\n1/200 金创药\r\n#CHILD 1/40 RANDOM\r\n(\r\n1/2 木剑\r\n)\r\n"
                ";1/1000 屠龙\r\n}\r\n[@其他]\r\n{\r\n1/3 金创药\r\n}\r\n"));
  EXPECT_EQ(tree.root.Read("Envir/QuestDiary/Tables/Boss.txt"),
            "[@Boss]\r\n{\r\n1/1000 屠龙\r\n#CALL [\\爆率文件\\新手小怪.txt] @爆率配置\r\n}\r\n");
  EXPECT_EQ(tree.ReadTable("未闭合"), unclosed);
  EXPECT_EQ(tree.ReadTable("无人引用"), uncalled);
  EXPECT_EQ(tree.ReadMonster("鸡"),
            Gbk("1/20 金创药\r\n#CALL [\\爆率文件\\新手小怪.TXT] @爆率配置\r\n"));
  EXPECT_EQ(summary.tablesWritten, 2u);
  EXPECT_EQ(summary.tableCallers, 3u);  // 鸡, 鹿, 骷髅
  EXPECT_EQ(summary.tableEntriesChanged, 3u);
  std::vector<CallProblemKind> expected{
      CallProblemKind::LeavesFolder,
      CallProblemKind::TableMissing,
      testing_support::kWindows ? CallProblemKind::TableMissing : CallProblemKind::ThroughLink,
      CallProblemKind::SectionMissing,
      CallProblemKind::SectionUnclosed,
      CallProblemKind::CallInSection,
      CallProblemKind::InAndOutsideGroups};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Kinds(summary), expected);

  const UndoSummary undone = Undo();
  ASSERT_FALSE(undone.stoppedBy);
  EXPECT_EQ(undone.filesRestored, 7u);  // five drop files and two tables
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(CalledTablesEditTest, OneItemAndRemovalReachItsEntriesInEveryCalledSection) {
  const std::string before = tree.Snapshot();
  // One item is scaled inside groups too: the section the wolf calls in
  // its group counts as well.
  OperationSummary summary =
      Run(testing_support::Scale("2", testing_support::Gbk("金创药")), Command::ScaleItem);
  ASSERT_FALSE(summary.stoppedBy);
  EXPECT_EQ(tree.ReadTable("新手小怪"),
            Gbk("[@爆率配置]\r\n{\r\n1/200 金创药\r\n#CHILD 1/20 RANDOM\r\n(\r\n1/2 木剑\r\n)\r\n"
                ";1/1000 屠龙\r\n}\r\n[@其他]\r\n{\r\n1/6 金创药\r\n}\r\n"));
  EXPECT_EQ(summary.tableEntriesChanged, 2u);
  ASSERT_FALSE(Undo().stoppedBy);
  EXPECT_EQ(tree.Snapshot(), before);

  // Found only in a table, an item is found all the same.
  summary = Run(testing_support::Remove("100", testing_support::Gbk("金创药").c_str()),
                Command::RemoveFromAll);
  ASSERT_FALSE(summary.stoppedBy);
  EXPECT_FALSE(summary.FoundNoItem());
  EXPECT_EQ(summary.entriesRemoved, 0u);
  EXPECT_EQ(summary.tableEntriesChanged, 1u);
  EXPECT_EQ(tree.ReadTable("新手小怪"),
            Gbk("[@爆率配置]\r\n{\r\n#CHILD 1/20 RANDOM\r\n(\r\n1/2 木剑\r\n)\r\n"
                ";1/1000 屠龙\r\n}\r\n[@其他]\r\n{\r\n1/3 金创药\r\n}\r\n"));
  ASSERT_FALSE(Undo().stoppedBy);
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(CalledTablesEditTest, ListedMonstersChangeOnlyTheirOwnFiles) {
  const std::string table = tree.ReadTable("新手小怪");
  OperationSummary summary =
      Run(testing_support::Remove("100", testing_support::Gbk("金创药").c_str()),
          Command::RemoveFromListed, {"鸡"});
  ASSERT_FALSE(summary.stoppedBy);
  summary = Run(testing_support::Add("7", "Axe"), Command::AddToListed, {"鸡"});
  ASSERT_FALSE(summary.stoppedBy);
  summary = Run(testing_support::Add("7", "Axe"), Command::AddToAll);
  ASSERT_FALSE(summary.stoppedBy);
  EXPECT_EQ(tree.ReadTable("新手小怪"), table);
  EXPECT_EQ(summary.tablesWritten, 0u);
}

// Killed at every step that changes the disk, then put right by the next
// command: every drop file and every table is old again, or, killed once
// the command was recorded, every one new.
TEST_F(CalledTablesEditTest, AKillAnywhereLeavesDropFilesAndTablesAllOldOrAllNew) {
  const std::string before = tree.Snapshot();
  ASSERT_FALSE(Run(testing_support::Scale("2"), Command::ScaleAll).stoppedBy);
  const std::string after = tree.Snapshot();
  ASSERT_FALSE(Undo().stoppedBy);
  int kills = 0;
  for (int kill = 1;; ++kill) {
    testing_support::AbortingFileSystem aborting(kill);
    bool killed = false;
    try {
      Run(testing_support::Scale("2"), Command::ScaleAll, {}, &aborting);
    } catch (const testing_support::Killed&) {
      killed = true;
    }
    if (!killed) break;
    ++kills;
    {
      const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
      auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
      ASSERT_TRUE(std::holds_alternative<JournalSession>(opened)) << "kill " << kill;
    }
    const std::string now = tree.Snapshot();
    EXPECT_TRUE(now == before || now == after) << "kill " << kill;
    if (now == after) {
      ASSERT_FALSE(Undo().stoppedBy) << "kill " << kill;
    }
  }
  EXPECT_GT(kills, 10);
}

// Every call of every kind failed in turn, as a full disk fails it, while a
// command writes tables: once the next command put right what the failure
// left, the drop files and the tables are all old or all new.
TEST_F(CalledTablesEditTest, AnyFailingCallLeavesDropFilesAndTablesAllOldOrAllNew) {
  const std::string before = tree.Snapshot();
  ASSERT_FALSE(Run(testing_support::Scale("2"), Command::ScaleAll).stoppedBy);
  const std::string after = tree.Snapshot();
  ASSERT_FALSE(Undo().stoppedBy);
  ASSERT_EQ(tree.Snapshot(), before);
  int faults = 0;
  for (const testing_support::Call call : testing_support::kEveryCall) {
    for (int k = 1;; ++k) {
      testing_support::FaultyFileSystem faulty;
      faulty.Fail(call, testing_support::DiskFull().code, k);
      const OperationSummary summary =
          Run(testing_support::Scale("2"), Command::ScaleAll, {}, &faulty.fs());
      const bool reached = faulty.Count(call) >= k;
      const std::string where =
          std::string(testing_support::CallName(call)) + " #" + std::to_string(k);
      {
        const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
        auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
        ASSERT_TRUE(std::holds_alternative<JournalSession>(opened)) << where;
      }
      const std::string now = tree.Snapshot();
      EXPECT_TRUE(now == before || now == after) << where;
      if (summary.rolledBack) {
        EXPECT_EQ(now, before) << where;
      }
      if (now == after) {
        ASSERT_FALSE(Undo().stoppedBy) << where;
      }
      if (!reached) break;
      ++faults;
    }
  }
  EXPECT_GT(faults, 0);
}

// Two drop folders beside one QuestDiary call the same table. One is killed
// with the table changed: until its next command has put the table back,
// the other changes no table (its roll back would put old bytes over the
// newer ones), and says which folder to open.
TEST_F(CalledTablesEditTest, ATableLeftChangedByAKilledCommandIsLeftToItsOwnFolder) {
  tree.root.MakeFolder("Envir/Other");
  tree.root.Write("Envir/Other/a.txt", Gbk("#CALL [\\爆率文件\\新手小怪.txt] @爆率配置\r\n"));
  const std::string table = tree.ReadTable("新手小怪");
  const std::string other = tree.root.PathOf("Envir/Other/");
  const auto scaleOther = [&] {
    const DropDirectory directory = *DropDirectory::Open(other, fs);
    JournalSession journal = testing_support::OpenJournal(directory, fs);
    return journal.Run(Targets::EveryDropFile(directory, fs), testing_support::Scale("2"),
                       Command::ScaleAll, {}, {});
  };
  KillWithTheTableChanged();
  const std::string left = tree.ReadTable("新手小怪");
  OperationSummary summary = scaleOther();
  ASSERT_TRUE(summary.stoppedBy);
  EXPECT_EQ(summary.stoppedBy->cause, FileErrorCause::TablesPending);
  EXPECT_EQ(summary.stoppedBy->path, fs.AbsolutePath(tree.DropFolder()));
  EXPECT_EQ(tree.ReadTable("新手小怪"), left);
  EXPECT_EQ(tree.root.Read("Envir/Other/a.txt"),
            Gbk("#CALL [\\爆率文件\\新手小怪.txt] @爆率配置\r\n"));

  // Any command of the killed folder puts its tables back; then the other may.
  {
    const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
    testing_support::OpenJournal(directory, fs);
  }
  EXPECT_EQ(tree.ReadTable("新手小怪"), table);
  summary = scaleOther();
  ASSERT_FALSE(summary.stoppedBy);
  EXPECT_EQ(summary.tablesWritten, 1u);
}

// A journal that keeps a table cannot be put right without its QuestDiary:
// it says so, and changes nothing.
TEST_F(CalledTablesEditTest, RecoveryWithoutTheTablesFolderSaysSo) {
  KillWithTheTableChanged();
  std::filesystem::rename(std::filesystem::u8path(tree.root.PathOf("Envir/QuestDiary")),
                          std::filesystem::u8path(tree.root.PathOf("Envir/Moved")));
  const std::string before = tree.Snapshot();
  const DropDirectory directory = *DropDirectory::Open(tree.DropFolder(), fs);
  auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
  const JournalRefusal& refusal = std::get<JournalRefusal>(opened);
  ASSERT_TRUE(refusal.error);
  EXPECT_EQ(refusal.error->cause, FileErrorCause::TablesFolderGone);
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST(RealFolderPath, LinksOnTheWayAreReplacedByWhereTheyLead) {
  SKIP_ON_WINDOWS("links made by a test");
  testing_support::TempFolder folder;
  folder.MakeFolder("real");
  folder.MakeFolder("real/Envir");
  folder.MakeFolder("real/Envir/MonItems");
  folder.MakeLink("server", folder.PathOf("real/Envir"));
  FileSystem& fs = SystemFileSystem();
  std::string real;
  ASSERT_FALSE(RealFolderPath(fs, folder.PathOf("server/MonItems"), real));
  EXPECT_EQ(real, fs.AbsolutePath(folder.PathOf("real/Envir/MonItems")) + "/");
}

}  // namespace
}  // namespace droprate::droptable
