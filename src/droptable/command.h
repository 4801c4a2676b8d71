#pragma once
// One file command as the window and the command line run it:
//   fields as typed (UTF-8) -> missing-input checks -> line breaks in the
//   item -> conversion to the
//   files' code page -> number and folder checks -> PreparedCommand -> RunCommand.
// A refusal comes back before any file is touched, with the notice to show.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/droptable.h"

namespace droptable {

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

// The notice shown for a refusal, in UTF-8.
std::string_view RefusalNotice(Refusal refusal);
// "修改完成" or "删除完成", in UTF-8.
std::string_view CompletionNotice(Command command);

// The inputs of a command exactly as typed, in UTF-8. Only the ones the
// command uses are looked at.
struct CommandFields {
  std::string factor;
  std::string item;
  std::string rate;
  std::vector<std::string> monsters;
};

// Turns typed text into the drop files' bytes; empty when it cannot.
using Encoder = std::function<std::optional<std::string>(std::string_view)>;

struct PreparedCommand {
  Command command = Command::ScaleAll;
  std::string dropDir;
  std::string factor;                // file bytes
  std::string item;                  // file bytes
  std::string rate;                  // file bytes
  std::vector<std::string> monsters; // names as they stand in the folder
};

// Checks the fields in the fixed order and converts them. dropDir is the
// already resolved drop directory. A listed monster is looked up under its
// typed name and, when no such drop file exists, under its encoded name.
std::variant<PreparedCommand, Refusal> PrepareCommand(Command command, std::string_view dropDir,
                                                      const CommandFields& fields,
                                                      const Encoder& encode,
                                                      FileSystem& fs = SystemFileSystem());

OperationSummary RunCommand(const PreparedCommand& prepared, const RunOptions& options = {});

// The monster list entry for a typed name: trimmed, cut before its first
// ".txt". A name that is blank, or that holds a path separator, is refused.
std::variant<std::string, Refusal> ListedMonsterName(std::string_view typed);

}  // namespace droptable
