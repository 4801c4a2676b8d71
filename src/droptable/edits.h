#pragma once
// The bulk edits of a drop directory. An edit runs over targets (every drop
// file, or the listed monsters' files) in one loop; for each target:
//   scale:  load bytes -> rewrite every entry line -> save (in one step)
//   remove: load bytes -> drop matching entry lines -> save
//   add:    look at the file's end and append one entry line, in one opening
// then reports progress. Scaling and removal over every drop file then edit
// the sections of shared tables the files call (#CALL, called_tables.h),
// each once, however many files call it; the rest of a table stays byte for
// byte. At the end the file system is flushed once, and the summary comes
// back. A file that cannot be loaded or saved stops scaling and
// removal (summary.stoppedBy); adding passes over such a file and names it.
//
// A dry run is the same loop over an overlay of the disk: nothing is written,
// each step sees what the earlier ones would have left, and a listener hears
// every line of each file as the edit leaves it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/called_tables.h"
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

struct ReachedTables;

struct RunOptions {
  // After each target; a run through the journal also through the phases
  // before and after the edit (progress.h).
  ProgressReport progress;
  bool dryRun = false;
  ChangeListener* listener = nullptr;  // with dryRun
  // The tables the edit reaches, as its plan found them (FollowCalls);
  // without, the edit follows the calls itself.
  const ReachedTables* tables = nullptr;
  // Which file each target leads to, as the plan found it before any was
  // written (none for a target our own checks refuse), taken by the edit;
  // without, the edit looks at each itself.
  std::vector<std::optional<FileIdentity>>* identities = nullptr;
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

// A section of a shared table the targets call, with who calls it and where.
struct CalledUse {
  const CalledSection* section = nullptr;
  std::set<std::string> callers;                    // the calling drop files' names
  std::optional<NotedLine> inGroup, outsideGroups;  // a call of each kind, the first
};

// The shared tables an edit reaches through the targets' #CALL lines.
struct ReachedTables {
  std::unique_ptr<CalledTables> tables;
  std::vector<CalledUse> uses;  // in the order first called
  // Tables the edit leaves alone though it would change them: they are a
  // drop file too, which the edit works on as one.
  std::set<std::string> left;
  // The calls that could not be followed, and the sections global scaling
  // cannot serve (called both inside and outside a group).
  std::vector<CallProblem> problems;
  // Whether the edit changes the section (global scaling leaves a section
  // called inside a group, whose header carries its chance).
  bool Edits(const Edit& edit, const CalledUse& use) const;
  // The sections of table the edit changes, in the order of the table.
  std::vector<const CalledUse*> EditedIn(const Edit& edit, const CalledTable& table) const;
};

// Whether the edit reaches the tables the targets call: scaling and
// removal over every drop file. Adding, and the listed monsters' commands,
// change their own files only.
bool ReachesTables(const Edit& edit, const Targets& targets);
// Reads every target's calls and follows them; a target that cannot be
// read is an error, as it would stop the edit. Only for an edit that reaches tables.
[[nodiscard]] std::optional<FileError> FollowCalls(const DropDirectory& directory,
                                                   const Targets& targets, const Edit& edit,
                                                   FileSystem& fs, ReachedTables& reached);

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
