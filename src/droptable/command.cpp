/*
 * Turns the typed text of a command or a search into checked inputs, or into the first refusal
 * that applies. The Prepare functions check, convert and parse in a fixed order and open the drop
 * folder last, so a typing mistake is reported ahead of a missing folder. Preview and Run take the
 * prepared value unchanged, list the files it works on and hand both to the edit or search code.
 * Nothing is kept between calls.
 */
#include "droptable/command.h"

#include <new>

#include "droptable/codepage.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

bool UsesFactor(Command c) { return c == Command::ScaleAll || c == Command::ScaleItem; }
bool UsesItem(Command c) { return c != Command::ScaleAll; }
bool UsesRate(Command c) { return !UsesFactor(c); }

// The first missing input, in the order the window checks its fields: the
// number field (untrimmed), the item field (trimmed), then the monster list.
std::optional<Refusal> FindMissingInput(Command command, const CommandFields& fields) {
  // A factor or rate of spaces alone passes here and is left to the parsing in PrepareCommand,
  // while such an item counts as missing.
  if (UsesFactor(command) && fields.factor.empty()) return Refusal::FactorMissing;
  if (UsesRate(command) && fields.rate.empty()) return Refusal::RateMissing;
  if (UsesItem(command) && Trim(fields.item).empty()) return Refusal::ItemMissing;
  if (IsListed(command) && fields.monsters.empty()) return Refusal::MonstersMissing;
  return std::nullopt;
}

// A listed monster's drop file may be named as typed or in GBK bytes.
MonsterName SpellingsOf(const std::string& typed) {
  MonsterName monster{typed, {typed}};
  // A name that GBK leaves unchanged, such as the ASCII "Hen", keeps one spelling; one whose GBK
  // bytes differ gets them as a second. A name GBK cannot hold is not refused: it is looked for as
  // typed.
  if (const auto encoded = EncodeText(typed, EncodingName(FileEncoding::Gbk));
      encoded && *encoded != typed)
    monster.spellings.push_back(*encoded);
  return monster;
}

std::optional<FileEncoding> Forced(EncodingChoice choice) {
  if (choice == EncodingChoice::Gbk) return FileEncoding::Gbk;
  if (choice == EncodingChoice::Utf8) return FileEncoding::Utf8;
  return std::nullopt;
}

// Dereferences its inputs without testing them, so the caller must have filled those the command
// uses: a factor for scaling, an item for ScaleItem, a rate and an item for adding and removing.
Edit EditFor(Command command, std::optional<Factor> factor, std::optional<Rate> rate,
             std::optional<Item> item) {
  switch (command) {
    case Command::ScaleAll:
      return ScaleRates{*factor, std::nullopt};
    case Command::ScaleItem:
      return ScaleRates{*factor, std::move(item)};
    case Command::AddToAll:
    case Command::AddToListed:
      return AddEntry{std::move(*rate), std::move(*item)};
    case Command::RemoveFromAll:
    case Command::RemoveFromListed:
      break;
  }
  return RemoveEntries{std::move(*rate), std::move(*item)};
}

}  // namespace

bool IsRemoval(Command c) { return c == Command::RemoveFromAll || c == Command::RemoveFromListed; }
bool IsListed(Command c) { return c == Command::AddToListed || c == Command::RemoveFromListed; }

std::variant<PreparedCommand, Refusal> PrepareCommand(Command command, std::string_view dropDir,
                                                      const CommandFields& fields,
                                                      EncodingChoice encoding, FileSystem& fs) {
  if (const auto missing = FindMissingInput(command, fields)) return *missing;
  // An entry is one line: a break in the item would write a second one.
  if (UsesItem(command) && fields.item.find_first_of("\r\n") != std::string::npos)
    return Refusal::ItemHasLineBreak;

  // Numbers are read in the forced encoding, GBK otherwise: only ASCII
  // digits make one, whichever it is.
  const std::optional<FileEncoding> forced = Forced(encoding);
  const auto encode = [&](std::string_view text) {
    return EncodeText(text, EncodingName(forced.value_or(FileEncoding::Gbk)));
  };
  std::optional<std::string> factorBytes, rateBytes;
  std::optional<Item> item;
  // Each condition assigns and tests at once; an input the command does not use is skipped and
  // stays empty. All conversions come before the number parsing, so a factor that cannot be
  // encoded is refused as NotEncodable, not as FactorInvalid.
  if (UsesFactor(command) && !(factorBytes = encode(fields.factor))) return Refusal::NotEncodable;
  if (UsesItem(command) && !(item = Item::FromTyped(fields.item, forced)))
    return Refusal::NotEncodable;
  if (UsesRate(command) && !(rateBytes = encode(fields.rate))) return Refusal::NotEncodable;

  std::optional<Factor> factor;
  std::optional<Rate> rate;
  if (UsesFactor(command) && !(factor = Factor::FromText(*factorBytes)))
    return Refusal::FactorInvalid;
  if (UsesRate(command) && !(rate = Rate::FromText(*rateBytes))) return Refusal::RateInvalid;
  auto directory = DropDirectory::Open(dropDir, fs);
  if (!directory) return Refusal::DropDirMissing;

  // Rate and item are moved from here, so the typed text below has to come from fields.
  PreparedCommand prepared{command,
                           std::move(*directory),
                           EditFor(command, factor, std::move(rate), std::move(item)),
                           {},
                           {}};
  // The edit must carry the forced encoding itself, since PreparedCommand keeps no EncodingChoice.
  prepared.edit.encoding = forced;
  if (UsesFactor(command)) prepared.typed.factor = fields.factor;
  if (UsesItem(command)) prepared.typed.item = fields.item;
  if (UsesRate(command)) prepared.typed.rate = fields.rate;
  if (IsListed(command)) prepared.typed.monsters = fields.monsters;
  if (IsListed(command))
    for (const std::string& name : fields.monsters) prepared.monsters.push_back(SpellingsOf(name));
  return prepared;
}

Targets TargetsOf(const PreparedCommand& p, FileSystem& fs) {
  return IsListed(p.command) ? Targets::ListedMonsters(p.directory, p.monsters, fs)
                             : Targets::EveryDropFile(p.directory, fs);
}

// Running out of memory is an error like any other: nothing was written.
OperationSummary PreviewCommand(const PreparedCommand& p, FileSystem& fs,
                                const RunOptions& options) try {
  // Set on a copy, whatever the caller passed, so that a preview cannot run as a real one.
  RunOptions dry = options;
  dry.dryRun = true;
  // Listed once, so the checks and the run see the same files. The order decides which problem is
  // reported: an unreadable folder first, then wrong encodings, then a file that could not be
  // saved.
  const Targets targets = TargetsOf(p, fs);
  if (auto error = targets.ListingError()) return StoppedBeforeChanging(p.edit, *error);
  if (auto refused = CheckEncodings(p.directory, targets, p.edit, fs))
    return RefusedBeforeChanging(p.edit, std::move(*refused));
  if (auto error = CheckBeforeChanging(p.directory, targets, p.edit, fs))
    return StoppedBeforeChanging(p.edit, std::move(*error));
  return RunEdit(p.directory, targets, p.edit, fs, dry);
} catch (const std::bad_alloc&) {
  // This handler belongs to the whole function: targets and dry are already destroyed, and only
  // the parameters can still be used for the report.
  return StoppedBeforeChanging(
      p.edit, {FileErrorKind::Write, p.directory.path(), 0, {}, FileErrorCause::OutOfMemory});
}

std::variant<PreparedSearch, Refusal> PrepareSearch(std::string_view dropDir, std::string_view item,
                                                    const std::vector<std::string>& monsters,
                                                    FileSystem& fs) {
  // An item of spaces alone counts as none: with monsters listed their whole tables are searched,
  // without them the search is refused.
  const bool byItem = !Trim(item).empty();
  if (!byItem && monsters.empty()) return Refusal::ItemMissing;
  if (item.find_first_of("\r\n") != std::string_view::npos) return Refusal::ItemHasLineBreak;
  std::optional<Item> typed;
  if (byItem && !(typed = Item::FromTyped(item))) return Refusal::NotEncodable;
  auto directory = DropDirectory::Open(dropDir, fs);
  if (!directory) return Refusal::DropDirMissing;
  PreparedSearch search{std::move(*directory), std::move(typed), {}};
  for (const std::string& name : monsters) search.monsters.push_back(SpellingsOf(name));
  return search;
}

FindResult RunSearch(const PreparedSearch& search, FileSystem& fs) try {
  // An empty list widens the search to every drop file; PrepareSearch lets that through only with
  // an item.
  const Targets targets = search.monsters.empty()
                              ? Targets::EveryDropFile(search.directory, fs)
                              : Targets::ListedMonsters(search.directory, search.monsters, fs);
  return FindEntries(search.directory, targets, search.item, fs);
} catch (const std::bad_alloc&) {
  FindResult result;
  result.stoppedBy =
      FileError{FileErrorKind::Open, search.directory.path(), 0, {}, FileErrorCause::OutOfMemory};
  return result;
}

std::variant<std::string, Refusal> ListedMonsterName(std::string_view typed, bool namesIgnoreCase) {
  std::string_view name = Trim(typed);
  if (name.empty()) return Refusal::NameMissing;
  // The part before ".txt" is not trimmed again: "Hen .txt" lists "Hen ".
  for (std::size_t at = 0; at < name.size(); ++at) {
    // The first match ends the loop: "Hen.txt.txt" is cut at 3 and gives "Hen".
    if (namesIgnoreCase ? StartsWithFolded(name.substr(at), ".TXT")
                        : name.substr(at).starts_with(".txt")) {
      name = name.substr(0, at);
      break;
    }
  }
  // Needed again after the cut: a typed ".txt" matches at 0 and leaves nothing.
  if (name.empty()) return Refusal::NameMissing;
  if (name.find_first_of("/\\") != std::string_view::npos) return Refusal::NameHasSeparator;
  return std::string(name);
}

}  // namespace droprate::droptable
