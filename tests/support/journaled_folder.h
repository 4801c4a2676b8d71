#pragma once
// The small drop folder that the journal's tests run every command over, and
// what it holds afterwards with the journal left out.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "droptable/journal.h"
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

}  // namespace droprate::testing_support
