/*
 * Looks up a fixed table of controls by name, role or identifier, and works out their texts and
 * pixel bounds. The lookups scan the tables in order and return references, pointers or views into
 * constant data, so results stay valid for the life of the program and nothing here needs setting
 * up first. Rows refer to each other by name: a control names its group box, and a command row
 * names its button and bar. Placement goes from group-relative bounds to client-area bounds, then
 * through a scale factor capped to the work area.
 */
#include "window/window_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "window/maker_info.h"
#include "window/window_logic.h"

namespace droprate::window {

namespace {

using enum ControlKind;
using droptable::Command;

// As the form designer placed them. The controls Tab reaches come first, in
// its order; the group boxes last, beneath everything else.
constexpr ControlSpec kControls[] = {
    {"Edit1", Edit, "GroupBox1", {48, 20, 81, 20}, "", true, Role::GlobalFactor, 121},
    {"Button1", Button, "GroupBox1", {328, 42, 81, 25}, "开始调整", true, Role::RunCommand, 101},
    {"Edit2", Edit, "GroupBox2", {48, 20, 81, 20}, "", true, Role::ItemFactor, 122},
    {"Edit3", Edit, "GroupBox2", {216, 20, 193, 20}, "", true, Role::ScaledItem, 123},
    {"Button2", Button, "GroupBox2", {328, 44, 83, 25}, "开始调整", true, Role::RunCommand, 102},
    {"Edit4", Edit, "GroupBox3", {60, 20, 69, 20}, "", true, Role::ListedRate, 124},
    {"Edit5", Edit, "GroupBox3", {216, 20, 193, 20}, "", true, Role::ListedItem, 125},
    {"Button3", Button, "GroupBox3", {304, 216, 50, 25}, "新增", true, Role::RunCommand, 103},
    {"Edit7", Edit, "GroupBox3", {128, 48, 161, 20}, "", true, Role::MonsterName, 111},
    {"Button4", Button, "GroupBox3", {288, 46, 38, 25}, "添加", true, Role::AddMonster, 104},
    {"ListBox1", ListBox, "GroupBox3", {8, 78, 401, 130}, "", true, Role::MonsterList, 112},
    {"Button5", Button, "GroupBox3", {372, 46, 38, 25}, "清空", true, Role::ClearMonsters, 105},
    {"Button6", Button, "GroupBox3", {330, 46, 38, 25}, "删除", true, Role::DeleteMonster, 106},
    {"Button9", Button, "GroupBox3", {360, 216, 50, 25}, "删除", true, Role::RunCommand, 109},
    {"Edit6", Edit, "", {80, 9, 329, 20}, "", true, Role::DropFolder, 126},
    {"Button7", Button, "GroupBox4", {304, 44, 50, 25}, "新增", true, Role::RunCommand, 107},
    {"Edit8", Edit, "GroupBox4", {60, 20, 69, 20}, "", true, Role::AllRate, 128},
    {"Edit9", Edit, "GroupBox4", {216, 20, 193, 20}, "", true, Role::AllItem, 129},
    {"Button8", Button, "GroupBox4", {360, 44, 50, 25}, "删除", true, Role::RunCommand, 108},

    {"Button1s", FolderButton, "", {410, 8, 23, 22}, "", false, Role::ChooseFolder, 110},
    {"Label7", Label, "", {24, 12, 73, 13}, "爆率目录："},
    {"Label15", Label, "GroupBox1", {80, 0, 120, 12}, "(全部怪物、全部物品)"},
    {"Label1", Label, "GroupBox1", {8, 24, 41, 13}, "倍率："},
    {"Label11",
     Label,
     "GroupBox1",
     {144, 24, 273, 12},
     "说明：如原爆率为1/100  修改后为1/(100×倍率)"},
    {"Label2", Label, "GroupBox2", {8, 24, 41, 13}, "倍率："},
    {"Label3", Label, "GroupBox2", {144, 24, 81, 13}, "物品的名称："},
    {"Label12", Label, "GroupBox4", {8, 24, 41, 13}, "爆率："},
    {"Label13", Label, "GroupBox4", {46, 24, 17, 13}, "1/"},
    {"Label14", Label, "GroupBox4", {144, 24, 81, 13}, "物品的名称："},
    {"Label4", Label, "GroupBox3", {8, 24, 41, 13}, "爆率："},
    {"Label8", Label, "GroupBox3", {46, 24, 17, 13}, "1/"},
    {"Label5", Label, "GroupBox3", {144, 24, 81, 13}, "物品的名称："},
    {"Label6", Label, "GroupBox3", {8, 52, 129, 13}, "要添加到的怪物名字："},
    // What is wrong with the name typed into Edit7, between the list and its bar.
    {"Label17", Label, "GroupBox3", {8, 211, 289, 13}, "", false, Role::MonsterHint, 117},
    {"Label9", Link, "", {16, 527, 113, 14}, "", false, Role::MakerLink, 113},
    {"Label10", Label, "", {136, 530, 105, 12}, "", false, Role::MakerContact},
    {"Label16", Label, "", {240, 528, 180, 12}, "", false, Role::MakerAdvert},
    {"ProgressBar1", ProgressBar, "GroupBox1", {8, 52, 313, 9}, ""},
    {"ProgressBar2", ProgressBar, "GroupBox2", {8, 52, 313, 9}, ""},
    {"ProgressBar4", ProgressBar, "GroupBox4", {8, 52, 289, 9}, ""},
    {"ProgressBar3", ProgressBar, "GroupBox3", {8, 226, 289, 9}, ""},

    {"GroupBox1", GroupBox, "", {8, 36, 425, 74}, "全局爆率调整"},
    {"GroupBox2", GroupBox, "", {8, 114, 425, 75}, "单一物品爆率调整"},
    {"GroupBox4", GroupBox, "", {7, 194, 425, 76}, "向所有怪物新增或删除物品爆率"},
    {"GroupBox3", GroupBox, "", {8, 276, 425, 249}, "向列表中的怪物新增或删除物品爆率"},
};

// Button and bar names must match names in kControls exactly, since nothing here checks them. Two
// commands may share a bar, as the adding and removing pairs do, so a bar's name does not identify
// one command.
constexpr CommandButton kCommandButtons[] = {
    {"Button1", Command::ScaleAll, "ProgressBar1"},
    {"Button2", Command::ScaleItem, "ProgressBar2"},
    {"Button7", Command::AddToAll, "ProgressBar4"},
    {"Button8", Command::RemoveFromAll, "ProgressBar4"},
    {"Button3", Command::AddToListed, "ProgressBar3"},
    {"Button9", Command::RemoveFromListed, "ProgressBar3"},
};

}  // namespace

std::string Caption() { return std::string("爆率调整工具(内部使用)-V2.0  Velmora ") + kMakerUrl; }

std::span<const ControlSpec> Controls() { return kControls; }

const ControlSpec& FirstFocused() {
  for (const ControlSpec& control : Controls())
    if (control.tabStop) return control;
  // Reached when no row has tabStop set; the table is not empty, so there is still a control to
  // refer to.
  return Controls().front();
}

const ControlSpec& Control(std::string_view name) {
  const auto found = std::find_if(std::begin(kControls), std::end(kControls),
                                  [&](const ControlSpec& control) { return control.name == name; });
  // A misspelt name throws instead of giving a null result, and this includes a wrong parent name
  // met in BoundsInClientArea.
  if (found == std::end(kControls)) throw std::invalid_argument("no control " + std::string(name));
  return *found;
}

const ControlSpec& ControlFor(Role role) {
  const auto found = std::find_if(std::begin(kControls), std::end(kControls),
                                  [&](const ControlSpec& control) { return control.role == role; });
  // None and RunCommand are refused although the search finds a row for them: it would quietly
  // give the first of several, Label7 for None and Button1 for RunCommand.
  if (role == Role::None || role == Role::RunCommand || found == std::end(kControls))
    throw std::invalid_argument("no one control of that role");
  return *found;
}

const ControlSpec* ControlWithId(int id) {
  // Controls that need no identifier all hold 0, so a search for 0 would otherwise return Label7,
  // the first of them.
  if (id == 0) return nullptr;
  for (const ControlSpec& control : kControls)
    if (control.id == id) return &control;
  return nullptr;
}

// Controls are tried before menu items. Their identifiers must not overlap, or the control would
// hide the item; the controls use numbers from 101 to 129 and the items 201 to 205.
std::string_view NameOfId(int id) {
  if (const ControlSpec* control = ControlWithId(id)) return control->name;
  for (const MenuItemSpec& item : kCommandItems)
    if (id != 0 && item.id == id) return item.name;
  return {};
}

std::string TextOf(const ControlSpec& control) {
  // The three maker roles have empty text in the table, so they must be caught before the table's
  // text is returned.
  if (control.role == Role::MakerLink) return MakerLinkText();
  if (control.role == Role::MakerContact) return kMakerContact;
  if (control.role == Role::MakerAdvert) return kMakerAdvert;
  return std::string(control.text);
}

Bounds BoundsInClientArea(const ControlSpec& control) {
  Bounds bounds = control.bounds;
  // One step up is enough because the group boxes have no parent themselves; a nested box would
  // need its own parent's offset too. For example, Button1 at (328, 42) in GroupBox1 at (8, 36)
  // lands at (336, 78).
  if (control.parent.empty()) return bounds;
  const Bounds group = Control(control.parent).bounds;
  bounds.left += group.left;
  bounds.top += group.top;
  return bounds;
}

double FittingScale(double wanted, Size frame, Size workArea) {
  // The cast comes before the division, which would otherwise drop the fraction. A frame larger
  // than the work area gives a negative ratio, which the lower limit in the return absorbs.
  const double wide = static_cast<double>(workArea.width - frame.width) / kClientWidth;
  const double tall = static_cast<double>(workArea.height - frame.height) / kClientHeight;
  // With 1.5 wanted, 1350 pixels free across and 668 down, the ratios are about 3.07 and 1.22, so
  // 1.22 is used. With 500 down the ratio is 0.91 and the result is 1.0. A wanted factor below 1
  // is its own lower limit.
  const double fits = std::min({wanted, wide, tall});
  // Where even the design does not fit, it keeps its size (and its caption
  // on the screen).
  return std::max(fits, std::min(wanted, 1.0));
}

// Halves round away from zero, so 25 at 1.5 gives 38.
int Scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

Bounds Scaled(const Bounds& bounds, double scale) {
  const int left = Scaled(bounds.left, scale);
  const int top = Scaled(bounds.top, scale);
  // Width and height are differences of rounded edges, not rounded lengths. Label17 has top 211
  // and height 13: at 1.5 its edges go to 317 and 336, giving height 19, while rounding 19.5 alone
  // would give 20 and push the bottom edge to 337.
  return {left, top, Scaled(bounds.left + bounds.width, scale) - left,
          Scaled(bounds.top + bounds.height, scale) - top};
}

std::span<const CommandButton> CommandButtons() { return kCommandButtons; }

// Buttons that run no file command, such as Button4, give nullopt, so a caller can use this to
// tell the two sorts apart.
std::optional<droptable::Command> CommandOf(std::string_view button) {
  for (const CommandButton& each : kCommandButtons)
    if (each.button == button) return each.command;
  return std::nullopt;
}

std::string_view BarOf(droptable::Command command) {
  for (const CommandButton& each : kCommandButtons)
    if (each.command == command) return each.bar;
  // An empty name means the command has no row in the table; passing it on to Control would throw.
  return {};
}

}  // namespace droprate::window
