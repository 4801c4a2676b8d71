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

struct Result {
  int status;
  std::string out;
  std::string err;
};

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
  const std::string before = tree.Snapshot();
  const Result found = RunIn(tree, {"find", "--item", "金创药"});
  EXPECT_EQ(found.status, kDone) << found.err;
  const std::string separator = testing_support::kWindows ? "\\" : "/";
  const std::string table =
      ".." + separator + "QuestDiary" + separator + "爆率文件" + separator + "新手小怪.txt";
  EXPECT_NE(found.out.find("鸡\t1/100\t经 #CALL 新手小怪.txt\t1/100 金创药\t" + table + ":3\n"),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("狼\t1/3\t经 #CALL 新手小怪.txt；组内，组的爆率 1/5\t1/3 金创药\t" +
                           table + ":12\n"),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("怪物 5 个"), std::string::npos) << found.out;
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

}  // namespace
}  // namespace droprate::cli
