/*
 * Turns a call line into the section of the table file it names, below the QuestDiary folder
 * beside the real drop folder. Follow looks for that folder first, reads the call, locates the
 * table, loads it through ReadTable and then finds the labelled section. Tables, refused tables,
 * sections and missing sections are remembered by real path, so repeated calls to one table share
 * its bytes and its sections. A call that leads nowhere is noted in problems_ and the work goes
 * on; a FileError is returned for file system failures.
 */
#include "droptable/called_tables.h"

#include <utility>

#include "droptable/codepage.h"
#include "droptable/drop_files.h"
#include "droptable/table_calls.h"
#include "droptable/table_files.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

// Counted over one whole walk in RealFolderPath: the 40th link is still followed, the 41st ends
// it.
constexpr int kMaxLinkHops = 40;

// Where the first name of a path starts: after "/", "C:\" or "\\server\share\".
std::size_t RootLength(FileSystem& fs, std::string_view path) {
  if (path.size() >= 2 && fs.IsSeparator(path[0]) && fs.IsSeparator(path[1])) {
    // Passes two names and their separators: "\\server\share\drops\" gives 15, the index of
    // "drops". A path that ends sooner is root throughout.
    std::size_t names = 0, i = 2;
    for (; i < path.size() && names < 2; ++i)
      if (fs.IsSeparator(path[i])) ++names;
    return i;
  }
  // A drive, "C:\\"; a colon elsewhere is part of a name.
  if (path.size() >= 3 && path[1] == ':' && fs.IsSeparator(path[2])) return 3;
  return path.empty() || !fs.IsSeparator(path[0]) ? 0 : 1;
}

// The folder a path (ending in the separator) is in, ending in the separator.
std::string ParentOf(FileSystem& fs, std::string path) {
  while (!path.empty() && fs.IsSeparator(path.back())) path.pop_back();
  while (!path.empty() && !fs.IsSeparator(path.back())) path.pop_back();
  return path;
}

// The lines before offset in text, which starts a line.
std::size_t LinesBefore(std::string_view text) {
  std::size_t lines = 0;
  ForEachLine(text, [&](std::string_view) { ++lines; });
  return lines;
}

CallProblemKind ProblemOf(TableRefusal refusal) {
  switch (refusal) {
    case TableRefusal::Missing:
      return CallProblemKind::TableMissing;
    case TableRefusal::ThroughLink:
      return CallProblemKind::ThroughLink;
    case TableRefusal::NotAFile:
      return CallProblemKind::NotAFile;
  }
  return CallProblemKind::TableMissing;
}

}  // namespace

// Resolves links one name at a time, since Inspect here reports a link itself and not its target.
// The result ends in a separator, and real is set only on success.
std::optional<FileError> RealFolderPath(FileSystem& fs, const std::string& folder,
                                        std::string& real) {
  std::string path = fs.AbsolutePath(folder);
  if (!path.empty() && !fs.IsSeparator(path.back())) path.push_back(fs.Separator());
  int hops = 0;
  for (std::size_t at = RootLength(fs, path); at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && !fs.IsSeparator(path[end])) ++end;
    const std::string prefix = path.substr(0, end);
    EntryInfo info;
    if (auto error = fs.Inspect(prefix, info))
      return FileErrorOf(FileErrorKind::Open, prefix, *error);
    if (info.kind != EntryKind::Link) {
      // The path ends in a separator, so stepping past it after the last name brings at to
      // path.size() and ends the loop.
      at = end + 1;
      continue;
    }
    if (++hops > kMaxLinkHops)
      return FileErrorOf(FileErrorKind::Open, folder, fs.ErrorFor(Condition::TooManyLinks),
                         FileErrorCause::LinkLoop);
    // Where the link leads, with the rest after it, is walked from its root
    // again: the destination may hold links of its own.
    const std::string rest = end < path.size() ? path.substr(end + 1) : std::string();
    path = LinkDestination(fs, prefix, info.linkTarget);
    if (!path.empty() && !fs.IsSeparator(path.back())) path.push_back(fs.Separator());
    path = fs.AbsolutePath(path + rest);
    if (!path.empty() && !fs.IsSeparator(path.back())) path.push_back(fs.Separator());
    at = RootLength(fs, path);
  }
  real = std::move(path);
  return std::nullopt;
}

std::string CalledTables::ShownPath(const std::string& path) const {
  // Below QuestDiary, as the drop folder sees it: "../QuestDiary/...".
  return questDiary_->shown + path.substr(questDiary_->path.size());
}

void CalledTables::Note(const NotedLine& where, CallProblemKind kind, std::string table) {
  problems_.push_back({where, kind, std::move(table), {}});
}

// No QuestDiary is not an error: found stays empty and nothing is returned. Links in the drop
// folder's path are resolved first, because the sibling is looked for beside the real folder.
std::optional<FileError> FindQuestDiary(const DropDirectory& directory, FileSystem& fs,
                                        std::optional<QuestDiary>& found) {
  found.reset();
  std::string real;
  if (auto error = RealFolderPath(fs, directory.path(), real)) return error;
  const std::string parent = ParentOf(fs, real);
  // The folder's own name in any letter case, the exact one first.
  std::optional<std::string> name;
  const auto listed = fs.ListFolder(parent, [&](std::string_view entry, EntryKind) {
    // The length is compared as well because the prefix test alone would accept "QuestDiaryOld".
    // Without an exact match the smallest name in byte order wins, "QUESTDIARY" before
    // "questdiary", so the listing's order does not matter.
    if (entry.size() != kQuestDiaryName.size() || !StartsWithFolded(entry, "QUESTDIARY")) return;
    if (!name || entry == kQuestDiaryName || (*name != kQuestDiaryName && entry < *name))
      name = std::string(entry);
  });
  if (listed) return FileErrorOf(FileErrorKind::Open, parent, *listed);
  if (!name) return std::nullopt;
  EntryInfo info;
  if (auto error = fs.Inspect(parent + *name, info, /*followLinks=*/true))
    return FileErrorOf(FileErrorKind::Open, parent + *name, *error);
  if (info.kind != EntryKind::Directory) return std::nullopt;
  // A QuestDiary that is a link is where it leads: the tables lie there.
  QuestDiary questDiary;
  if (auto error = RealFolderPath(fs, parent + *name, questDiary.path)) return error;
  // Both path and shown end in a separator, which lets ShownPath swap one for the other as a plain
  // prefix.
  questDiary.shown = std::string("..") + fs.Separator() + *name + fs.Separator();
  found = std::move(questDiary);
  return std::nullopt;
}

std::optional<FileError> CalledTables::FindQuestDiary() {
  if (lookedForQuestDiary_) return std::nullopt;
  if (auto error = droptable::FindQuestDiary(directory_, fs_, questDiary_)) return error;
  // Set only after a search that succeeded: an absent folder is remembered, while a file error
  // leaves the next call to search again.
  lookedForQuestDiary_ = true;
  return std::nullopt;
}

// Without a file error, exactly one of table and problem is set on return. A refusal is remembered
// too, so later calls to that path get the same answer without another read.
std::optional<FileError> CalledTables::ReadTable(
    const std::string& path, std::vector<std::string> otherNames, const NotedLine& where,
    FileEncoding callerEncoding, std::optional<CallProblemKind>& problem, CalledTable*& table) {
  table = nullptr;
  problem.reset();
  if (const auto read = byPath_.find(path); read != byPath_.end()) {
    table = read->second;
    return std::nullopt;
  }
  if (const auto refused = refusedTables_.find(path); refused != refusedTables_.end()) {
    problem = refused->second;
    return std::nullopt;
  }
  EntryInfo info;
  if (auto error = fs_.Inspect(path, info)) return FileErrorOf(FileErrorKind::Open, path, *error);
  // Checked before reading, so an oversized file is never loaded.
  if (info.size > kLargestDropFile) {
    problem = refusedTables_[path] = CallProblemKind::TooLarge;
    return std::nullopt;
  }
  auto read = std::make_unique<CalledTable>();
  if (auto error = fs_.ReadFile(path, read->bytes)) return error;
  if (IsNotText(read->bytes, true)) {
    problem = refusedTables_[path] = CallProblemKind::NotText;
    return std::nullopt;
  }
  const auto encoding = DetectEncoding(read->bytes);
  // When the bytes do not settle the encoding, the first caller's is taken and stays with the
  // table for every later caller.
  read->encoding = encoding.value_or(callerEncoding);
  read->path = path;
  read->shown = ShownPath(path);
  read->name = path.substr(ParentOf(fs_, path).size());
  table = read.get();
  // The map keeps a bare pointer while tables_ owns the object; moving the unique_ptr leaves the
  // table at the same address.
  byPath_[path] = table;
  tables_.push_back(std::move(read));
  // Once, with the first call that reached it.
  if (!otherNames.empty()) {
    CallProblem namesakes{where, CallProblemKind::NamesakesInOtherCase, table->shown, {}};
    for (const std::string& other : otherNames) namesakes.others.push_back(ShownPath(other));
    problems_.push_back(std::move(namesakes));
  }
  return std::nullopt;
}

// A null section without an error means the call was refused and a problem noted for this line.
std::optional<FileError> CalledTables::Follow(std::string_view line, FileEncoding encoding,
                                              const NotedLine& where,
                                              const CalledSection*& section) {
  section = nullptr;
  if (auto error = FindQuestDiary()) return error;
  const auto read = ReadCall(line, encoding);
  if (const auto* refusal = std::get_if<CallRefusal>(&read)) {
    Note(where, *refusal == CallRefusal::LeavesFolder ? CallProblemKind::LeavesFolder
                                                      : CallProblemKind::Unreadable);
    return std::nullopt;
  }
  const TableCall& call = std::get<TableCall>(read);
  if (!questDiary_) {
    Note(where, CallProblemKind::TableMissing);
    return std::nullopt;
  }
  std::variant<LocatedTable, TableRefusal> located = TableRefusal::Missing;
  if (auto error = LocateTable(fs_, questDiary_->path, call, encoding, located)) return error;
  if (const auto* refusal = std::get_if<TableRefusal>(&located)) {
    Note(where, ProblemOf(*refusal));
    return std::nullopt;
  }
  LocatedTable& found = std::get<LocatedTable>(located);
  std::optional<CallProblemKind> problem;
  CalledTable* table = nullptr;
  if (auto error =
          ReadTable(found.path, std::move(found.otherNames), where, encoding, problem, table))
    return error;
  if (!table) {
    Note(where, *problem, ShownPath(found.path));
    return std::nullopt;
  }

  // The label as the table writes it: compared as text, whatever the two
  // files' encodings.
  std::string label(call.label);
  if (table->encoding != encoding && !IsAscii(label)) {
    const auto converted =
        EncodeText(DecodeText(label, EncodingName(encoding)), EncodingName(table->encoding));
    // A label the table's encoding cannot express cannot stand in that table, so the section
    // counts as missing.
    if (!converted) {
      Note(where, CallProblemKind::SectionMissing, table->shown);
      return std::nullopt;
    }
    label = *converted;
  }
  const auto key = std::make_pair(table->path, label);
  if (const auto missing = missingSections_.find(key); missing != missingSections_.end()) {
    // The lookup is not repeated, but each calling line still gets its own note.
    Note(where, missing->second, table->shown);
    return std::nullopt;
  }
  // This inserts a null entry for a new key, so a failed lookup has to erase it again. After that
  // erase the reference is dead and must not be used.
  CalledSection*& known = sections_[key];
  if (!known) {
    // FindSection counts from after the byte order mark, whereas begin and end count from the
    // start of the table's bytes: with a 3-byte mark, 120 becomes 123.
    const std::size_t bom = BomLength(table->bytes);
    const std::string_view text = std::string_view(table->bytes).substr(bom);
    const auto lookedUp = FindSection(text, label, table->encoding);
    if (const auto* absent = std::get_if<SectionProblem>(&lookedUp)) {
      sections_.erase(key);
      const CallProblemKind kind = *absent == SectionProblem::Missing
                                       ? CallProblemKind::SectionMissing
                                       : CallProblemKind::SectionUnclosed;
      missingSections_[key] = kind;
      Note(where, kind, table->shown);
      return std::nullopt;
    }
    // Labels in another letter case name the same lines: one section, so
    // that an edit changes them once.
    const Section& part = std::get<Section>(lookedUp);
    std::unique_ptr<CalledSection>& at = sectionsAt_[{table->path, bom + part.begin}];
    if (!at) {
      at = std::make_unique<CalledSection>();
      at->table = table;
      at->begin = bom + part.begin;
      at->end = bom + part.end;
      at->firstLine = LinesBefore(text.substr(0, part.begin)) + 1;
    }
    // sectionsAt_ owns the section; sections_ only points to it, possibly from several labels.
    known = at.get();
  }
  section = known;
  return std::nullopt;
}

void CalledTables::NoteCallInSection(const CalledSection& section, std::size_t number,
                                     std::string_view line) {
  // Once, however many monsters read the section.
  if (!callsInSections_.insert({section.table->path, number}).second) return;
  Note({section.table->shown, number, std::string(line), section.table->encoding},
       CallProblemKind::CallInSection, section.table->shown);
}

}  // namespace droprate::droptable
