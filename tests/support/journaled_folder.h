#pragma once
// The small drop folder that the journal's tests run every command over, and
// what it holds afterwards with the journal left out.

#include <map>
#include <string>

#include "droptable/journal.h"
#include "support/temp_folder.h"

namespace testing_support {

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

inline Files DropFilesIn(const TempFolder& folder) {
  Files files;
  for (const std::string& name : folder.Names())
    if (name != droptable::kJournalFolderName) files[name] = folder.Read(name);
  return files;
}

}  // namespace testing_support
