#include "droptable/edits.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "droptable/drop_files.h"
#include "droptable/entry_rules.h"
#include "droptable/folder_encodings.h"
#include "droptable/overlay_file_system.h"
#include "droptable/table_calls.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

// What one file contributes to the summary; added to it only once the file
// is done, so that a file that stops the edit counts for nothing.
struct FileTally {
  std::size_t entriesChanged = 0;
  std::size_t entriesRemoved = 0;
  std::size_t itemEntries = 0;  // of the item the edit looks for
  NotedLines notUnderstood;
  NotedLines belowOne;
  NotedLines capped;

  void AddTo(OperationSummary& summary) const {
    summary.entriesChanged += entriesChanged;
    summary.entriesRemoved += entriesRemoved;
    summary.itemEntries += itemEntries;
    summary.notUnderstood.Add(notUnderstood);
    summary.belowOne.Add(belowOne);
    summary.capped.Add(capped);
  }
};

// Where a line stands, for the lines a summary names.
struct LineAt {
  std::string_view file;
  std::size_t number;
  FileEncoding encoding;
  NotedLine Noted(std::string_view text) const {
    return {std::string(file), number, std::string(text), encoding};
  }
};

// Rewrites the lines of a file one by one: each into out with its CR LF, or
// dropped. A new editor state begins with every file.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  virtual void BeginFile(FileEncoding encoding) = 0;
  virtual LineChange Line(std::string_view line, const LineAt& at, std::string& out,
                          FileTally& tally) = 0;
};

class ScalingEditor final : public LineEditor {
 public:
  explicit ScalingEditor(const ScaleRates& scale) : scale_(scale) {}

  void BeginFile(FileEncoding encoding) override {
    depth_ = 0;
    onlyItem_.reset();
    if (scale_.onlyItem) onlyItem_ = ItemName{scale_.onlyItem->name(encoding), encoding};
  }

  LineChange Line(std::string_view line, const LineAt& at, std::string& out,
                  FileTally& tally) override {
    // A call names a table, and holds no chance of its own.
    if (IsCallLine(line)) return Copy(line, out);
    // Scaling every entry changes each chance once: a #CHILD group's chance
    // is its header's, so the entries between its brackets stay.
    if (!onlyItem_) {
      if (depth_ > 0 && ClosesGroup(line))
        --depth_;
      else if (OpensGroup(line))
        ++depth_;
      else if (depth_ > 0)
        return Copy(line, out);
    }
    const std::size_t start = out.size();
    const Scaled scaled = AppendScaledLine(line, scale_.factor.value(), out, onlyItem_);
    if (scaled == Scaled::No) {
      if (!onlyItem_ && !IsComment(line) && LooksLikeEntry(line))
        tally.notUnderstood.Add(at.Noted(line));
      return Copy(line, out);
    }
    if (onlyItem_) ++tally.itemEntries;
    if (scaled == Scaled::BelowOne) {
      tally.belowOne.Add(at.Noted(line));
      return Copy(line, out);
    }
    if (scaled == Scaled::Capped) tally.capped.Add(at.Noted(line));
    const bool same = std::string_view(out).substr(start) == line;
    out.append("\r\n");
    if (same) return LineChange::Same;
    ++tally.entriesChanged;
    return LineChange::Replaced;
  }

 private:
  static LineChange Copy(std::string_view line, std::string& out) {
    out.append(line).append("\r\n");
    return LineChange::Same;
  }

  const ScaleRates& scale_;
  std::size_t depth_ = 0;  // brackets open
  std::optional<ItemName> onlyItem_;
};

class RemovalEditor final : public LineEditor {
 public:
  explicit RemovalEditor(const RemoveEntries& remove) : remove_(remove) {}

  void BeginFile(FileEncoding encoding) override {
    item_ = ItemName{remove_.item.name(encoding), encoding};
  }

  LineChange Line(std::string_view line, const LineAt&, std::string& out,
                  FileTally& tally) override {
    if (IsEntryToRemove(line, remove_.rate, item_)) {
      ++tally.entriesRemoved;
      ++tally.itemEntries;
      return LineChange::Removed;
    }
    out.append(line).append("\r\n");
    return LineChange::Same;
  }

 private:
  const RemoveEntries& remove_;
  ItemName item_;
};

// The item an edit compares or writes, if any.
const Item* ItemOf(const Edit& edit) {
  if (const auto* scale = std::get_if<ScaleRates>(&edit.action))
    return scale->onlyItem ? &*scale->onlyItem : nullptr;
  if (const auto* add = std::get_if<AddEntry>(&edit.action)) return &add->item;
  return &std::get<RemoveEntries>(edit.action).item;
}

std::unique_ptr<LineEditor> EditorFor(const Edit& edit) {
  if (const auto* scale = std::get_if<ScaleRates>(&edit.action))
    return std::make_unique<ScalingEditor>(*scale);
  if (const auto* remove = std::get_if<RemoveEntries>(&edit.action))
    return std::make_unique<RemovalEditor>(*remove);
  return nullptr;
}

void CountEncoding(const FolderEncodings::OfFile& of, OperationSummary& summary) {
  if (of.known) ++(of.encoding == FileEncoding::Utf8 ? summary.utf8Files : summary.gbkFiles);
}

// The new content of a file: its byte-order mark as it was, then every line
// as the editor leaves it. Tells the listener each line, when there is one.
std::string Rewritten(std::string_view bytes, FileEncoding encoding, std::string_view shownName,
                      LineEditor& editor, FileTally& tally, ChangeListener* listener,
                      bool& linesChanged) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4 + 64);
  const std::size_t bom = BomLength(bytes);
  out.append(bytes.substr(0, bom));
  editor.BeginFile(encoding);
  linesChanged = false;
  LineAt at{shownName, 0, encoding};
  ForEachLine(bytes.substr(bom), [&](std::string_view line) {
    ++at.number;
    const std::size_t start = out.size();
    const LineChange change = editor.Line(line, at, out, tally);
    linesChanged |= change != LineChange::Same;
    if (listener) {
      const std::string_view after = std::string_view(out).substr(start);
      listener->Line(change, line, after.substr(0, after.size() >= 2 ? after.size() - 2 : 0));
    }
  });
  return out;
}

// Whether the editor would change a line of the file; counts nothing.
bool WouldChange(std::string_view bytes, FileEncoding encoding, std::string_view shownName,
                 LineEditor& editor) {
  FileTally scratch;
  bool linesChanged = false;
  Rewritten(bytes, encoding, shownName, editor, scratch, nullptr, linesChanged);
  return linesChanged;
}

struct FileJob {
  const DropFiles& files;
  FolderEncodings& encodings;
  const Item* item;  // the edit's, if any
  bool dryRun;
  ChangeListener* listener;
  bool listed;  // the targets are the listed monsters' files
};

// Loads a file, rewrites it line by line and saves what came out, only when
// a line changed: a file whose lines all stay is not written, nor need it
// be writable, even where saving would have changed its line breaks alone.
std::optional<FileError> RewriteFile(const FileJob& job, const std::string& path,
                                     std::string_view shownName, LineEditor& editor,
                                     const std::optional<FileIdentity>& reached,
                                     OperationSummary& summary) {
  std::string bytes;
  const auto skip = [&](SkipReason reason) {
    ++summary.filesVisited;
    summary.skipped.push_back({std::string(shownName), reason});
    return std::nullopt;
  };
  if (auto error = job.files.Load(path, bytes)) {
    if (error->cause == FileErrorCause::TooLarge) return skip(SkipReason::TooLarge);
    return error;
  }
  // Saved as lines, a UTF-16 file or one with NUL bytes would be garbled.
  if (IsNotText(bytes, true)) return skip(SkipReason::NotText);
  // A name beyond ASCII is compared in the encoding even a plain file takes.
  FolderEncodings::OfFile encoding;
  if (auto error = job.encodings.Of(path, bytes, job.item && !job.item->IsAscii(), encoding))
    return error;
  if (job.item && !job.item->HeldBy(encoding.encoding)) {
    summary.skipped.push_back({std::string(shownName), SkipReason::NameNotHeld, std::nullopt});
    return std::nullopt;
  }
  // A dry run reports its lines as they come, so it checks first that the
  // real run would not stop at this file.
  if (job.dryRun) {
    if (auto error = job.files.CheckSavable(path);
        error && WouldChange(bytes, encoding.encoding, shownName, editor))
      return error;
  }
  if (job.listener) job.listener->BeginFile(path, encoding.encoding);
  FileTally tally;
  bool linesChanged = false;
  const std::string out =
      Rewritten(bytes, encoding.encoding, shownName, editor, tally, job.listener, linesChanged);
  if (job.listener) job.listener->EndFile();

  if (linesChanged) {
    // Still the file the name led to before the edit began: a link put in
    // its place since would have this save another drop file, twice.
    if (reached) {
      FileIdentity now;
      if (auto error = job.files.Identify(path, now)) return error;
      if (!(now == *reached))
        return FileError{FileErrorKind::Create, path, 0, {}, FileErrorCause::ChangedMeanwhile};
    }
    if (auto error = job.files.Save(path, out)) return error;
    ++summary.filesWritten;
  }
  ++summary.filesVisited;
  // A listed monster whose file holds none of the item's entries is named.
  if (job.listed && job.item && tally.itemEntries == 0)
    summary.skipped.push_back({std::string(shownName), SkipReason::NothingFound});
  CountEncoding(encoding, summary);
  tally.AddTo(summary);
  return std::nullopt;
}

// Edits the called sections of each table the edit reaches, each table
// once: lines outside them stay byte for byte, and so do the line breaks of
// those inside.
std::optional<FileError> EditTables(const FileJob& job, const ReachedTables& reached,
                                    const Edit& edit, LineEditor& editor,
                                    OperationSummary& summary) {
  std::set<std::string> callers;
  for (const auto& table : reached.tables->tables()) {
    if (reached.left.count(table->path)) continue;
    const std::vector<const CalledUse*> uses = reached.EditedIn(edit, *table);
    if (uses.empty()) continue;
    // Still as the calls found it: what another program saved since is not
    // edited from what it was.
    std::string now;
    if (auto error = job.files.Load(table->path, now)) return error;
    if (now != table->bytes)
      return FileError{FileErrorKind::Create, table->path, 0, {}, FileErrorCause::ChangedMeanwhile};
    const std::string_view bytes = table->bytes;
    const FileEncoding encoding = table->encoding;
    if (job.listener) job.listener->BeginFile(table->path, encoding);
    const auto keep = [&](std::string_view part, std::string& out) {
      out.append(part);
      if (job.listener)
        ForEachLine(
            part, [&](std::string_view line) { job.listener->Line(LineChange::Same, line, line); });
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4 + 64);
    FileTally tally;
    bool changed = false;
    std::size_t at = 0;
    for (const CalledUse* use : uses) {
      const CalledSection& section = *use->section;
      keep(bytes.substr(at, section.begin - at), out);
      editor.BeginFile(encoding);
      LineAt lineAt{table->shown, section.firstLine - 1, encoding};
      ForEachLineWithBreak(section.Lines(), [&](std::string_view line, std::string_view ending) {
        ++lineAt.number;
        const std::size_t start = out.size();
        const LineChange change = editor.Line(line, lineAt, out, tally);
        // The editor ends a line it keeps with CR LF: the table's own stays.
        if (change != LineChange::Removed) out.resize(out.size() - 2), out.append(ending);
        changed |= change != LineChange::Same;
        if (job.listener) {
          const std::string_view after =
              std::string_view(out).substr(start, out.size() - start - ending.size());
          job.listener->Line(change, line,
                             change == LineChange::Removed ? std::string_view{} : after);
        }
      });
      at = section.end;
    }
    keep(bytes.substr(at), out);
    if (job.listener) job.listener->EndFile();
    if (changed) {
      if (job.dryRun) {
        if (auto error = job.files.CheckSavable(table->path)) return error;
      }
      if (auto error = job.files.Save(table->path, out)) return error;
      ++summary.tablesWritten;
      for (const CalledUse* use : uses) callers.insert(use->callers.begin(), use->callers.end());
    }
    summary.tableEntriesChanged += tally.entriesChanged + tally.entriesRemoved;
    summary.itemEntries += tally.itemEntries;
    summary.notUnderstood.Add(tally.notUnderstood);
    summary.belowOne.Add(tally.belowOne);
    summary.capped.Add(tally.capped);
  }
  summary.tableCallers = callers.size();
  return std::nullopt;
}

// Removal from listed monsters changes their own files only: a listed
// monster that drops the item through a section it calls is named, with
// the table and how many other monsters call that section.
std::optional<FileError> NameTablesLeft(const DropDirectory& directory, const Targets& targets,
                                        const Edit& edit, const RemoveEntries& remove,
                                        FileSystem& fs, OperationSummary& summary) {
  ReachedTables listed;
  if (auto error = FollowCalls(directory, targets, edit, fs, listed)) return error;
  std::optional<ReachedTables> every;  // followed for the whole folder only when needed
  std::map<std::string, std::string> shown;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!targets.Skip(i)) shown.try_emplace(std::string(targets.FileName(i)), targets.ShownName(i));
  for (const CalledUse& use : listed.uses) {
    const CalledTable& table = *use.section->table;
    if (!remove.item.HeldBy(table.encoding)) continue;
    const ItemName item{remove.item.name(table.encoding), table.encoding};
    std::optional<std::string> found;
    ForEachLine(use.section->Lines(), [&](std::string_view line) {
      if (!found && IsEntryToRemove(line, remove.rate, item)) found = std::string(item.bytes);
    });
    if (!found) continue;
    if (!every) {
      every.emplace();
      if (auto error =
              FollowCalls(directory, Targets::EveryDropFile(directory, fs), edit, fs, *every))
        return error;
    }
    std::set<std::string> callers;
    for (const CalledUse& anywhere : every->uses)
      if (anywhere.section->table->path == table.path &&
          anywhere.section->begin == use.section->begin)
        callers = anywhere.callers;
    std::string name = table.name;
    if (EndsWithTxt(name)) name.resize(name.size() - 4);
    for (const std::string& caller : use.callers) {
      SkippedFile skipped(shown[caller], SkipReason::AlsoFromTable);
      skipped.throughTable = ThroughTable{name, *found, table.encoding,
                                          callers.size() - (callers.count(caller) ? 1 : 0)};
      summary.skipped.push_back(std::move(skipped));
    }
  }
  return std::nullopt;
}

// How much of a file's end adding reads first to find whether a group is
// open there.
constexpr std::size_t kGroupTail = 4096;

// Appends the entry, or records why it could not be.
void AppendEntry(const FileJob& job, const std::string& path, std::string_view shownName,
                 const AddEntry& add, OperationSummary& summary) {
  ++summary.filesVisited;
  const auto skip = [&](SkipReason reason, std::optional<FileError> error) {
    summary.skipped.push_back({std::string(shownName), reason, std::move(error)});
  };
  // A file that could not be read: too large to be a drop table, or an error.
  const auto notRead = [&](FileError error) {
    if (error.cause == FileErrorCause::TooLarge) return skip(SkipReason::TooLarge, std::nullopt);
    skip(SkipReason::AppendFailed, std::move(error));
  };
  // Whether the file can take a line at its end, decided before anything of
  // it counts for anything: no text (UTF-16, whose ASCII holds NUL bytes; a
  // NUL byte anywhere), or a #CHILD group still open at its end, which would
  // take the entry as one of its own. Its last part is read first; all of it
  // where that part does not show an open group (or it is a dry run, which
  // shows every line), in the one opening that appends.
  const bool listening = job.dryRun && job.listener;
  std::optional<SkipReason> passedOver;
  std::optional<FileError> notDecided;  // the encoding's vote could not be taken
  FolderEncodings::OfFile encoding = job.encodings.Unread();
  std::string entry, shown;
  const auto choose = [&](std::string_view content, bool whole, bool& wantWhole,
                          std::string& bytes) -> std::optional<FileError> {
    if (IsNotText(content, whole)) {
      passedOver = SkipReason::NotText;
      return std::nullopt;
    }
    const GroupAtEnd group =
        GroupOpenAtEnd(whole ? content.substr(BomLength(content)) : content, whole);
    if (group == GroupAtEnd::Unknown) {
      wantWhole = true;
      return std::nullopt;
    }
    if (group == GroupAtEnd::Open) {
      passedOver = SkipReason::GroupOpenAtEnd;
      return std::nullopt;
    }
    // The encoding matters for a name beyond ASCII; a dry run's file, read
    // to be shown, counts as the real run counts it.
    if (listening && add.item.IsAscii()) {
      if (auto error = job.encodings.Of(path, content, false, encoding)) {
        notDecided = std::move(error);
        return std::nullopt;
      }
      encoding.known = job.encodings.Unread().known;
    } else if (!add.item.IsAscii()) {
      // Here the file was read whole: only a file with an open group is not.
      if (auto error = job.encodings.Of(path, content, true, encoding)) {
        notDecided = std::move(error);
        return std::nullopt;
      }
      if (!add.item.HeldBy(encoding.encoding)) {
        passedOver = SkipReason::NameNotHeld;
        return std::nullopt;
      }
    }
    entry = MakeDropEntry(add.rate.typed(), add.item.typed(encoding.encoding));
    bytes = AppendedLine(content, whole, entry);
    if (listening) shown.assign(content.substr(BomLength(content)));
    return std::nullopt;
  };
  const std::size_t limit = listening ? std::string::npos : kGroupTail;
  const auto error = job.files.AppendAfterLooking(path, limit, choose);
  if (notDecided) return notRead(std::move(*notDecided));
  if (passedOver) return skip(*passedOver, std::nullopt);
  if (error && entry.empty()) return notRead(std::move(*error));
  if (error) return skip(SkipReason::AppendFailed, error);
  ++summary.filesWritten;
  ++summary.entriesAdded;
  CountEncoding(encoding, summary);
  if (!listening) return;
  job.listener->BeginFile(path, encoding.encoding);
  ForEachLine(shown,
              [&](std::string_view line) { job.listener->Line(LineChange::Same, line, line); });
  job.listener->Line(LineChange::Added, {}, entry);
  job.listener->EndFile();
}

// The files a dry run will read again after changing them: only those need
// their new content kept.
std::set<std::string> FilesVisitedTwice(const DropDirectory& directory, const Targets& targets,
                                        const DropFiles& files) {
  std::set<std::string> seen, twice;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    if (auto real = files.RealPathOf(directory.PathOf(targets.FileName(i))))
      if (!seen.insert(*real).second) twice.insert(std::move(*real));
  }
  return twice;
}

void RunTargets(const DropFiles& files, FileSystem& fs, const Targets& targets, const Edit& edit,
                const RunOptions& options, OperationSummary& summary) {
  const DropDirectory& directory = files.directory();
  FolderEncodings encodings(files, fs, edit.encoding);
  summary.lookedForItem = ItemOf(edit) && !std::holds_alternative<AddEntry>(edit.action);
  const FileJob job{files,
                    encodings,
                    ItemOf(edit),
                    options.dryRun,
                    options.dryRun ? options.listener : nullptr,
                    targets.listed()};
  const std::unique_ptr<LineEditor> editor = EditorFor(edit);
  const auto* add = std::get_if<AddEntry>(&edit.action);

  // The tables the files call, as they are before any changes.
  ReachedTables ownTables;
  const ReachedTables* tables = options.tables;
  if (!tables && ReachesTables(edit, targets)) {
    if (auto error = FollowCalls(directory, targets, edit, fs, ownTables)) {
      summary.stoppedBy = std::move(error);
      return;
    }
    tables = &ownTables;
  }

  // A file reached under several names (links, hard links, names in another
  // letter case), or listed twice, is worked on once, under the first: a
  // second entry added to a monster would double its chance of the item.
  // Which file each name leads to is found before any is written: a save
  // gives a file a new identity.
  // Kept small, one for each target: a folder may hold hundreds of
  // thousands. The rare call that failed is kept apart.
  std::vector<std::optional<FileIdentity>> identities;
  std::map<std::size_t, FileError> unknown;
  if (options.identities) {
    identities = std::move(*options.identities);
  } else {
    identities.resize(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (targets.Skip(i)) continue;
      FileIdentity identity;
      if (auto error = files.Identify(directory.PathOf(targets.FileName(i)), identity)) {
        // What our own checks refuse, the edit reports; a call that failed
        // leaves the file unknown, and nothing is guessed.
        if (error->cause == FileErrorCause::System) unknown.emplace(i, std::move(*error));
        continue;
      }
      identities[i] = identity;
    }
  }
  std::vector<std::optional<std::size_t>> sameAs(targets.size());  // the target first worked on
  {
    std::map<FileIdentity, std::size_t> first;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (targets.Skip(i) || !identities[i]) continue;
      const auto [found, isNew] = first.try_emplace(*identities[i], i);
      if (!isNew) sameAs[i] = found->second;
    }
  }
  // A rewrite stops at an unknown file before it changes any.
  if (editor && !unknown.empty()) {
    summary.stoppedBy = std::move(unknown.begin()->second);
    return;
  }
  Progress progress{0, targets.size(), 0};
  const auto report = [&](std::size_t i) {
    progress.done = i + 1;
    progress.share = static_cast<double>(progress.done) / static_cast<double>(progress.total);
    if (options.progress) options.progress(progress);
  };
  std::string path;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto passOver = [&](SkippedFile skipped) {
      ++summary.filesVisited;
      summary.skipped.push_back(std::move(skipped));
      report(i);
    };
    if (const auto skip = targets.Skip(i)) {
      summary.skipped.push_back({std::string(targets.ShownName(i)), *skip});
    } else if (const auto failed = unknown.find(i); failed != unknown.end()) {
      passOver(
          {std::string(targets.ShownName(i)), SkipReason::AppendFailed, std::move(failed->second)});
      continue;
    } else if (sameAs[i]) {
      const bool listedAgain = targets.FileName(*sameAs[i]) == targets.FileName(i);
      passOver({std::string(targets.ShownName(i)),
                listedAgain ? SkipReason::ListedAgain : SkipReason::SameFile, std::nullopt,
                std::string(targets.ShownName(*sameAs[i]))});
      continue;
    } else {
      path = directory.PathOf(targets.FileName(i));
      if (editor) {
        if (auto error =
                RewriteFile(job, path, targets.ShownName(i), *editor, identities[i], summary)) {
          summary.stoppedBy = std::move(error);
          return;
        }
      } else {
        AppendEntry(job, path, targets.ShownName(i), *add, summary);
      }
      ++progress.visited;
    }
    report(i);
  }
  if (tables && editor) {
    summary.unfollowedCalls = tables->problems;
    if (auto error = EditTables(job, *tables, edit, *editor, summary))
      summary.stoppedBy = std::move(error);
  }
  // Only what the report says: a file that cannot be read for it stops
  // nothing the removal did.
  if (const auto* remove = std::get_if<RemoveEntries>(&edit.action);
      remove && targets.listed() && !summary.stoppedBy)
    static_cast<void>(NameTablesLeft(directory, targets, edit, *remove, fs, summary));
}

}  // namespace

bool ReachedTables::Edits(const Edit& edit, const CalledUse& use) const {
  const auto* scale = std::get_if<ScaleRates>(&edit.action);
  // Scaling every entry: a group's entries take their chance from its header.
  if (scale && !scale->onlyItem) return use.outsideGroups && !use.inGroup;
  return true;
}

std::vector<const CalledUse*> ReachedTables::EditedIn(const Edit& edit,
                                                      const CalledTable& table) const {
  std::vector<const CalledUse*> edited;
  for (const CalledUse& use : uses)
    if (use.section->table == &table && Edits(edit, use)) edited.push_back(&use);
  std::sort(edited.begin(), edited.end(), [](const CalledUse* a, const CalledUse* b) {
    return a->section->begin < b->section->begin;
  });
  return edited;
}

bool ReachesTables(const Edit& edit, const Targets& targets) {
  return !targets.listed() && !std::holds_alternative<AddEntry>(edit.action);
}

std::optional<FileError> FollowCalls(const DropDirectory& directory, const Targets& targets,
                                     const Edit& edit, FileSystem& fs, ReachedTables& reached) {
  reached = ReachedTables{};
  reached.tables = std::make_unique<CalledTables>(directory, fs);
  const DropFiles files(fs, directory);
  FolderEncodings encodings(files, fs, edit.encoding, FolderEncodings::Files::StayAsTheyAre);
  std::map<const CalledSection*, std::size_t> known;
  struct Call {
    std::string_view line;
    std::size_t number;
    bool inGroup;
  };
  std::vector<Call> calls;
  std::string bytes;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets.Skip(i)) continue;
    const std::string path = directory.PathOf(targets.FileName(i));
    // What our own checks refuse (a link leading out, a folder, too large)
    // the edit reports or passes over as it comes to it; a read that failed
    // stops the edit before any file changes, as it would stop it there.
    if (auto error = files.Load(path, bytes)) {
      if (error->cause != FileErrorCause::System) continue;
      return error;
    }
    if (IsNotText(bytes, true)) continue;
    if (bytes.find('#') == std::string::npos) continue;  // no call in it
    FolderEncodings::OfFile of;
    if (auto error = encodings.Of(path, bytes, false, of)) return error;
    calls.clear();
    std::size_t depth = 0, number = 0;
    ForEachLine(std::string_view(bytes).substr(BomLength(bytes)), [&](std::string_view line) {
      ++number;
      if (depth > 0 && ClosesGroup(line))
        --depth;
      else if (OpensGroup(line))
        ++depth;
      else if (IsCallLine(line))
        calls.push_back({line, number, depth > 0});
    });
    for (const Call& call : calls) {
      const NotedLine where{std::string(targets.ShownName(i)), call.number, std::string(call.line),
                            of.encoding};
      const CalledSection* section = nullptr;
      if (auto error = reached.tables->Follow(call.line, of.encoding, where, section)) return error;
      if (!section) continue;
      const auto [found, isNew] = known.try_emplace(section, reached.uses.size());
      if (isNew) {
        reached.uses.push_back({section, {}, {}, {}});
        // The server reads no call of a called section.
        std::size_t inSection = section->firstLine - 1;
        ForEachLine(section->Lines(), [&](std::string_view line) {
          ++inSection;
          if (IsCallLine(line)) reached.tables->NoteCallInSection(*section, inSection, line);
        });
      }
      CalledUse& use = reached.uses[found->second];
      use.callers.emplace(targets.FileName(i));
      std::optional<NotedLine>& first = call.inGroup ? use.inGroup : use.outsideGroups;
      if (!first) first = where;
    }
  }
  reached.problems = reached.tables->problems();
  const auto* scale = std::get_if<ScaleRates>(&edit.action);
  if (scale && !scale->onlyItem)
    for (const CalledUse& use : reached.uses)
      if (use.inGroup && use.outsideGroups)
        reached.problems.push_back(
            {*use.inGroup, CallProblemKind::InAndOutsideGroups, use.section->table->shown, {}});
  return std::nullopt;
}

OperationKind KindOf(const Edit& edit) {
  if (std::holds_alternative<ScaleRates>(edit.action)) return OperationKind::Scale;
  if (std::holds_alternative<AddEntry>(edit.action)) return OperationKind::Add;
  return OperationKind::Remove;
}

std::optional<EncodingRefused> CheckEncodings(const DropDirectory& directory,
                                              const Targets& targets, const Edit& edit,
                                              FileSystem& fs, const CheckStep& step) {
  const Item* item = ItemOf(edit);
  const bool adding = std::holds_alternative<AddEntry>(edit.action);
  const bool mayNotFit = !edit.encoding && item && !item->HeldBy(FileEncoding::Gbk);
  // A name beyond ASCII added to files that show no encoding would be
  // written in a guessed one.
  const bool needsEncoding = !edit.encoding && adding && !item->IsAscii();
  if (!edit.encoding && !mayNotFit && !needsEncoding) return std::nullopt;
  const DropFiles files(fs, directory);
  FolderEncodings encodings(files, fs, std::nullopt, FolderEncodings::Files::StayAsTheyAre);
  std::string bytes;
  bool anyUtf8 = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (step) step(i, targets.size());
    // A file that cannot be read is the edit's own to report.
    if (targets.Skip(i) || files.Load(directory.PathOf(targets.FileName(i)), bytes)) continue;
    if (IsNotText(bytes, true)) continue;  // passed over by the edit, and named
    if (edit.encoding) {
      const auto decided = DetectEncoding(bytes);
      if (decided && *decided != *edit.encoding)
        return EncodingRefused{EncodingRefusal::FileInOtherEncoding,
                               std::string(targets.ShownName(i)), *decided};
    } else {
      // Found as the edit will find it.
      const std::string path = directory.PathOf(targets.FileName(i));
      FolderEncodings::OfFile of;
      // A vote that cannot be taken is the edit's own to report.
      if (encodings.Of(path, bytes, true, of)) return std::nullopt;
      if (needsEncoding && !of.known)
        return EncodingRefused{EncodingRefusal::NoEncodingShown, {}, FileEncoding::Gbk};
      anyUtf8 |= of.encoding == FileEncoding::Utf8;
      if (anyUtf8 && !needsEncoding) return std::nullopt;
    }
  }
  if (mayNotFit && !anyUtf8)
    return EncodingRefused{EncodingRefusal::NoFileHoldsName, {}, FileEncoding::Gbk};
  return std::nullopt;
}

OperationSummary RefusedBeforeChanging(const Edit& edit, EncodingRefused refused) {
  OperationSummary summary;
  summary.kind = KindOf(edit);
  summary.refused = std::move(refused);
  return summary;
}

std::optional<FileError> CheckBeforeChanging(const DropDirectory& directory, const Targets& targets,
                                             const Edit& edit, FileSystem& fs,
                                             const CheckStep& step) {
  const DropFiles files(fs, directory);
  const std::size_t steps = 2 * targets.size();
  // A file another program holds without sharing it (Windows) stops every
  // command, adding too: it would fail midway.
  std::string real;
  if (fs.FilesCanBeHeld()) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (step) step(i, steps);
      if (targets.Skip(i) || files.RealPathOf(directory.PathOf(targets.FileName(i)), real))
        continue;
      if (auto error = fs.CheckNotInUse(real))
        return FileErrorOf(FileErrorKind::Open, directory.PathOf(targets.FileName(i)), *error);
    }
  }
  const std::unique_ptr<LineEditor> editor = EditorFor(edit);
  if (!editor) return std::nullopt;
  FolderEncodings encodings(files, fs, edit.encoding, FolderEncodings::Files::StayAsTheyAre);
  const Item* item = ItemOf(edit);
  std::string bytes;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (step) step(targets.size() + i, steps);
    if (targets.Skip(i)) continue;
    const std::string path = directory.PathOf(targets.FileName(i));
    auto error = files.CheckSavable(path);
    if (!error) continue;
    if (error->cause != FileErrorCause::ReadOnly) return error;
    // A read-only file stops the edit only when the edit would change it.
    // One the edit passes over (too large, not text) it leaves as it is.
    if (auto loadError = files.Load(path, bytes)) {
      if (loadError->cause == FileErrorCause::TooLarge) continue;
      return loadError;
    }
    if (IsNotText(bytes, true)) continue;
    FolderEncodings::OfFile of;
    if (auto error = encodings.Of(path, bytes, item && !item->IsAscii(), of)) return error;
    const FileEncoding encoding = of.encoding;
    if (item && !item->HeldBy(encoding)) continue;
    if (WouldChange(bytes, encoding, targets.ShownName(i), *editor)) return error;
  }
  return std::nullopt;
}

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
  // Copies of drop files in subfolders are never edited; a command over the
  // whole folder says how many there are.
  const bool wholeFolder =
      !targets.listed() && (std::holds_alternative<RemoveEntries>(edit.action) || !ItemOf(edit));
  if (wholeFolder && !targets.ListingError())
    summary.txtInSubfolders = CountTxtInSubfolders(directory, fs);
  if (options.dryRun) {
    OverlayFileSystem overlay(fs, FilesVisitedTwice(directory, targets, DropFiles(fs, directory)));
    RunTargets(DropFiles(overlay, directory), overlay, targets, edit, options, summary);
    return summary;
  }
  const DropFiles files(fs, directory);
  RunTargets(files, fs, targets, edit, options, summary);
  // Flushed also when a file error stopped the edit, so that what was written
  // is on disk; the first error is the one to report.
  if (auto error = files.Flush(); error && !summary.stoppedBy) summary.stoppedBy = std::move(error);
  return summary;
}

}  // namespace droprate::droptable
