// Where an item drops and what a monster drops: found by the rules scaling
// one item uses, in each file's own encoding, sorted from the most common
// chance to the rarest, and never a byte written.
#include "droptable/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "droptable/command.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/system_file_system.h"
#include "droptable/text_rules.h"
#include "support/print_case.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::Gbk;
using testing_support::LocalName;
using testing_support::PrintTo;
using testing_support::TempFolder;

// One found entry as a line: monster, chance, group, comment mark, line number.
std::vector<std::string> Shown(const FindResult& found) {
  std::vector<std::string> shown;
  for (const FoundEntry& entry : found.entries)
    shown.push_back(entry.monster + " " + entry.chance + (entry.group.empty() ? "" : " in ") +
                    entry.group + (entry.commented ? " ;" : "") + " :" +
                    std::to_string(entry.line));
  return shown;
}

class FindTest : public testing::Test {
 protected:
  void SetUp() override {
    // GBK with a count column, a tab, a comment, a group, and a longer name
    // that only begins like the item's.
    folder.Write("hen.txt", Gbk("1/100 斧头\r\n1/30\t金创药 2\r\n;1/500 金创药\r\n"
                                "#CHILD 1/10 RANDOM\r\n(\r\n1/3 金创药\r\n1/2 金创药石\r\n)\r\n"));
    // UTF-8 with a byte-order mark and LF line ends.
    folder.Write("wolf.txt",
                 "\xEF\xBB\xBF"
                 "1/300 金创药\n1/50 斧头\n");
    folder.Write("deer.txt", "1/7 Axe\r\n");
    before = folder.Names();
  }
  FindResult Find(const std::string& item, const std::vector<std::string>& monsters = {}) {
    auto prepared = PrepareSearch(folder.path(), item, monsters, fs);
    EXPECT_TRUE(std::holds_alternative<PreparedSearch>(prepared));
    return RunSearch(std::get<PreparedSearch>(prepared), fs);
  }
  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  std::vector<std::string> before;
};

TEST_F(FindTest, AnItemsEntriesFromTheMostCommonToTheRarest) {
  const FindResult found = Find("金创药");
  ASSERT_FALSE(found.stoppedBy);
  // The group's 1/10 comes before a plain 1/30; the commented-out 1/500 is found and marked.
  EXPECT_EQ(Shown(found), (std::vector<std::string>{"hen 1/3 in 1/10 :6", "hen 1/30 :2",
                                                    "wolf 1/300 :1", "hen 1/500 ; :3"}));
  EXPECT_EQ(found.filesRead, 3u);
  EXPECT_EQ(found.entries[2].encoding, FileEncoding::Utf8);
  EXPECT_EQ(found.entries[0].encoding, FileEncoding::Gbk);
  EXPECT_EQ(MonstersOf(found.entries), 2u);
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(folder.Read("deer.txt"), "1/7 Axe\r\n") << "nothing is written";
}

TEST_F(FindTest, AMonstersWholeTableOrOnlyTheItemInIt) {
  FindResult found = Find("", {"wolf", "bear"});
  EXPECT_EQ(Shown(found), (std::vector<std::string>{"wolf 1/50 :2", "wolf 1/300 :1"}));
  ASSERT_EQ(found.skipped.size(), 1u);
  EXPECT_EQ(found.skipped[0].name, "bear");
  EXPECT_EQ(found.skipped[0].reason, SkipReason::NoDropFile);

  found = Find("斧头", {"wolf", "hen"});
  EXPECT_EQ(Shown(found), (std::vector<std::string>{"wolf 1/50 :2", "hen 1/100 :1"}));
}

TEST_F(FindTest, NothingFoundIsAnEmptyList) {
  const FindResult found = Find("屠龙刀");
  EXPECT_FALSE(found.stoppedBy);
  EXPECT_TRUE(found.entries.empty());
}

TEST_F(FindTest, AFileThatCannotBeReadStopsTheSearch) {
  folder.MakeFolder("cave.txt");
  const FindResult found = Find("金创药");
  ASSERT_TRUE(found.stoppedBy);
  EXPECT_NE(found.stoppedBy->path.find("cave.txt"), std::string::npos);
}

// The disk with Windows' rule for names: a name in another letter case
// finds the entry (in ASCII letters, as far as this fake goes); on Windows,
// the disk as it is.
class NamesIgnoringCase final : public ForwardingFileSystem {
 public:
  NamesIgnoringCase() : ForwardingFileSystem(SystemFileSystem()) {}
  bool NamesIgnoreCase() const override { return true; }
  std::optional<SystemError> Inspect(const std::string& path, EntryInfo& info,
                                     bool followLinks) override {
    if (auto error = ForwardingFileSystem::Inspect(path, info, followLinks)) return error;
    if (info.kind != EntryKind::Missing) return std::nullopt;
    std::size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    const std::string_view name = std::string_view(path).substr(cut);
    std::string other;
    const auto listed = ListFolder(path.substr(0, cut), [&](std::string_view entry, EntryKind) {
      if (other.empty() && SameNameFolded(entry, name, FileEncoding::Gbk)) other = entry;
    });
    if (listed || other.empty()) return std::nullopt;
    return ForwardingFileSystem::Inspect(path.substr(0, cut) + other, info, followLinks);
  }
};

// A listed monster found in another letter case is shown, and its table
// read, under the name its file has in the folder; only where names ignore
// case is more than the ".txt" folded.
TEST(FindListedMonsters, AreShownUnderTheirFilesNames) {
  TempFolder folder;
  folder.Write("Boss.txt", "1/5 Axe\r\n");
  folder.Write("Deer.TXT", "1/6 Axe\r\n");
  // 0x81 0x41 in GBK: its trail byte is an "A" that must not fold.
  folder.Write(LocalName("丄.txt"), "1/7 Axe\r\n");
  struct Case {
    const char* name;
    std::string typed;
    bool ignoreCase;
    std::string shown;  // the monster and its file; empty: skipped
  };
  const Case cases[] = {
      {"as the file has it", "Boss", true, "Boss Boss.txt"},
      {"in lower case", "boss", true, "Boss Boss.txt"},
      {"in upper case", "BOSS", true, "Boss Boss.txt"},
      {"the extension too", "deer", true, "Deer Deer.TXT"},
      {"a GBK trail byte", "乤", true, ""},
      {"exactly", "丄", true, LocalName("丄") + " " + LocalName("丄.txt")},
      {"the extension only", "Deer", false, "Deer Deer.TXT"},
      {"another case on a system that tells", "boss", false, ""},
  };
  NamesIgnoringCase ignoring;
  for (const Case& c : cases) {
    if (!c.ignoreCase && testing_support::kWindows) continue;  // its disk ignores case
    FileSystem& fs = c.ignoreCase ? static_cast<FileSystem&>(ignoring) : SystemFileSystem();
    auto prepared = PrepareSearch(folder.path(), "", {c.typed}, fs);
    ASSERT_TRUE(std::holds_alternative<PreparedSearch>(prepared)) << c.name;
    const FindResult found = RunSearch(std::get<PreparedSearch>(prepared), fs);
    ASSERT_FALSE(found.stoppedBy) << c.name;
    if (c.shown.empty()) {
      EXPECT_TRUE(found.entries.empty()) << c.name;
      EXPECT_EQ(found.skipped.size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(found.entries.size(), 1u) << c.name;
    EXPECT_EQ(found.entries[0].monster + " " + found.entries[0].fileName, c.shown) << c.name;
  }
}

struct SearchRefusal {
  const char* name;
  std::string item;
  std::vector<std::string> monsters;
  bool folderThere;
  Refusal refusal;
};

class SearchRefusalTest : public testing::TestWithParam<SearchRefusal> {};

TEST_P(SearchRefusalTest, IsRefusedBeforeAnyFileIsRead) {
  TempFolder folder;
  const std::string dropDir = GetParam().folderThere ? folder.path() : folder.PathOf("none/");
  const auto prepared =
      PrepareSearch(dropDir, GetParam().item, GetParam().monsters, SystemFileSystem());
  ASSERT_TRUE(std::holds_alternative<Refusal>(prepared));
  EXPECT_EQ(std::get<Refusal>(prepared), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, SearchRefusalTest,
    testing::Values(SearchRefusal{"NoItemNoMonster", "  ", {}, false, Refusal::ItemMissing},
                    SearchRefusal{"ALineBreak", "金创\n药", {}, false, Refusal::ItemHasLineBreak},
                    SearchRefusal{"NoFolder", "金创药", {}, false, Refusal::DropDirMissing},
                    SearchRefusal{
                        "MonstersOnlyNoFolder", "", {"wolf"}, false, Refusal::DropDirMissing}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace droprate::droptable
