/*
 * Walks the names of a call's path down from the QuestDiary folder, listing each folder to find
 * the entry a name stands for and inspecting it before going deeper. A refusal is put in located
 * and no error returned; a file system error is returned with located left untouched.
 */
#include "droptable/table_files.h"

#include <algorithm>

#include "droptable/codepage.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

struct Candidate {
  std::string name;
  FileEncoding encoding;
};

std::vector<Candidate> CandidatesOf(std::string_view name, FileEncoding encoding) {
  std::vector<Candidate> candidates{{std::string(name), encoding}};
  // Plain ASCII is valid UTF-8 too, so it gets no second candidate.
  if (encoding == FileEncoding::Gbk && !IsValidUtf8(name)) {
    const std::string utf8 = DecodeText(name);
    // U+FFFD marks bytes that did not decode; such a name is tried only as it stands.
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos)
      candidates.push_back({utf8, FileEncoding::Utf8});
  }
  return candidates;
}

}  // namespace

std::optional<FileError> LocateTable(FileSystem& fs, const std::string& questDiary,
                                     const TableCall& call, FileEncoding encoding,
                                     std::variant<LocatedTable, TableRefusal>& located) {
  LocatedTable table;
  std::string folder = questDiary;
  for (std::size_t part = 0; part < call.path.size(); ++part) {
    const bool last = part + 1 == call.path.size();
    const std::vector<Candidate> candidates = CandidatesOf(call.path[part], encoding);
    std::vector<std::string> matches;
    std::optional<std::string> exact;
    const auto listed = fs.ListFolder(folder, [&](std::string_view entry, EntryKind) {
      for (const Candidate& candidate : candidates) {
        if (entry == candidate.name) exact = std::string(entry);
        // Folding follows the candidate's own encoding, so a GBK trail byte 0x61 is not taken for
        // "a".
        if (SameNameFolded(entry, candidate.name, candidate.encoding)) {
          matches.emplace_back(entry);
          break;
        }
      }
    });
    if (listed) return FileErrorOf(FileErrorKind::Open, folder, *listed);
    if (matches.empty()) {
      located = TableRefusal::Missing;
      return std::nullopt;
    }
    // Sorting makes the choice independent of listing order: for "BOSS.txt", "Boss.txt" wins over
    // "boss.txt".
    std::sort(matches.begin(), matches.end());
    const std::string chosen = exact.value_or(matches.front());
    if (last)
      for (const std::string& other : matches)
        if (other != chosen) table.otherNames.push_back(folder + other);
    const std::string path = folder + chosen;
    EntryInfo info;
    if (auto error = fs.Inspect(path, info)) return FileErrorOf(FileErrorKind::Open, path, *error);
    if (info.kind == EntryKind::Link) {
      located = TableRefusal::ThroughLink;
      return std::nullopt;
    }
    if (info.kind != (last ? EntryKind::File : EntryKind::Directory)) {
      // An entry can vanish between listing and inspection.
      located = info.kind == EntryKind::Missing ? TableRefusal::Missing : TableRefusal::NotAFile;
      return std::nullopt;
    }
    folder = last ? path : path + fs.Separator();
  }
  // ReadCall never returns an empty path, so this is no longer questDiary itself.
  table.path = folder;
  located = std::move(table);
  return std::nullopt;
}

}  // namespace droprate::droptable
