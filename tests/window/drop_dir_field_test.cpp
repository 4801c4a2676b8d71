/*
 * Checks how a folder field's text becomes the folder to work in, what the field starts with, and
 * what a dropped path puts into it. The cases give paths as plain strings, and facts about the
 * disk, such as whether a path is a folder, as flags.
 */
#include "window/drop_dir_field.h"

#include <gtest/gtest.h>

namespace droprate::window {
namespace {

TEST(ResolveDropDir, AFieldWithASeparatorIsUsedTrimmedAndAnyOtherMeansTheProgramFolder) {
  const std::string programFolder = "/opt/droprate/";
  struct Case {
    std::string field;
    std::string dropDir;
    bool tookProgramFolder;
  };
  // The name "drops" is not taken as a folder below the program's own: without a separator the
  // field is ignored. A path that lacks its closing separator comes back without one.
  const std::vector<Case> cases{
      {"", programFolder, true},
      {"drops", programFolder, true},
      {"  /srv/game/drops/  ", "/srv/game/drops/", false},
      {"/srv/game/drops", "/srv/game/drops", false},
      {"C:\\game\\drops\\", "C:\\game\\drops\\", false},  // a typed backslash counts too
      // 0x5C as the second byte of a GBK character still counts as a separator.
      {" \xd8\x5c ", "\xd8\x5c", false},
  };
  for (const Case& c : cases) {
    const ResolvedDropDir resolved = ResolveDropDir(c.field, programFolder);
    EXPECT_EQ(resolved.dropDir, c.dropDir) << "field: " << c.field;
    EXPECT_EQ(resolved.tookProgramFolder, c.tookProgramFolder) << "field: " << c.field;
  }
}

// The flag tells whether the program's folder can be written to. For /usr/bin/ even true is not
// enough, and the second folder is used.
TEST(DefaultDropFolder, AnInstalledProgramStartsWhereItWasStarted) {
  EXPECT_EQ(DefaultDropFolder("/srv/game/drops/", "/home/op/", true), "/srv/game/drops/");
  EXPECT_EQ(DefaultDropFolder("/usr/bin/", "/home/op/", true), "/home/op/")
      << "root may write there";
  EXPECT_EQ(DefaultDropFolder("/usr/local/bin/", "/home/op/", false), "/home/op/");
  EXPECT_EQ(DefaultDropFolder("/srv/readonly/", "/home/op/", false), "/home/op/");
}

TEST(DroppedFolderField, AFolderWithItsSeparatorAndAFileByItsFolder) {
  struct Case {
    std::string path;
    bool isFolder;
    std::string separators;
    std::string field;
  };
  // A file's path is cut after its last separator: "D:/game/鸡.txt" gives "D:/game/", with its
  // forward slashes kept although a backslash is allowed too.
  const std::vector<Case> cases{
      {"/srv/game/drops", true, "/", "/srv/game/drops/"},
      {"/srv/game/drops/", true, "/", "/srv/game/drops/"},
      {"/", true, "/", "/"},
      {"/srv/game/drops/鸡.txt", false, "/", "/srv/game/drops/"},
      {"D:\\game\\MonItems", true, "\\/", "D:\\game\\MonItems\\"},
      {"D:\\", true, "\\/", "D:\\"},  // a drive's root keeps its one separator
      {"D:/game/鸡.txt", false, "\\/", "D:/game/"},
      {"", true, "/", ""},
      {"鸡.txt", false, "/", ""},  // no folder to name
  };
  for (const Case& c : cases)
    EXPECT_EQ(DroppedFolderField(c.path, c.isFolder, c.separators), c.field) << c.path;
}

}  // namespace
}  // namespace droprate::window
