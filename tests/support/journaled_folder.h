#pragma once
// The small drop folder that the journal's tests run every command over, and
// what it holds afterwards with the journal left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "droptable/journal.h"
#include "droptable/journal_format.h"
#include "support/temp_folder.h"

namespace droprate::testing_support {

using Files = std::map<std::string, std::string>;

// Line ends of both kinds, one file without a last line end, and each file
// with something every command changes.
inline const Files kOldFiles{
    {"a.txt", "1/100 Axe\r\n;note\r\n1/5 Bow\r\n"},
    {"b.txt", "1/100 Axe\n1/50 Axe"},
    {"c.txt", "1/3 Gem\r\n1/100 Axe\r\n"},
};

inline void WriteOldFiles(const TempFolder& folder) {
  for (const auto& [name, bytes] : kOldFiles) folder.Write(name, bytes);
}

// The folder's journal, opened without waiting; the test stops when it
// cannot be.
inline droptable::JournalSession OpenJournal(const droptable::DropDirectory& directory,
                                             droptable::FileSystem& fs) {
  auto opened = droptable::JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  if (auto* refusal = std::get_if<droptable::JournalRefusal>(&opened)) {
    ADD_FAILURE() << "the journal did not open" << (refusal->busy ? ": busy" : "");
    std::abort();
  }
  return std::move(std::get<droptable::JournalSession>(opened));
}

inline Files DropFilesIn(const TempFolder& folder) {
  Files files;
  for (const std::string& name : folder.Names())
    if (name != droptable::kJournalFolderName) files[name] = folder.Read(name);
  return files;
}

// The first of the journal's rules (journal.h) that the folder's journal
// breaks as it stands on disk, or empty: a commit record or an undo under
// way only in an entry with its manifest; at most one command or undo under
// way, in the newest entry that has a manifest.
inline std::string BrokenJournalRule(const TempFolder& folder) {
  namespace fs = std::filesystem;
  const std::string& path = folder.path();
  const fs::path journal =
      fs::path(std::u8string(path.begin(), path.end())) / droptable::kJournalFolderName;
  if (!fs::exists(journal)) return {};
  std::uint64_t newest = 0;
  std::vector<std::uint64_t> underWay;
  for (const auto& entry : fs::directory_iterator(journal)) {
    std::uint64_t number = 0;
    if (!entry.is_directory() ||
        !droptable::ParseEntryFolderName(entry.path().filename().string(), number))
      continue;
    const auto has = [&](std::string_view record) { return fs::exists(entry.path() / record); };
    const bool manifest = has(droptable::kManifestRecord);
    const bool committed = has(droptable::kCommittedRecord);
    const bool undoing = has(droptable::kUndoingRecord);
    const std::string name = entry.path().filename().string();
    if (!manifest && (committed || undoing)) return name + ": a record without its manifest";
    if (undoing && !committed) return name + ": an undo of a command that never committed";
    if (!manifest) continue;  // planned, or let go
    newest = std::max(newest, number);
    if (!committed || undoing) underWay.push_back(number);
  }
  if (underWay.size() > 1) return "more than one command or undo under way";
  if (!underWay.empty() && underWay.front() != newest)
    return "a command or undo under way that is not the newest";
  return {};
}

}  // namespace droprate::testing_support
