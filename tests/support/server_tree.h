#pragma once
// A small server tree of our own, the shape real servers have: the drop
// folder Envir/MonItems beside Envir/QuestDiary, whose 爆率文件 folder holds
// the shared tables the drop files call with #CALL. GBK unless named.
//
//   鸡     1/10 金创药, then calls 新手小怪 @爆率配置 (as "新手小怪.TXT")
//   鹿     calls 新手小怪 @爆率配置, then 1/50 鹿肉
//   狼     calls 新手小怪 @其他 inside a #CHILD 1/5 RANDOM group
//   狐狸   calls 新手小怪 @其他, outside any group
//   骷髅   (UTF-8) calls Tables/Boss @BOSS, the label in another case
//   蛇     calls a table that is not there
//   蝎子   calls a section 新手小怪 does not have
//   蜘蛛   calls a section with no closing "}"
//   僵尸   calls ..\..\secret.txt
//   骷髅王 calls through a link to a folder outside (POSIX; elsewhere a
//          missing table)
//   稻草人 no call: 1/8 金创药
//
//   新手小怪 [@爆率配置] (lines 3-8) 1/100 金创药, a #CHILD 1/20 RANDOM group
//            of 1/2 木剑, a commented 1/1000 屠龙; [@其他] (line 12) 1/3 金创药
//   Boss     (UTF-8, in Tables) [@Boss] 1/500 屠龙 and a #CALL, which is not followed
//   未闭合   [@开] with no "}" before [@下一段]
//   无人引用 called by none

#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace droprate::testing_support {

class ServerTree {
 public:
  ServerTree();
  // The drop folder and the tables' folder, with a closing separator.
  std::string DropFolder() const { return root.PathOf("Envir/MonItems/"); }
  // A drop file's bytes, by the monster's name in UTF-8.
  std::string ReadMonster(std::string_view monster) const;
  // A table's bytes, by its name in UTF-8 without ".txt".
  std::string ReadTable(std::string_view table) const;
  // Every file of the tree, and of the folder outside, with its bytes.
  std::string Snapshot() const;

  TempFolder root;
};

}  // namespace droprate::testing_support
