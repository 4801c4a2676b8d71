#include "droptable/droptable.h"

namespace droptable {

namespace {

FileSystem& FileSystemOf(const RunOptions& options) {
  return options.fileSystem ? *options.fileSystem : SystemFileSystem();
}

void ReportProgress(const RunOptions& options, std::size_t done, std::size_t total) {
  if (options.progress) options.progress(done, total);
}

// Runs an operation and then flushes the drop directory's file system once,
// also when a file error stops it, so that what was written is on disk.
template <class Body>
OperationSummary RunThenSync(std::string_view dropDir, const RunOptions& options, Body&& body) {
  if (options.dryRun) return body();
  FileSystem& fs = FileSystemOf(options);
  OperationSummary summary;
  try {
    summary = body();
  } catch (const FileError&) {
    try {
      SyncDropDir(dropDir, fs);
    } catch (const FileError&) {
      // The first error is the one to report.
    }
    throw;
  }
  SyncDropDir(dropDir, fs);
  return summary;
}

// Loads a file, passes each line to rewriteLine, which appends the line's new
// form (with its CR LF) to the output or nothing to drop it, and saves the output.
template <class RewriteLine>
void RewriteFile(const std::string& path, const RunOptions& options, OperationSummary& summary,
                 RewriteLine&& rewriteLine) {
  FileSystem& fs = FileSystemOf(options);
  const std::string bytes = LoadBytes(path, fs);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4 + 64);
  ForEachLine(bytes, [&](std::string_view line) { rewriteLine(line, out); });
  ++summary.filesVisited;

  if (options.onChange) {
    FileChange change{path, SplitLines(bytes), SplitLines(out)};
    if (change.before != change.after) options.onChange(change);
  }
  // A file that comes out byte for byte the same is already in the normal
  // form: it is checked as saving would check it, but not written again.
  const bool changed = out != bytes;
  if (changed && !options.dryRun)
    SaveBytes(path, out, fs);
  else
    CheckSavable(path, fs);
  if (changed) ++summary.filesWritten;
}

// Sorts a listed name into the summary when it has no drop file to work on.
bool SkipListedName(std::string_view name, const std::string& path, FileSystem& fs,
                    OperationSummary& summary) {
  if (IsUnsafeMonsterName(name)) {
    summary.skipped.push_back({std::string(name), SkipReason::UnsafeName, {}});
    return true;
  }
  if (!FileExists(path, fs)) {
    summary.skipped.push_back({std::string(name), SkipReason::NoDropFile, {}});
    return true;
  }
  return false;
}

// Appends the entry, or records why it could not be.
void AppendEntry(const std::string& path, std::string_view name, std::string_view entry,
                 const RunOptions& options, OperationSummary& summary) {
  FileSystem& fs = FileSystemOf(options);
  ++summary.filesVisited;
  try {
    if (options.onChange) {
      FileChange change{path, LoadLines(path, fs), {}};
      change.after = change.before;
      change.after.emplace_back(entry);
      options.onChange(change);
    }
    if (options.dryRun)
      CheckAppendable(path, fs);
    else
      AppendLine(path, entry, fs);
  } catch (const FileError& error) {
    summary.skipped.push_back({std::string(name), SkipReason::AppendFailed, error.what()});
    return;
  }
  ++summary.filesWritten;
  ++summary.entriesAdded;
}

// Rewrites a line for removal: keeps it, or drops it when it is an entry to remove.
auto RemovalRewriter(std::string_view rateText, std::string_view itemText,
                     OperationSummary& summary) {
  return [rateText, itemText, &summary](std::string_view line, std::string& out) {
    if (IsEntryToRemove(line, rateText, itemText)) {
      ++summary.entriesRemoved;
      return;
    }
    out.append(line).append("\r\n");
  };
}

// Visits every drop file of the directory in order, reporting progress after each.
template <class VisitFile>
void ForEachDropFile(std::string_view dropDir, const RunOptions& options, VisitFile&& visit) {
  const NameList names = ListDropFileNames(dropDir, FileSystemOf(options));
  std::string path(DropFolderOf(dropDir));
  const std::size_t folderSize = path.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    path.resize(folderSize);
    path.append(names[i]);
    visit(path, names[i]);
    ReportProgress(options, i + 1, names.size());
  }
}

}  // namespace

std::string ListedPath(std::string_view dropDir, std::string_view name) {
  std::string path;
  path.reserve(dropDir.size() + name.size() + 4);
  path.append(dropDir).append(name).append(".txt");
  return path;
}

bool IsUnsafeMonsterName(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

OperationSummary ScaleDropRates(std::string_view dropDir, std::string_view factorText,
                                std::optional<std::string_view> itemFilter,
                                const RunOptions& options) {
  return RunThenSync(dropDir, options, [&] {
    OperationSummary summary;
    summary.kind = OperationKind::Scale;
    // A factor that does not parse changes no entry, but the files are still
    // rewritten in the normal form.
    const auto factor = ParseNumber(Trim(factorText));
    const auto onlyItem = itemFilter ? std::optional(Trim(*itemFilter)) : std::nullopt;
    const auto rewriteLine = [&](std::string_view line, std::string& out) {
      const std::size_t start = out.size();
      const bool scaled = factor && AppendScaledLine(line, *factor, out, onlyItem);
      if (!scaled)
        out.append(line);
      else if (std::string_view(out).substr(start) != line)
        ++summary.entriesChanged;
      out.append("\r\n");
    };

    ForEachDropFile(dropDir, options, [&](const std::string& path, std::string_view) {
      RewriteFile(path, options, summary, rewriteLine);
    });
    return summary;
  });
}

OperationSummary AddEntryToAll(std::string_view dropDir, std::string_view entry,
                               const RunOptions& options) {
  return RunThenSync(dropDir, options, [&] {
    OperationSummary summary;
    summary.kind = OperationKind::Add;
    ForEachDropFile(dropDir, options, [&](const std::string& path, std::string_view name) {
      AppendEntry(path, name, entry, options, summary);
    });
    return summary;
  });
}

OperationSummary AddEntryToListed(std::string_view dropDir, const std::vector<std::string>& names,
                                  std::string_view entry, const RunOptions& options) {
  return RunThenSync(dropDir, options, [&] {
    OperationSummary summary;
    summary.kind = OperationKind::Add;
    for (const std::string& name : names) {
      const std::string path = ListedPath(dropDir, name);
      if (SkipListedName(name, path, FileSystemOf(options), summary)) continue;
      AppendEntry(path, name, entry, options, summary);
    }
    return summary;
  });
}

OperationSummary RemoveEntriesFromAll(std::string_view dropDir, std::string_view rateText,
                                      std::string_view itemText, const RunOptions& options) {
  return RunThenSync(dropDir, options, [&] {
    OperationSummary summary;
    summary.kind = OperationKind::Remove;
    const auto rewriteLine = RemovalRewriter(rateText, itemText, summary);
    ForEachDropFile(dropDir, options, [&](const std::string& path, std::string_view) {
      RewriteFile(path, options, summary, rewriteLine);
    });
    return summary;
  });
}

OperationSummary RemoveEntriesFromListed(std::string_view dropDir,
                                         const std::vector<std::string>& names,
                                         std::string_view rateText, std::string_view itemText,
                                         const RunOptions& options) {
  return RunThenSync(dropDir, options, [&] {
    OperationSummary summary;
    summary.kind = OperationKind::Remove;
    const auto rewriteLine = RemovalRewriter(rateText, itemText, summary);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string path = ListedPath(dropDir, names[i]);
      if (SkipListedName(names[i], path, FileSystemOf(options), summary)) continue;
      RewriteFile(path, options, summary, rewriteLine);
      ReportProgress(options, i + 1, names.size());
    }
    return summary;
  });
}

}  // namespace droptable
