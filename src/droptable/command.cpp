#include "droptable/command.h"

namespace droptable {

namespace {

bool UsesFactor(Command c) { return c == Command::ScaleAll || c == Command::ScaleItem; }
bool UsesItem(Command c) { return c != Command::ScaleAll; }
bool UsesRate(Command c) { return !UsesFactor(c); }
bool UsesMonsters(Command c) { return c == Command::AddToListed || c == Command::RemoveFromListed; }

// The first missing input, in the order the window checks its fields: the
// number field (untrimmed), the item field (trimmed), then the monster list.
std::optional<Refusal> FindMissingInput(Command command, const CommandFields& fields) {
  if (UsesFactor(command) && fields.factor.empty()) return Refusal::FactorMissing;
  if (UsesRate(command) && fields.rate.empty()) return Refusal::RateMissing;
  if (UsesItem(command) && Trim(fields.item).empty()) return Refusal::ItemMissing;
  if (UsesMonsters(command) && fields.monsters.empty()) return Refusal::MonstersMissing;
  return std::nullopt;
}

bool IsFactor(std::string_view text) {
  const auto value = ParseNumber(Trim(text));
  return value && *value >= 0;
}

bool IsRate(std::string_view text) {
  return IsDigits(text) && text.find_first_not_of('0') != std::string_view::npos;
}

// The name under which a listed monster's drop file exists: as typed, or
// else encoded like the files' content. A name found under neither stays as
// typed, for the operation to report.
std::string MonsterFileName(const std::string& typed, std::string_view dropDir,
                            const Encoder& encode, FileSystem& fs) {
  if (IsUnsafeMonsterName(typed) || FileExists(ListedPath(dropDir, typed), fs)) return typed;
  const auto encoded = encode(typed);
  if (encoded && *encoded != typed && FileExists(ListedPath(dropDir, *encoded), fs)) return *encoded;
  return typed;
}

}  // namespace

std::string_view RefusalNotice(Refusal refusal) {
  switch (refusal) {
    case Refusal::FactorMissing: return "倍率没有填写！";
    case Refusal::ItemMissing: return "物品的名称没有填写！";
    case Refusal::ItemHasLineBreak: return "物品的名称不能包含换行符！";
    case Refusal::RateMissing: return "爆率没有填写！";
    case Refusal::MonstersMissing: return "请添加怪物名字到列表！";
    case Refusal::NotEncodable: return "包含GBK无法表示的字符！";
    case Refusal::FactorInvalid: return "倍率必须是不小于0的数字！";
    case Refusal::RateInvalid: return "爆率必须是正整数！";
    case Refusal::DropDirMissing: return "爆率目录不存在！";
    case Refusal::NameMissing: return "名字没有填写！";
    case Refusal::NameHasSeparator: return "名字不能包含路径符号！";
  }
  return {};
}

std::string_view CompletionNotice(Command command) {
  return command == Command::RemoveFromAll || command == Command::RemoveFromListed ? "删除完成"
                                                                                   : "修改完成";
}

std::variant<PreparedCommand, Refusal> PrepareCommand(Command command, std::string_view dropDir,
                                                      const CommandFields& fields,
                                                      const Encoder& encode, FileSystem& fs) {
  if (const auto missing = FindMissingInput(command, fields)) return *missing;
  // An entry is one line: a break in the item would write a second one.
  if (UsesItem(command) && fields.item.find_first_of("\r\n") != std::string::npos)
    return Refusal::ItemHasLineBreak;

  PreparedCommand prepared;
  prepared.command = command;
  prepared.dropDir = dropDir;
  const auto convert = [&](const std::string& typed, std::string& bytes) {
    auto encoded = encode(typed);
    if (encoded) bytes = std::move(*encoded);
    return encoded.has_value();
  };
  if ((UsesFactor(command) && !convert(fields.factor, prepared.factor)) ||
      (UsesItem(command) && !convert(fields.item, prepared.item)) ||
      (UsesRate(command) && !convert(fields.rate, prepared.rate)))
    return Refusal::NotEncodable;

  if (UsesFactor(command) && !IsFactor(prepared.factor)) return Refusal::FactorInvalid;
  if (UsesRate(command) && !IsRate(prepared.rate)) return Refusal::RateInvalid;
  if (!IsDirectory(prepared.dropDir, fs)) return Refusal::DropDirMissing;

  if (UsesMonsters(command))
    for (const std::string& name : fields.monsters)
      prepared.monsters.push_back(MonsterFileName(name, prepared.dropDir, encode, fs));
  return prepared;
}

OperationSummary RunCommand(const PreparedCommand& p, const RunOptions& options) {
  switch (p.command) {
    case Command::ScaleAll: return ScaleDropRates(p.dropDir, p.factor, std::nullopt, options);
    case Command::ScaleItem: return ScaleDropRates(p.dropDir, p.factor, p.item, options);
    case Command::AddToAll: return AddEntryToAll(p.dropDir, MakeDropEntry(p.rate, p.item), options);
    case Command::RemoveFromAll: return RemoveEntriesFromAll(p.dropDir, p.rate, p.item, options);
    case Command::AddToListed:
      return AddEntryToListed(p.dropDir, p.monsters, MakeDropEntry(p.rate, p.item), options);
    case Command::RemoveFromListed:
      return RemoveEntriesFromListed(p.dropDir, p.monsters, p.rate, p.item, options);
  }
  return {};
}

std::variant<std::string, Refusal> ListedMonsterName(std::string_view typed) {
  std::string_view name = Trim(typed);
  if (name.empty()) return Refusal::NameMissing;
  // The part before ".txt" is not trimmed again: "Hen .txt" lists "Hen ".
  if (const std::size_t txt = name.find(".txt"); txt != std::string_view::npos) name = name.substr(0, txt);
  if (IsUnsafeMonsterName(name)) return Refusal::NameHasSeparator;
  return std::string(name);
}

}  // namespace droptable
