#include "droptable/find.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "droptable/drop_files.h"
#include "droptable/entry_rules.h"
#include "droptable/folder_encodings.h"
#include "droptable/table_calls.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

// The chance an entry's prefix and denominator give: "1/500" is 0.002.
long double OddsOf(std::string_view prefix, std::string_view denominator) {
  const auto over = ParseNumber(denominator);
  if (!over || *over <= 0) return 0;
  // Most entries have "1"; a prefix that is no number counts as one.
  const auto under = ParseNumber(prefix);
  return (under && *under >= 0 ? *under : 1) / *over;
}

// The chance as written: the last word before the "/" and the denominator
// ("#CHILD 1/300 RANDOM" gives "1/300").
std::string ChanceOf(const EntryParts& entry) {
  std::string_view prefix = entry.prefix;
  std::size_t word = prefix.size();
  while (word > 0 && !IsBlank(prefix[word - 1])) --word;
  return std::string(prefix.substr(word)) + "/" + std::string(entry.denominator);
}

// What sorts first: what drops before what is commented out, then the more
// common chance (a grouped entry's group's, then its own), then the monster
// and the line, so that the order is the same on every system.
bool MoreCommon(const FoundEntry& a, const FoundEntry& b) {
  if (a.commented != b.commented) return b.commented;
  const bool groupedA = !a.group.empty(), groupedB = !b.group.empty();
  const long double firstA = groupedA ? a.groupOdds : a.odds;
  const long double firstB = groupedB ? b.groupOdds : b.odds;
  if (firstA != firstB) return firstA > firstB;
  const long double secondA = groupedA ? a.odds : 2, secondB = groupedB ? b.odds : 2;
  if (secondA != secondB) return secondA > secondB;
  if (a.monster != b.monster) return a.monster < b.monster;
  if (a.part != b.part) return a.part < b.part;
  return a.line < b.line;
}

// A line that calls a table, where it stands, and the chance of the group
// it stands in (empty outside one).
struct Call {
  std::string_view line;
  std::size_t number = 0;
  std::string group;
};

// The entries of lines (of the item, or all), numbered from first, the
// outer group's chance given for those outside every group of their own;
// onCall hears each call line.
template <class OnEntry, class OnCall>
void Scan(std::string_view lines, std::size_t first, FileEncoding encoding,
          const std::string& outerGroup, const std::optional<Item>& item, OnEntry&& onEntry,
          OnCall&& onCall) {
  // A name the encoding cannot hold is in none of the lines; calls still count.
  const bool held = !item || item->HeldBy(encoding);
  std::vector<std::string> groups;  // the chances of the groups open here
  std::string header;               // of the last group header seen
  std::size_t number = first - 1;
  ForEachLine(lines, [&](std::string_view line) {
    ++number;
    const std::string& group = groups.empty() ? outerGroup : groups.back();
    if (IsGroupHeader(line)) {
      const auto parts = SplitEntry(line);
      header = parts ? ChanceOf(*parts) : std::string();
      return;
    }
    if (OpensGroup(line)) {
      groups.push_back(header);
      return;
    }
    if (ClosesGroup(line)) {
      if (!groups.empty()) groups.pop_back();
      return;
    }
    if (IsCallLine(line)) {
      onCall(line, number, group);
      return;
    }
    if (!held) return;
    // A commented-out entry is read as it would be without its marks.
    const bool commented = IsComment(line);
    std::string_view entryText = line;
    if (commented) entryText = Trim(Trim(line).substr(1));
    const auto parts = SplitEntry(entryText);
    if (!parts || IsGroupHeader(entryText) || !ParseNumber(parts->denominator)) return;
    if (item && !HasItemName(entryText, *item, encoding)) return;
    FoundEntry found;
    found.line = number;
    found.encoding = encoding;
    found.text = std::string(line);
    found.chance = ChanceOf(*parts);
    found.commented = commented;
    const std::size_t slash = found.chance.find('/');
    found.odds = OddsOf(std::string_view(found.chance).substr(0, slash), parts->denominator);
    if (!group.empty()) {
      found.group = group;
      const auto groupSlash = found.group.find('/');
      found.groupOdds = OddsOf(std::string_view(found.group).substr(0, groupSlash),
                               std::string_view(found.group).substr(groupSlash + 1));
    }
    onEntry(std::move(found));
  });
}

}  // namespace

FindResult FindEntries(const DropDirectory& directory, const Targets& targets,
                       const std::optional<Item>& item, FileSystem& fs) {
  FindResult result;
  if (targets.ListingError()) {
    result.stoppedBy = targets.ListingError();
    return result;
  }
  if (!targets.listed()) result.txtInSubfolders = CountTxtInSubfolders(directory, fs);
  const DropFiles files(fs, directory);
  FolderEncodings encodings(files, fs, std::nullopt, FolderEncodings::Files::StayAsTheyAre);
  CalledTables tables(directory, fs);
  std::string bytes;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (const auto skip = targets.Skip(i)) {
      result.skipped.push_back({std::string(targets.ShownName(i)), *skip});
      continue;
    }
    const std::string fileName(targets.FileName(i));
    if (auto error = files.Load(directory.PathOf(fileName), bytes)) {
      if (error->cause == FileErrorCause::TooLarge) {
        result.skipped.push_back({std::string(targets.ShownName(i)), SkipReason::TooLarge});
        continue;
      }
      result.stoppedBy = std::move(error);
      return result;
    }
    // Nothing in it is read as lines: named, as the commands name it.
    if (IsNotText(bytes, true)) {
      result.skipped.push_back({std::string(targets.ShownName(i)), SkipReason::NotText});
      continue;
    }
    ++result.filesRead;
    const std::string path = directory.PathOf(fileName);
    // Read as the commands read it: a name beyond ASCII is looked for in
    // the encoding even a file of plain ASCII takes.
    FolderEncodings::OfFile of;
    if (auto error = encodings.Of(path, bytes, item && !item->IsAscii(), of)) {
      result.stoppedBy = std::move(error);
      return result;
    }
    const FileEncoding encoding = of.encoding;
    std::string monster = fileName;
    if (monster.size() >= 4) monster.resize(monster.size() - 4);
    std::vector<Call> calls;
    Scan(
        std::string_view(bytes).substr(BomLength(bytes)), 1, encoding, {}, item,
        [&](FoundEntry found) {
          found.fileName = fileName;
          found.monster = monster;
          result.entries.push_back(std::move(found));
        },
        [&](std::string_view line, std::size_t number, const std::string& group) {
          calls.push_back({line, number, group});
        });
    std::size_t part = 0;  // the calls followed so far
    for (const Call& call : calls) {
      const CalledSection* section = nullptr;
      if (auto error = tables.Follow(
              call.line, encoding,
              {std::string(targets.ShownName(i)), call.number, std::string(call.line), encoding},
              section)) {
        result.stoppedBy = std::move(error);
        return result;
      }
      if (!section) continue;
      ++part;
      const CalledTable& table = *section->table;
      Scan(
          section->Lines(), section->firstLine, table.encoding, call.group, item,
          [&](FoundEntry found) {
            found.fileName = fileName;
            found.monster = monster;
            found.tablePath = table.shown;
            found.tableName = table.name;
            found.part = part;
            result.entries.push_back(std::move(found));
          },
          [&](std::string_view line, std::size_t number, const std::string&) {
            tables.NoteCallInSection(*section, number, line);
          });
    }
  }
  result.unfollowedCalls = tables.problems();
  // A monster's whole table: the monsters' own lines first, then each
  // section a monster calls, monster by monster.
  std::stable_sort(result.entries.begin(), result.entries.end(),
                   [&](const FoundEntry& a, const FoundEntry& b) {
                     if (!item && (a.part > 0) != (b.part > 0)) return b.part > 0;
                     if (!item && a.part > 0 && (a.monster != b.monster || a.part != b.part))
                       return a.monster != b.monster ? a.monster < b.monster : a.part < b.part;
                     return MoreCommon(a, b);
                   });
  return result;
}

std::size_t MonstersOf(const std::vector<FoundEntry>& entries) {
  std::set<std::string> monsters;
  for (const FoundEntry& entry : entries) monsters.insert(entry.fileName);
  return monsters.size();
}

}  // namespace droprate::droptable
