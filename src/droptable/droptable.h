#pragma once
// The bulk edits of a drop directory. An edit runs over targets (every drop
// file, or the listed monsters' files) in one loop; for each target:
//   scale:  load bytes -> rewrite every entry line -> save (in one step)
//   remove: load bytes -> drop matching entry lines -> save
//   add:    append one entry line, without loading the file
// then reports progress. At the end the file system is flushed once, and the
// summary comes back. A file that cannot be loaded or saved stops scaling and
// removal (summary.stoppedBy); adding passes over such a file and names it.
//
// A dry run is the same loop over an overlay of the disk: nothing is written,
// each step sees what the earlier ones would have left, and a listener hears
// every line of each file as the edit leaves it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/drop_directory.h"
#include "droptable/file_system.h"
#include "droptable/inputs.h"
#include "droptable/summary.h"
#include "droptable/targets.h"

namespace droptable {

struct Progress {
  std::size_t done = 0;  // targets handled, passed over ones included
  std::size_t total = 0;
  std::size_t visited = 0;  // files worked on so far
};

// What an edit does to one line of a file.
enum class LineChange { Same, Replaced, Removed, Added };

// Hears the lines of each file a dry run goes through, in order.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void BeginFile(const std::string& path) = 0;
  // before is empty for Added, after for Removed.
  virtual void Line(LineChange change, std::string_view before, std::string_view after) = 0;
  virtual void EndFile() = 0;
};

struct RunOptions {
  std::function<void(const Progress&)> progress;  // after each target
  bool dryRun = false;
  ChangeListener* listener = nullptr;  // with dryRun
};

struct ScaleRates {
  Factor factor;
  std::optional<Item> onlyItem;
};
struct AddEntry {
  Rate rate;
  Item item;
};
struct RemoveEntries {
  Rate rate;
  Item item;
};

// Multiplies the denominator of every entry by the factor; with an item
// filter, only the entries of that item.
OperationSummary ScaleDropRates(const DropDirectory& directory, const ScaleRates& scale,
                                FileSystem& fs, const RunOptions& options);
OperationSummary AddEntryToAll(const DropDirectory& directory, const AddEntry& add, FileSystem& fs,
                               const RunOptions& options);
// Appends the entry to the drop file of each listed monster, in list order.
OperationSummary AddEntryToListed(const DropDirectory& directory,
                                  const std::vector<MonsterName>& monsters, const AddEntry& add,
                                  FileSystem& fs, const RunOptions& options);
OperationSummary RemoveEntriesFromAll(const DropDirectory& directory, const RemoveEntries& remove,
                                      FileSystem& fs, const RunOptions& options);
OperationSummary RemoveEntriesFromListed(const DropDirectory& directory,
                                         const std::vector<MonsterName>& monsters,
                                         const RemoveEntries& remove, FileSystem& fs,
                                         const RunOptions& options);

// The one loop beneath them: any edit over any targets.
using Edit = std::variant<ScaleRates, AddEntry, RemoveEntries>;
OperationKind KindOf(const Edit& edit);

// For an edit that rewrites files: the first target that it could not save
// (a read-only file, a folder, a link leading outside), found before anything
// changes. Adding passes over such files instead, so it has none.
std::optional<FileError> CheckBeforeChanging(const DropDirectory& directory,
                                             const Targets& targets, const Edit& edit,
                                             FileSystem& fs);
// The summary of an edit stopped by that check: nothing done.
OperationSummary StoppedBeforeChanging(const Edit& edit, FileError error);
OperationSummary RunEdit(const DropDirectory& directory, const Targets& targets, const Edit& edit,
                         FileSystem& fs, const RunOptions& options);

}  // namespace droptable
