/*
 * Builds a small tree of drop files and shared tables in a temporary folder and reads it back. The
 * constructor makes each folder before what goes into it, since TempFolder creates no missing
 * parents. Monster names pass through LocalName both when written and when read, so callers give
 * UTF-8 whatever bytes the disk holds. Snapshot puts the tree into one string, for comparing it
 * before and after a command.
 */
#include "support/server_tree.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace droprate::testing_support {

namespace {

constexpr std::string_view kMonsters = "Envir/MonItems/";
constexpr std::string_view kTables = "Envir/QuestDiary/";

std::string TablePath(std::string_view table) {
  return std::string(kTables) + LocalName("爆率文件") + "/" + LocalName(table) + ".txt";
}

}  // namespace

ServerTree::ServerTree() {
  root.MakeFolder("Envir");
  root.MakeFolder("Envir/MonItems");
  root.MakeFolder("Envir/QuestDiary");
  root.MakeFolder(std::string(kTables) + LocalName("爆率文件"));
  root.MakeFolder("outside");
  root.Write("outside/secret.txt", "[@x]\r\n{\r\n1/2 secret\r\n}\r\n");

  const auto monster = [&](std::string_view name, std::string_view bytes) {
    root.Write(std::string(kMonsters) + LocalName(name) + ".txt", bytes);
  };
  monster("鸡", Gbk("1/10 金创药\r\n#CALL [\\爆率文件\\新手小怪.TXT] @爆率配置\r\n"));
  monster("鹿", Gbk("#CALL [\\爆率文件\\新手小怪.txt] @爆率配置\r\n1/50 鹿肉\r\n"));
  monster("狼", Gbk("#CHILD 1/5 RANDOM\r\n(\r\n#CALL [\\爆率文件\\新手小怪.txt] @其他\r\n)\r\n"));
  monster("狐狸", Gbk("#CALL [\\爆率文件\\新手小怪.txt] @其他\r\n"));
  monster("骷髅", "#CALL [/Tables/Boss.txt] @BOSS\r\n1/9 骨头\r\n");
  monster("蛇", Gbk("#CALL [\\爆率文件\\没有.txt] @爆率配置\r\n"));
  monster("蝎子", Gbk("#CALL [\\爆率文件\\新手小怪.txt] @没有这段\r\n"));
  monster("蜘蛛", Gbk("#CALL [\\爆率文件\\未闭合.txt] @开\r\n"));
  monster("僵尸", Gbk("#CALL [..\\..\\outside\\secret.txt] @x\r\n"));
  monster("骷髅王", Gbk("#CALL [\\链接\\secret.txt] @x\r\n"));
  monster("稻草人", Gbk("1/8 金创药\r\n"));

  const auto table = [&](std::string_view name, std::string_view bytes) {
    root.Write(TablePath(name), bytes);
  };
  table("新手小怪",
        Gbk("[@爆率配置]\r\n{\r\n1/100 金创药\r\n#CHILD 1/20 RANDOM\r\n(\r\n1/2 木剑\r\n)\r\n"
            ";1/1000 屠龙\r\n}\r\n[@其他]\r\n{\r\n1/3 金创药\r\n}\r\n"));
  root.MakeFolder(std::string(kTables) + "Tables");
  root.Write(std::string(kTables) + "Tables/Boss.txt",
             "[@Boss]\r\n{\r\n1/500 屠龙\r\n#CALL [\\爆率文件\\新手小怪.txt] @爆率配置\r\n}\r\n");
  table("未闭合", Gbk("[@开]\r\n{\r\n1/5 金创药\r\n[@下一段]\r\n{\r\n}\r\n"));
  table("无人引用", Gbk("[@x]\r\n{\r\n1/7 金创药\r\n}\r\n"));
  // PathOf gives an absolute target; a relative one would be looked up from the link's own folder.
  if (!kWindows) root.MakeLink(std::string(kTables) + LocalName("链接"), root.PathOf("outside"));
}

std::string ServerTree::ReadMonster(std::string_view monster) const {
  return root.Read(std::string(kMonsters) + LocalName(monster) + ".txt");
}

std::string ServerTree::ReadTable(std::string_view table) const {
  return root.Read(TablePath(table));
}

std::string ServerTree::Snapshot() const {
  // Directory iteration has no fixed order; the map sorts by path, so equal trees give equal
  // strings.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    // The generic form has forward slashes on Windows too, which the search for "/.droprate"
    // relies on.
    const std::u8string path = entry.path().generic_u8string();
    const std::string name(path.begin(), path.end());
    // The journal is the tool's own.
    if (name.find("/.droprate") != std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  std::string all;
  for (const auto& [path, bytes] : files) all += path + "\n" + bytes + "\n";
  return all;
}

}  // namespace droprate::testing_support
