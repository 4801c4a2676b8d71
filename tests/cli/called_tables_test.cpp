// The command line on a small server tree whose drop files call shared
// tables with #CALL (support/server_tree.h).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/server_tree.h"

namespace droprate::cli {
namespace {

using testing_support::ServerTree;

// What one run gives back: the exit status and the two output streams, kept apart because results
// and warnings go to different ones.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Puts the program's name in front and the tree's drop folder at the end, so a test lists just the
// command and its options. The pointers are taken after both insertions, which may move the
// strings. Progress is off, so standard error holds messages alone.
Result RunIn(const ServerTree& tree, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "droprate-cli");
  arguments.push_back(tree.DropFolder());
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  const int status = Run(static_cast<int>(argv.size()), argv.data(), out, err, false, {});
  return {status, out.str(), err.str()};
}

TEST(CalledTables, FindListsACalledSectionsEntriesUnderEachCallerAndNamesWhatItCouldNotFollow) {
  ServerTree tree;
  // A snapshot of the whole tree, compared at the end: finding must write nothing, neither in the
  // drop files nor in the tables.
  const std::string before = tree.Snapshot();
  const Result found = RunIn(tree, {"find", "--item", "金创药"});
  EXPECT_EQ(found.status, kDone) << found.err;
  const std::string separator = testing_support::kWindows ? "\\" : "/";
  // Entries are located in the table that holds them, relative to the drop folder, with the
  // platform's own separator.
  const std::string table =
      ".." + separator + "QuestDiary" + separator + "爆率文件" + separator + "新手小怪.txt";
  EXPECT_NE(found.out.find("鸡\t1/100\t经 #CALL 新手小怪.txt\t1/100 金创药\t" + table + ":3\n"),
            std::string::npos)
      << found.out;
  // The rate column keeps the entry's own 1/3; the group's 1/5 is told in the note beside it and
  // not multiplied into 1/15.
  EXPECT_NE(found.out.find("狼\t1/3\t经 #CALL 新手小怪.txt；组内，组的爆率 1/5\t1/3 金创药\t" +
                           table + ":12\n"),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("怪物 5 个"), std::string::npos) << found.out;
  // A call that cannot be followed does not fail the command: the status above is kDone, and the
  // lines are named on standard error with their reasons.
  EXPECT_NE(found.err.find("没有跟随的 #CALL 6 行：\n"), std::string::npos) << found.err;
  EXPECT_NE(found.err.find("  「蛇.txt」第 1 行：#CALL [\\爆率文件\\没有.txt] @爆率配置"
                           "（QuestDiary 文件夹里没有这个表）\n"),
            std::string::npos)
      << found.err;
  EXPECT_NE(
      found.err.find("「僵尸.txt」第 1 行：#CALL [..\\..\\outside\\secret.txt] @x（表的路径指向 "
                     "QuestDiary 文件夹以外"),
      std::string::npos)
      << found.err;
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST(CalledTables, ScalingReportsTheTablesAndWhatItCouldNotFollowAndUndoTakesThemBack) {
  ServerTree tree;
  const std::string before = tree.Snapshot();
  const Result scaled = RunIn(tree, {"scale", "--factor", "2"});
  EXPECT_EQ(scaled.status, kDone) << scaled.err;
  // Drop files and tables are counted apart: 5 entries in 5 drop files, then 3 entries in 2
  // tables.
  EXPECT_EQ(scaled.out,
            "修改完成\n处理文件 11 个，改写 5 个，修改爆率 5 条\n"
            "共享爆率表 2 个（被 3 个怪物引用），修改爆率 3 条\n编码：GBK、UTF-8\n");
  EXPECT_NE(scaled.err.find("没有跟随的 #CALL 7 行：\n"), std::string::npos) << scaled.err;
  // A section called both inside a #CHILD group and outside it is among the calls not followed
  // when scaling.
  EXPECT_NE(scaled.err.find("「狼.txt」第 3 行：#CALL [\\爆率文件\\新手小怪.txt] @其他（这一段既在 "
                            "#CHILD 组里、又在组外被调用"),
            std::string::npos)
      << scaled.err;
  const Result history = RunIn(tree, {"history"});
  // The journal counts both kinds together: 5 + 2 files and 5 + 3 entries.
  EXPECT_NE(history.out.find("（改动文件 7 个，爆率 8 条）"), std::string::npos) << history.out;
  const Result undone = RunIn(tree, {"undo"});
  EXPECT_EQ(undone.status, kDone) << undone.err;
  // Undoing has to bring back the tables as well as the drop files, so the whole tree is compared.
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST(CalledTables, RemovingFromAListedMonsterNamesTheTableItLeaves) {
  ServerTree tree;
  const std::string table = tree.ReadTable("新手小怪");
  const Result removed =
      RunIn(tree, {"remove", "--rate", "100", "--item", "金创药", "--monster", "鸡"});
  // The listed monster gets the item through a table that another monster calls too. Changing it
  // would change both, so the table is left alone and the exit status reports a skip.
  EXPECT_EQ(removed.status, kSkipped) << removed.err;
  EXPECT_NE(removed.err.find("怪物「鸡」还通过共享爆率表「新手小怪」掉落「金创药」，这个表还被 1 "
                             "个怪物引用，没有修改\n"),
            std::string::npos)
      << removed.err;
  EXPECT_EQ(tree.ReadTable("新手小怪"), table);
}

TEST(CalledTables, ATableWithNamesakesInAnotherCaseIsReadAndTheOthersNamed) {
  if (testing_support::kWindows) GTEST_SKIP() << "names differing only in case are one file there";
  ServerTree tree;
  // Stands beside the tree's own Boss.txt with a different rate, 1/7 against 1/500, so the output
  // shows which of the two was read.
  tree.root.Write("Envir/QuestDiary/Tables/BOSS.txt", "[@Boss]\r\n{\r\n1/7 屠龙\r\n}\r\n");
  const Result found = RunIn(tree, {"find", "--item", "屠龙"});
  EXPECT_EQ(found.status, kDone) << found.err;
  EXPECT_NE(found.out.find("1/500 屠龙"), std::string::npos) << found.out;
  // The namesake's entry must be absent from the results, not merely listed after the right one.
  EXPECT_EQ(found.out.find("1/7 屠龙"), std::string::npos) << found.out;
  EXPECT_NE(found.err.find(
                "共享爆率表「../QuestDiary/Tables/Boss.txt」另有只差大小写的同名文件 "
                "「../QuestDiary/Tables/BOSS.txt」，读的是「../QuestDiary/Tables/Boss.txt」\n"),
            std::string::npos)
      << found.err;
}

}  // namespace
}  // namespace droprate::cli
