#pragma once
// One file command as the window and the command line run it:
//   fields as typed (UTF-8) -> missing-input checks -> line breaks in the
//   item -> conversion to the files' code page -> factor, rate and folder
//   checks -> PreparedCommand (typed inputs only) -> RunCommand.
// A refusal comes back before any file is touched; the front ends word it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/edits.h"
#include "droptable/find.h"

namespace droprate::droptable {

enum class Command { ScaleAll, ScaleItem, AddToAll, RemoveFromAll, AddToListed, RemoveFromListed };

enum class Refusal {
  FactorMissing,
  ItemMissing,
  ItemHasLineBreak,
  RateMissing,
  MonstersMissing,
  NotEncodable,
  FactorInvalid,
  RateInvalid,
  DropDirMissing,
  NameMissing,
  NameHasSeparator,
};

bool IsRemoval(Command command);
bool IsListed(Command command);

// The inputs of a command exactly as typed, in UTF-8. Only the ones the
// command uses are looked at. The monsters are names as the list holds them.
struct CommandFields {
  std::string factor;
  std::string item;
  std::string rate;
  std::vector<std::string> monsters;
};

struct PreparedCommand {
  Command command = Command::ScaleAll;
  DropDirectory directory;
  Edit edit;
  std::vector<MonsterName> monsters;  // the listed commands'
  CommandFields typed;                // the fields the command uses, as typed
};

// The encoding a command reads and writes the drop files in: each file's own
// (Auto), or one for all.
enum class EncodingChoice { Auto, Gbk, Utf8 };

// Checks the fields in the fixed order and turns them into typed inputs.
// dropDir is the folder the command works in, as a path. An item name is
// refused as not encodable only when no encoding the choice allows holds it;
// whether each file's does is for the edit to find.
std::variant<PreparedCommand, Refusal> PrepareCommand(Command command, std::string_view dropDir,
                                                      const CommandFields& fields,
                                                      EncodingChoice encoding, FileSystem& fs);

// The files a prepared command works on.
Targets TargetsOf(const PreparedCommand& prepared, FileSystem& fs);

// A dry run of a prepared command: what it would do, with nothing written (a
// real run goes through the folder's journal). Files in the wrong encoding
// refuse it, and a file it would change but could not save stops it, as
// they would the real run.
OperationSummary PreviewCommand(const PreparedCommand& prepared, FileSystem& fs,
                                const RunOptions& options);

// A search of the folder (find.h), as the window and the command line
// prepare it: the item's entries, in every drop file or in the listed
// monsters' files; or, with no item, the listed monsters' whole tables.
struct PreparedSearch {
  DropDirectory directory;
  std::optional<Item> item;
  std::vector<MonsterName> monsters;
};
// Refused in this order: no item and no monster, a line break in the item,
// an item no encoding holds, a folder that is not there.
std::variant<PreparedSearch, Refusal> PrepareSearch(std::string_view dropDir, std::string_view item,
                                                    const std::vector<std::string>& monsters,
                                                    FileSystem& fs);
FindResult RunSearch(const PreparedSearch& search, FileSystem& fs);

// The monster list entry for a typed name: trimmed, cut before its first
// ".txt", in any letter case where the file system's names ignore it
// (FileSystem::NamesIgnoreCase). A name that is blank, or that holds "/" or
// "\", is refused.
std::variant<std::string, Refusal> ListedMonsterName(std::string_view typed, bool namesIgnoreCase);

}  // namespace droprate::droptable
