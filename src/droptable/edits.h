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
#include "droptable/encoding.h"
#include "droptable/file_system.h"
#include "droptable/inputs.h"
#include "droptable/progress.h"
#include "droptable/summary.h"
#include "droptable/targets.h"

namespace droprate::droptable {

// What an edit does to one line of a file.
enum class LineChange { Same, Replaced, Removed, Added };

// Hears the lines of each file a dry run goes through, in order.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  // The file's lines come in its encoding.
  virtual void BeginFile(const std::string& path, FileEncoding encoding) = 0;
  // before is empty for Added, after for Removed.
  virtual void Line(LineChange change, std::string_view before, std::string_view after) = 0;
  virtual void EndFile() = 0;
};

struct RunOptions {
  // After each target; a run through the journal also through the phases
  // before and after the edit (progress.h).
  ProgressReport progress;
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

// The one loop beneath every command: any edit over any targets. Scaling
// multiplies the denominator of every entry (with an item, of that item's
// entries); adding appends the entry to each target, in order; removing
// drops the item's entries of that rate. A real run goes through the
// folder's journal (journal.h), which calls this.
struct Edit {
  Edit(ScaleRates scale) : action(std::move(scale)) {}
  Edit(AddEntry add) : action(std::move(add)) {}
  Edit(RemoveEntries remove) : action(std::move(remove)) {}
  std::variant<ScaleRates, AddEntry, RemoveEntries> action;
  // Every drop file read and written in this encoding; without it, each file
  // in the one its bytes show (encoding.h).
  std::optional<FileEncoding> encoding;
};
OperationKind KindOf(const Edit& edit);

// Hears how far a check over the targets has come: done of total steps.
using CheckStep = std::function<void(std::size_t done, std::size_t total)>;

// Why the edit cannot run on these files, found before anything changes: a
// file clearly in the other encoding than the one the edit was given, or an
// item name that no target's encoding can hold.
std::optional<EncodingRefused> CheckEncodings(const DropDirectory& directory,
                                              const Targets& targets, const Edit& edit,
                                              FileSystem& fs, const CheckStep& step = {});
// The summary of an edit refused that way: nothing done.
OperationSummary RefusedBeforeChanging(const Edit& edit, EncodingRefused refused);

// The first target another program holds without sharing it (Windows), for
// every edit; and for an edit that rewrites files, the first target that it
// would change but could not save (a read-only file, a folder, a link leading
// outside), found before anything changes. A read-only file the edit leaves
// as it is does not stop it. Adding passes over files it cannot write.
std::optional<FileError> CheckBeforeChanging(const DropDirectory& directory, const Targets& targets,
                                             const Edit& edit, FileSystem& fs,
                                             const CheckStep& step = {});
// The summary of an edit stopped by that check: nothing done.
OperationSummary StoppedBeforeChanging(const Edit& edit, FileError error);
OperationSummary RunEdit(const DropDirectory& directory, const Targets& targets, const Edit& edit,
                         FileSystem& fs, const RunOptions& options);

}  // namespace droprate::droptable
