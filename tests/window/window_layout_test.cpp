// How the designed window is scaled for a screen's density and size.
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/print_case.h"
#include "window/key_filter.h"
#include "window/window_logic.h"

namespace droprate::window {
namespace {

using testing_support::PrintTo;

struct ScaleCase {
  const char* name;
  double wanted;
  Size frame;
  Size workArea;
  double scale;
};

class FittingScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(FittingScaleTest, ScalesByTheDensityUnlessTheScreenIsTooSmall) {
  const ScaleCase& c = GetParam();
  EXPECT_NEAR(FittingScale(c.wanted, c.frame, c.workArea), c.scale, 0.0005);
}

// A frame of borders, caption and menu bar: 16 × 59 pixels at 96 dpi.
INSTANTIATE_TEST_SUITE_P(
    Screens, FittingScaleTest,
    testing::Values(ScaleCase{"AtTheDesignsDensity", 1.0, {16, 59}, {1920, 1040}, 1.0},
                    ScaleCase{"At150PercentOnFullHd", 1.5, {24, 88}, {1920, 1040}, 1.5},
                    // 548 × 1.25 + 74 = 759 pixels would not fit in 728: 654 / 548.
                    ScaleCase{"At125PercentOn1366x768", 1.25, {20, 74}, {1366, 728}, 654.0 / 548},
                    ScaleCase{"TooNarrowAsWell", 2.0, {20, 100}, {900, 2000}, 880.0 / 440},
                    ScaleCase{"TooNarrowFirst", 2.0, {20, 100}, {800, 2000}, 780.0 / 440},
                    // Never below the design: a small screen at 96 dpi keeps it.
                    ScaleCase{
                        "ADesignTooLargeForTheScreenKeepsItsSize", 1.0, {16, 59}, {1024, 560}, 1.0},
                    ScaleCase{"NeverBelowTheDesign", 1.25, {20, 74}, {1024, 560}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scaled, EdgesThatMeetStillMeet) {
  const Bounds left{8, 52, 313, 9}, right{321, 52, 100, 9};
  for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 1.2}) {
    const Bounds a = Scaled(left, scale), b = Scaled(right, scale);
    EXPECT_EQ(a.left + a.width, b.left) << scale;
    EXPECT_EQ(a.top, b.top) << scale;
  }
  EXPECT_EQ(Scaled(Bounds{16, 527, 113, 14}, 1.5), (Bounds{24, 791, 170, 21}));
  EXPECT_EQ(Scaled(Bounds{16, 527, 113, 14}, 1.0), (Bounds{16, 527, 113, 14}));
}

// The faces find controls by role and by identifier: each of those is one
// control's, and every field a command reads is filled by exactly one control.
TEST(Roles, EachFieldHasOneControlAndEachIdentifierOneOwner) {
  std::map<Role, int> roles;
  std::set<int> ids;
  WindowFields fields;
  std::set<std::string*> filled;
  for (const ControlSpec& control : Controls()) {
    ++roles[control.role];
    if (control.id != 0) {
      EXPECT_TRUE(ids.insert(control.id).second) << control.name;
      EXPECT_GT(control.id, 2) << control.name << " would be IDOK or IDCANCEL";
      EXPECT_EQ(NameOfId(control.id), control.name);
    }
    if (std::string* field = FieldOf(fields, control.role)) {
      EXPECT_EQ(control.kind, ControlKind::Edit) << control.name;
      EXPECT_TRUE(filled.insert(field).second) << control.name;
    }
  }
  for (const MenuItemSpec& item : kCommandItems) {
    EXPECT_TRUE(ids.insert(item.id).second) << item.name;
    EXPECT_EQ(NameOfId(item.id), item.name);
  }
  EXPECT_EQ(filled.size(), 8u);  // every text field of WindowFields
  for (const auto& [role, count] : roles)
    if (role != Role::None && role != Role::RunCommand) {
      EXPECT_EQ(count, 1) << static_cast<int>(role);
      EXPECT_EQ(ControlFor(role).role, role);
    }
  EXPECT_EQ(roles[Role::RunCommand], static_cast<int>(CommandButtons().size()));
  EXPECT_EQ(NameOfId(0), "");
  EXPECT_EQ(ControlWithId(0), nullptr);
}

// Which filter a number field's keys go through follows its role.
TEST(Roles, NumberFieldsTakeTheirNumber) {
  EXPECT_EQ(NumberFieldOf(ControlFor(Role::GlobalFactor).role), NumberField::Factor);
  EXPECT_EQ(NumberFieldOf(Role::ItemFactor), NumberField::Factor);
  EXPECT_EQ(NumberFieldOf(Role::ListedRate), NumberField::Rate);
  EXPECT_EQ(NumberFieldOf(Role::AllRate), NumberField::Rate);
  EXPECT_EQ(NumberFieldOf(Role::MonsterName), std::nullopt);
  EXPECT_EQ(NumberFieldOf(Role::ScaledItem), std::nullopt);
  // As the designer named their handlers: Edit1KeyPress serves Edit1 and
  // Edit2, Edit8KeyPress serves Edit4 and Edit8.
  EXPECT_EQ(ControlFor(Role::GlobalFactor).name, "Edit1");
  EXPECT_EQ(ControlFor(Role::ItemFactor).name, "Edit2");
  EXPECT_EQ(ControlFor(Role::ListedRate).name, "Edit4");
  EXPECT_EQ(ControlFor(Role::AllRate).name, "Edit8");
}

}  // namespace
}  // namespace droprate::window
