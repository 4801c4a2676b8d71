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
#include "droptable/system_file_system.h"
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
  // The section called by three monsters, the wolf's inside its group; the
  // table's other section, and the table no one calls, are never read.
  // The wolf's entry drops as often as its group first.
  EXPECT_EQ(Shown(found), (std::vector<std::string>{
                              "狼 1/100 in 1/5 新手小怪.txt:3",
                              "稻草人 1/8 own:1",
                              "鸡 1/10 own:1",
                              "鸡 1/100 新手小怪.txt:3",
                              "鹿 1/100 新手小怪.txt:3",
                          }));
  const FoundEntry& called = found.entries[3];
  EXPECT_EQ(called.tablePath, std::string("..") + fs.Separator() + "QuestDiary" + fs.Separator() +
                                  LocalName("爆率文件") + fs.Separator() + LocalName("新手小怪") +
                                  ".txt");
  EXPECT_EQ(MonstersOf(found.entries), 4u);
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
  // #CALL is not followed.
  EXPECT_EQ(Shown(found), (std::vector<std::string>{
                              "骷髅 1/9 own:2",
                              "鹿 1/50 own:2",
                              "鹿 1/2 in 1/20 新手小怪.txt:6",
                              "鹿 1/100 新手小怪.txt:3",
                              "鹿 1/1000 ; 新手小怪.txt:8",
                              "骷髅 1/500 Boss.txt:3",
                          }));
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
