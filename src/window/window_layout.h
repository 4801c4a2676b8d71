#pragma once
// The main window as designed, written once for both faces: the client area,
// the caption, the font, the menus, every control (name, kind, parent,
// bounds, text) and the folder button's picture. Each face walks kControls in
// order and makes each control with its toolkit: the controls that take the
// focus come first, in the designed tab order, the group boxes last (a face
// whose controls sit inside their group box makes the group boxes first).
// What the controls do lives in the window logic and the controller.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "droptable/command.h"

namespace droprate::window {

inline constexpr int kClientWidth = 440;
inline constexpr int kClientHeight = 548;
inline constexpr int kListItemHeight = 12;
inline constexpr int kFontPixels = 12;
inline constexpr std::string_view kFontFamily = "宋体";

// The caption: the tool's name and the maker's address.
std::string Caption();

enum class ControlKind { Label, Link, Edit, Button, FolderButton, GroupBox, ProgressBar, ListBox };

struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Bounds&) const = default;
};

// What a control is for. The faces and the controller find a control by
// its role, never by where it stands in the table; the designer's names are
// the toolkits' object names and the handlers' names.
enum class Role {
  None,  // a caption, a bar or a box that nothing reads
  // The fields a command reads (WindowFields).
  DropFolder,
  GlobalFactor,
  ItemFactor,
  ScaledItem,
  ListedRate,
  ListedItem,
  AllRate,
  AllItem,
  // The monster list and what goes with it.
  MonsterName,
  MonsterList,
  MonsterHint,
  AddMonster,
  DeleteMonster,
  ClearMonsters,
  // One of the six file commands (CommandButtons says which).
  RunCommand,
  ChooseFolder,
  // The maker's corner: the link to the web page, the contact, the advert.
  MakerLink,
  MakerContact,
  MakerAdvert,
};

struct ControlSpec {
  std::string_view name;  // the form designer's; the toolkits' object name too
  ControlKind kind;
  std::string_view parent;  // a group box's name; empty: the client area
  Bounds bounds;            // within the parent
  std::string_view text;    // a group box's title; the maker's texts come from TextOf
  bool tabStop = false;     // Tab reaches it, in the order of the table
  Role role = Role::None;
  // Its identifier in WM_COMMAND, and for tools that drive the Windows
  // window; none is IDOK (1) or IDCANCEL (2), which the dialog manager sends
  // for Enter and Escape. 0: none needed.
  int id = 0;
};

// Every control, in the order the faces make them.
std::span<const ControlSpec> Controls();
const ControlSpec& Control(std::string_view name);
// The one control of a role (not None or RunCommand, which several have).
const ControlSpec& ControlFor(Role role);
// The control that has the keyboard focus when the window opens: the first
// Tab reaches (Edit1), so that Enter at once presses no button.
const ControlSpec& FirstFocused();
// What a control shows when the window opens: its text in the table, or the
// maker's link, contact or advertisement.
std::string TextOf(const ControlSpec& control);
// Bounds within the client area: a control in a group box moved by the box's place.
Bounds BoundsInClientArea(const ControlSpec& control);

// The design is drawn at 96 dots per inch. At another density a face
// scales every bound and the font by the same factor: dpi / 96, unless the
// window would then be wider or taller than the screen's work area, where it
// is scaled by just enough less to fit (never below the design itself).
inline constexpr int kDesignDpi = 96;
struct Size {
  int width = 0;
  int height = 0;
};
// wanted: the density's own factor; frame: what the window adds around the
// client area (borders, caption, menu bar) at that density; workArea: the
// screen's, in the same pixels.
double FittingScale(double wanted, Size frame, Size workArea);
// A length, and bounds, scaled: the edges are scaled, so that controls that
// meet in the design still meet.
int Scaled(int length, double scale);
Bounds Scaled(const Bounds& bounds, double scale);

// The menus: 编辑 in the menu bar, and the monster list's popup.
struct MenuItemSpec {
  std::string_view name;
  std::string_view text;
  int id = 0;  // as a control's; 0 for a menu, which sends no command
};
inline constexpr MenuItemSpec kEditMenu{"N2", "编辑(&E)"};
inline constexpr MenuItemSpec kUndoItem{"N3", "撤销上次修改(&U)", 202};
inline constexpr MenuItemSpec kHistoryItem{"N4", "修改历史(&H)…", 203};
// A check item, after a separator: each command button first shows a preview.
inline constexpr MenuItemSpec kPreviewItem{"N5", "先预览再修改(&P)", 204};
// 查看, after 编辑: where an item drops.
inline constexpr MenuItemSpec kViewMenu{"N6", "查看(&V)"};
inline constexpr MenuItemSpec kFindItem{"N7", "查找物品(&F)…", 205};
inline constexpr std::string_view kListMenuName = "PopupMenu1";
inline constexpr MenuItemSpec kDeleteMonsterItem{"N1", "删除...", 201};
// The items that send a command, for a face that finds one by its identifier.
inline constexpr MenuItemSpec kCommandItems[] = {kUndoItem, kHistoryItem, kPreviewItem, kFindItem,
                                                 kDeleteMonsterItem};
// The control with an identifier (none for 0), and the name of the control
// or menu item with one (empty for none).
const ControlSpec* ControlWithId(int id);
std::string_view NameOfId(int id);

// The six file commands: the button that runs each and the bar it moves.
struct CommandButton {
  std::string_view button;
  droptable::Command command;
  std::string_view bar;
};
std::span<const CommandButton> CommandButtons();
std::optional<droptable::Command> CommandOf(std::string_view button);
std::string_view BarOf(droptable::Command command);

// The folder button's picture: a yellow open folder, 16 × 16.
struct Colour {
  int red, green, blue;
};
struct Point {
  int x, y;
};
struct FolderPicture {
  static constexpr int kSize = 16;
  Colour outline{128, 96, 0};
  Colour back{230, 190, 60};
  Colour front{255, 228, 110};
  Point folder[6] = {{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 13}, {1, 13}};
  Point flap[4] = {{3, 7}, {15, 7}, {13, 13}, {1, 13}};
};
inline constexpr FolderPicture kFolderPicture{};

// The link's colour, and a monster name's without a drop file.
inline constexpr Colour kLinkColour{0, 0, 255};
inline constexpr Colour kUnknownNameColour{176, 0, 0};

}  // namespace droprate::window
