/*
 * Carries out one edit, scaling rates, removing entries or adding one, over a list of drop files.
 * The public functions at the end choose the targets and call RunEdit, which runs them against the
 * real file system or, for a dry run, an overlay on it. Scaling and removing rewrite each file
 * line by line and stop at the first file error, while adding appends and records a failed file as
 * skipped. One OperationSummary is passed down and collects the counts, the skipped targets and
 * the error that stopped the run. CheckBeforeChanging is a separate step that RunEdit does not
 * call.
 */
#include <set>
#include <tuple>

#include "droptable/drop_files.h"
#include "droptable/droptable.h"
#include "droptable/entry_rules.h"
#include "droptable/overlay_file_system.h"
#include "droptable/text_rules.h"

namespace droptable {

namespace {

// Rewrites one line into out (with its CR LF), or drops it; says what it did.
using LineRewriter = std::function<LineChange(std::string_view line, std::string& out)>;

// The function returned refers to summary and holds a view of the item's name, not a copy, so it
// must not outlive either. RunTargets uses it only within its own run.
LineRewriter ScalingRewriter(const ScaleRates& scale, OperationSummary& summary) {
  const long double factor = scale.factor.value();
  const std::optional<std::string_view> onlyItem =
      scale.onlyItem ? std::optional(scale.onlyItem->name()) : std::nullopt;
  return [factor, onlyItem, &summary](std::string_view line, std::string& out) {
    // out already holds the lines before this one; start marks where this line's text begins.
    const std::size_t start = out.size();
    LineChange change = LineChange::Same;
    // False means the line is not one to scale, and it is copied as it is. A scaled line can still
    // come out with the same text, so the two are compared before it counts as changed.
    if (!AppendScaledLine(line, factor, out, onlyItem))
      out.append(line);
    else if (std::string_view(out).substr(start) != line) {
      ++summary.entriesChanged;
      change = LineChange::Replaced;
    }
    // Added after the comparison, which would otherwise find every scaled line different.
    out.append("\r\n");
    return change;
  };
}

// A removed line leaves nothing in out, not even its CR LF. Both remove and summary are held by
// reference and must outlive the function returned.
LineRewriter RemovalRewriter(const RemoveEntries& remove, OperationSummary& summary) {
  return [&remove, &summary](std::string_view line, std::string& out) {
    if (IsEntryToRemove(line, remove.rate, remove.item)) {
      ++summary.entriesRemoved;
      return LineChange::Removed;
    }
    out.append(line).append("\r\n");
    return LineChange::Same;
  };
}

// Loads a file, rewrites it line by line and saves what came out. The
// summary counts the file only once it is done.
std::optional<FileError> RewriteFileCounted(const DropFiles& files, const std::string& path,
                                            const LineRewriter& rewrite, bool dryRun,
                                            ChangeListener* listener, OperationSummary& summary) {
  std::string bytes;
  if (auto error = files.Load(path, bytes)) return error;
  // A dry run reports its lines as they come, so it checks first that the real
  // run would not stop at this file.
  if (dryRun) {
    if (auto error = files.CheckSavable(path)) return error;
  }
  std::string out;
  // Room for rates that grow longer: 1000 bytes reserve 1314. Too small a guess only costs a
  // reallocation.
  out.reserve(bytes.size() + bytes.size() / 4 + 64);
  if (listener) listener->BeginFile(path);
  bool linesChanged = false;
  ForEachLine(bytes, [&](std::string_view line) {
    const std::size_t start = out.size();
    const LineChange change = rewrite(line, out);
    linesChanged |= change != LineChange::Same;
    if (listener) {
      // What this line added to out, shown to the listener without its CR LF: "a\r\n" has 3 bytes
      // and gives 1. A removed line added nothing and gives an empty text.
      const std::string_view after = std::string_view(out).substr(start);
      listener->Line(change, line, after.substr(0, after.size() >= 2 ? after.size() - 2 : 0));
    }
  });
  if (listener) listener->EndFile();
  ++summary.filesVisited;

  // A file that comes out byte for byte the same is already in the normal
  // form: it is checked as saving would check it, but not written again.
  const bool changed = out != bytes;
  // The whole files are compared, not only the lines, because a line ending in LF alone comes out
  // with CR LF. Such a file is written though no line changed, and a dry run lists it in
  // lineBreaksOnly.
  if (changed) {
    if (auto error = files.Save(path, out)) return error;
    ++summary.filesWritten;
    if (dryRun && !linesChanged) summary.lineBreaksOnly.push_back(path);
  } else if (auto error = files.CheckSavable(path)) {
    return error;
  }
  return std::nullopt;
}

// Puts the four counts back as they were when the file fails, so the summary never counts a file
// or its entries halfway. lineBreaksOnly needs no such care, as it grows only after the save
// succeeded.
std::optional<FileError> RewriteFile(const DropFiles& files, const std::string& path,
                                     const LineRewriter& rewrite, bool dryRun,
                                     ChangeListener* listener, OperationSummary& summary) {
  const auto counts = [](OperationSummary& s) {
    return std::tie(s.filesVisited, s.filesWritten, s.entriesChanged, s.entriesRemoved);
  };
  // The type is spelled out to copy the values. With auto this would be a tuple of references that
  // follow the summary, and restoring from it would change nothing.
  const std::tuple<std::size_t, std::size_t, std::size_t, std::size_t> before = counts(summary);
  auto error = RewriteFileCounted(files, path, rewrite, dryRun, listener, summary);
  if (error) counts(summary) = before;
  return error;
}

// Appends the entry, or records why it could not be.
void AppendEntry(const DropFiles& files, const std::string& path, std::string_view shownName,
                 const std::string& entry, bool dryRun, ChangeListener* listener,
                 OperationSummary& summary) {
  ++summary.filesVisited;
  // A dry run reads the file first, for the lines the entry comes after.
  std::string before;
  std::optional<FileError> error;
  // A file that cannot be read is not appended to; it ends up skipped with the reading error.
  if (dryRun && listener) error = files.Load(path, before);
  if (!error) error = files.Append(path, entry);
  if (error) {
    summary.skipped.push_back({std::string(shownName), SkipReason::AppendFailed, std::move(error)});
    return;
  }
  ++summary.filesWritten;
  ++summary.entriesAdded;
  // The listener hears of the file only after the append succeeded, so a skipped file is never
  // begun.
  if (!dryRun || !listener) return;
  listener->BeginFile(path);
  ForEachLine(before, [&](std::string_view line) { listener->Line(LineChange::Same, line, line); });
  listener->Line(LineChange::Added, {}, entry);
  listener->EndFile();
}

// The files a dry run will read again after changing them: only those need
// their new content kept.
std::set<std::string> FilesVisitedTwice(const DropDirectory& directory, const Targets& targets,
                                        const DropFiles& files) {
  // Real paths are compared, so two names leading to one file count as the same. For targets A, B,
  // A the second A fails to go into seen and lands in twice. A target without a real path is left
  // out.
  std::set<std::string> seen, twice;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    if (auto real = files.RealPathOf(directory.PathOf(targets.FileName(i))))
      if (!seen.insert(*real).second) twice.insert(std::move(*real));
  }
  return twice;
}

void RunTargets(const DropFiles& files, const Targets& targets, const Edit& edit,
                const RunOptions& options, OperationSummary& summary) {
  const DropDirectory& directory = files.directory();
  // A real run reports no lines, even when a listener is given.
  ChangeListener* listener = options.dryRun ? options.listener : nullptr;
  LineRewriter rewrite;
  std::string entry;
  if (const auto* scale = std::get_if<ScaleRates>(&edit))
    rewrite = ScalingRewriter(*scale, summary);
  if (const auto* remove = std::get_if<RemoveEntries>(&edit))
    rewrite = RemovalRewriter(*remove, summary);
  if (const auto* add = std::get_if<AddEntry>(&edit))
    entry = MakeDropEntry(add->rate.typed(), add->item.typed());

  Progress progress{0, targets.size(), 0};
  std::string path;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (const auto skip = targets.Skip(i)) {
      summary.skipped.push_back({std::string(targets.ShownName(i)), *skip, std::nullopt});
    } else {
      path = directory.PathOf(targets.FileName(i));
      // rewrite is empty only when the edit adds an entry.
      if (rewrite) {
        // Files already saved stay changed, and the targets after this one are not touched.
        if (auto error = RewriteFile(files, path, rewrite, options.dryRun, listener, summary)) {
          summary.stoppedBy = std::move(error);
          return;
        }
      } else {
        AppendEntry(files, path, targets.ShownName(i), entry, options.dryRun, listener, summary);
      }
      ++progress.visited;
    }
    // done counts skipped targets too, visited does not: of 3 targets with 1 skipped, the last
    // report has done 3 and visited 2. A file that stops the run is not reported.
    progress.done = i + 1;
    if (options.progress) options.progress(progress);
  }
}

}  // namespace

// Remove is what is left after the other two, so a new kind of edit needs its own test here or it
// would pass for a removal.
OperationKind KindOf(const Edit& edit) {
  if (std::holds_alternative<ScaleRates>(edit)) return OperationKind::Scale;
  if (std::holds_alternative<AddEntry>(edit)) return OperationKind::Add;
  return OperationKind::Remove;
}

// Looks for the first file that could not be saved, without writing any. Adding is not checked,
// because a failed append skips its file and does not stop the run.
std::optional<FileError> CheckBeforeChanging(const DropDirectory& directory,
                                             const Targets& targets, const Edit& edit,
                                             FileSystem& fs) {
  if (std::holds_alternative<AddEntry>(edit)) return std::nullopt;
  const DropFiles files(fs, directory);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    if (auto error = files.CheckSavable(directory.PathOf(targets.FileName(i)))) return error;
  }
  return std::nullopt;
}

// rolledBack is true because nothing was written: the files are as they were before the command.
OperationSummary StoppedBeforeChanging(const Edit& edit, FileError error) {
  OperationSummary summary;
  summary.kind = KindOf(edit);
  summary.stoppedBy = std::move(error);
  summary.rolledBack = true;
  return summary;
}

OperationSummary RunEdit(const DropDirectory& directory, const Targets& targets, const Edit& edit,
                         FileSystem& fs, const RunOptions& options) {
  OperationSummary summary;
  summary.kind = KindOf(edit);
  if (options.dryRun) {
    // The files visited twice are found on the real file system, before the overlay that needs
    // them exists.
    OverlayFileSystem overlay(fs, FilesVisitedTwice(directory, targets, DropFiles(fs, directory)));
    RunTargets(DropFiles(overlay, directory), targets, edit, options, summary);
    return summary;
  }
  const DropFiles files(fs, directory);
  RunTargets(files, targets, edit, options, summary);
  // Flushed also when a file error stopped the edit, so that what was written
  // is on disk; the first error is the one to report.
  if (auto error = files.Flush(); error && !summary.stoppedBy) summary.stoppedBy = std::move(error);
  return summary;
}

OperationSummary ScaleDropRates(const DropDirectory& directory, const ScaleRates& scale,
                                FileSystem& fs, const RunOptions& options) {
  return RunEdit(directory, Targets::EveryDropFile(directory, fs), scale, fs, options);
}

OperationSummary AddEntryToAll(const DropDirectory& directory, const AddEntry& add, FileSystem& fs,
                               const RunOptions& options) {
  return RunEdit(directory, Targets::EveryDropFile(directory, fs), add, fs, options);
}

// A listed monster whose target has a skip reason does not stop the run; RunTargets adds it to
// summary.skipped.
OperationSummary AddEntryToListed(const DropDirectory& directory,
                                  const std::vector<MonsterName>& monsters, const AddEntry& add,
                                  FileSystem& fs, const RunOptions& options) {
  return RunEdit(directory, Targets::ListedMonsters(directory, monsters, fs), add, fs, options);
}

OperationSummary RemoveEntriesFromAll(const DropDirectory& directory, const RemoveEntries& remove,
                                      FileSystem& fs, const RunOptions& options) {
  return RunEdit(directory, Targets::EveryDropFile(directory, fs), remove, fs, options);
}

OperationSummary RemoveEntriesFromListed(const DropDirectory& directory,
                                         const std::vector<MonsterName>& monsters,
                                         const RemoveEntries& remove, FileSystem& fs,
                                         const RunOptions& options) {
  return RunEdit(directory, Targets::ListedMonsters(directory, monsters, fs), remove, fs, options);
}

}  // namespace droptable
