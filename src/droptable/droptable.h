#pragma once
// The bulk edits of a drop directory. Each operation lists the drop files (or
// takes the listed monsters' files), and for each file:
//   scale:  load bytes -> rewrite every entry line -> save (temporary + rename)
//   remove: load bytes -> drop matching entry lines -> save
//   add:    append one entry line, without loading the file
// then reports progress, and at the end flushes the file system once and
// returns a summary. A file that cannot be loaded or saved stops scaling and
// removal with a FileError; adding skips such a file and names it in the summary.
// With dryRun nothing is written; onChange sees each file's lines before and after.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/drop_files.h"
#include "droptable/entry_rules.h"
#include "droptable/file_system.h"
#include "droptable/summary.h"
#include "droptable/text_rules.h"

namespace droptable {

struct FileChange {
  std::string path;
  std::vector<std::string> before;
  std::vector<std::string> after;
};

struct RunOptions {
  // Called after each file: how many are done of how many in all.
  std::function<void(std::size_t done, std::size_t total)> progress;
  bool dryRun = false;
  // Called for each file whose lines change.
  std::function<void(const FileChange&)> onChange;
  FileSystem* fileSystem = nullptr;  // the real one when null
};

// Multiplies the denominator of every entry by the factor; with an item
// filter, only the entries of that item.
OperationSummary ScaleDropRates(std::string_view dropDir, std::string_view factorText,
                                std::optional<std::string_view> itemFilter,
                                const RunOptions& options = {});

OperationSummary AddEntryToAll(std::string_view dropDir, std::string_view entry,
                               const RunOptions& options = {});

// Appends the entry to the drop file of each listed monster, in list order.
OperationSummary AddEntryToListed(std::string_view dropDir, const std::vector<std::string>& names,
                                  std::string_view entry, const RunOptions& options = {});

OperationSummary RemoveEntriesFromAll(std::string_view dropDir, std::string_view rateText,
                                      std::string_view itemText, const RunOptions& options = {});

OperationSummary RemoveEntriesFromListed(std::string_view dropDir,
                                         const std::vector<std::string>& names,
                                         std::string_view rateText, std::string_view itemText,
                                         const RunOptions& options = {});

// The drop file of a listed monster: dropDir + name + ".txt".
std::string ListedPath(std::string_view dropDir, std::string_view name);

// A listed monster name that would lead out of the drop directory.
bool IsUnsafeMonsterName(std::string_view name);

}  // namespace droptable
