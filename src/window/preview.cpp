/*
 * Runs a file command as a dry run and collects what a dialog needs to show it, then lets a later
 * step check that the folder has not moved on. PreviewFileCommand prepares the command, stamps the
 * drop files, and runs the dry run with two helpers plugged in: a listener that turns line events
 * into numbered lines, and a file system wrapper that hashes what is read. Both write straight
 * into the preview being built. StillAsPreviewed later takes a fresh snapshot and compares it with
 * the kept one, stamps first and hashes after.
 */
#include "window/preview.h"

#include "droptable/codepage.h"
#include "droptable/forwarding_file_system.h"
#include "droptable/journal.h"
#include "droptable/journal_format.h"
#include "texts/texts.h"

namespace droprate::window {

namespace {

// A file's name within the folder (ending in its separator), or a shared
// table's beside it as the folder sees it: "../QuestDiary/...".
std::string NameFromFolder(const std::string& folder, const std::string& path) {
  if (path.starts_with(folder)) return path.substr(folder.size());
  if (folder.size() >= 2) {
    // The search starts before the closing separator, so it finds the one ahead of the folder's
    // own name. With folder "/a/Drop/" and path "/a/Quest/x.txt" it finds index 2, and the result
    // is "../Quest/x.txt".
    const std::size_t parent = folder.find_last_of("/\\", folder.size() - 2);
    if (parent != std::string::npos && path.starts_with(folder.substr(0, parent + 1)))
      return ".." + folder.substr(parent, 1) + path.substr(parent + 1);
  }
  return path;
}

// Hears the dry run's lines and keeps those of each file that change.
class PreviewRecorder final : public droptable::ChangeListener {
 public:
  // Files are named within the folder.
  PreviewRecorder(std::vector<PreviewFile>& files, std::string folder)
      : files_(files), folder_(std::move(folder)) {}

  void BeginFile(const std::string& path, droptable::FileEncoding encoding) override {
    file_ = PreviewFile{droptable::DisplayName(NameFromFolder(folder_, path)), encoding, {}};
    before_ = after_ = 0;
  }
  void Line(droptable::LineChange change, std::string_view before,
            std::string_view after) override {
    using droptable::LineChange;
    // Two counters, because additions and removals shift the numbering. Replaced, Added, Replaced
    // from the top of a file gives -1 +1, then +2, then -2 +3: the added line has no number in the
    // old file.
    if (change != LineChange::Added) ++before_;
    if (change != LineChange::Removed) ++after_;
    if (change == LineChange::Removed || change == LineChange::Replaced)
      file_.lines.push_back({'-', before_, std::string(before)});
    if (change == LineChange::Added || change == LineChange::Replaced)
      file_.lines.push_back({'+', after_, std::string(after)});
  }
  void EndFile() override {
    // A file whose lines all stayed the same is left out of the preview.
    if (!file_.lines.empty()) files_.push_back(std::move(file_));
    file_ = {};
  }

 private:
  std::vector<PreviewFile>& files_;
  const std::string folder_;
  PreviewFile file_;
  std::size_t before_ = 0, after_ = 0;
};

// Passes every call on, keeping a hash of what each file read whole held
// the first time it was read.
class HashingFileSystem final : public droptable::ForwardingFileSystem {
 public:
  HashingFileSystem(droptable::FileSystem& disk, std::map<std::string, std::string>& hashes)
      : ForwardingFileSystem(disk), hashes_(hashes) {}
  std::optional<droptable::FileError> ReadFile(const std::string& path,
                                               std::string& bytes) override {
    auto error = ForwardingFileSystem::ReadFile(path, bytes);
    // A failed read leaves no hash, and a file read again keeps its first one without being hashed
    // twice.
    if (!error && !hashes_.count(path)) hashes_.emplace(path, droptable::ContentHash(bytes));
    return error;
  }

 private:
  std::map<std::string, std::string>& hashes_;
};

}  // namespace

bool StillAsPreviewed(const droptable::DropDirectory& directory, droptable::FileSystem& fs,
                      const FolderSnapshot& snapshot, std::optional<droptable::FileError>& error,
                      std::string* changed) {
  const auto changedAt = [&](const std::string& name) {
    if (changed) *changed = name;
    return false;
  };
  FolderSnapshot now;
  // An error is reported only when the snapshot itself fails; for a difference found further down,
  // error stays empty and changed carries the name.
  if ((error = TakeSnapshot(directory, fs, now))) return false;
  // The first name, in order, that appeared, went or changed.
  for (auto a = now.files.cbegin(), b = snapshot.files.cbegin();
       a != now.files.end() || b != snapshot.files.end();) {
    // Both maps are sorted by name, so one walk in step finds names missing on either side. With
    // A, C now and A, B, C before, A matches, then B sorts before C and is reported as gone.
    if (b == snapshot.files.end() || (a != now.files.end() && a->first < b->first))
      return changedAt(a->first);
    if (a == now.files.end() || b->first < a->first) return changedAt(b->first);
    if (!(a->second == b->second)) return changedAt(a->first);
    ++a, ++b;
  }
  std::string bytes;
  for (const auto& [path, hash] : snapshot.contents)
    if (fs.ReadFile(path, bytes) || droptable::ContentHash(bytes) != hash)
      return changedAt(NameFromFolder(directory.path(), path));
  return true;
}

std::optional<droptable::FileError> TakeSnapshot(const droptable::DropDirectory& directory,
                                                 droptable::FileSystem& fs,
                                                 FolderSnapshot& snapshot) {
  // Only the stamps are replaced; contents is left as it is, since the dry run fills it. After an
  // error the stamps may be incomplete and must not be used.
  snapshot.files.clear();
  std::optional<droptable::SystemError> listing;
  const droptable::NameList names = directory.ListDropFileNames(fs, &listing);
  if (listing)
    return droptable::FileErrorOf(droptable::FileErrorKind::Open, directory.path(), *listing);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    droptable::EntryInfo info;
    if (auto error = fs.Inspect(directory.PathOf(name), info, /*followLinks=*/true))
      return droptable::FileErrorOf(droptable::FileErrorKind::Open, directory.PathOf(name), *error);
    snapshot.files[name] = {info.size, info.modifiedNs};
  }
  return std::nullopt;
}

std::string ShownLine(const PreviewFile& file, const PreviewLine& line) {
  std::string text = droptable::DecodeForDisplay(line.text, file.encoding);
  // Only the line feed goes, and a last line without one is kept whole. Mark '-', number 12 and
  // text "abc" give "-12  abc".
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return std::string(1, line.mark) + std::to_string(line.number) + "  " + text;
}

CommandPreview PreviewFileCommand(droptable::Command command, const WindowFields& fields,
                                  const ProgramPlace& program, droptable::FileSystem& fs,
                                  const std::function<void(int)>& onBar) {
  CommandPreview preview;
  preview.fields = fields;
  CommandOutcome& outcome = preview.outcome;
  onBar(0);
  const auto prepared = PrepareFromFields(command, fields, program, fs, outcome);
  // 应用 runs with the folder the preview resolved.
  if (outcome.folderField) preview.fields.folder = *outcome.folderField;
  if (!prepared) return preview;
  const droptable::PreparedCommand& ready = *prepared;
  // As the real run would find the journal: what it refuses, a dry run refuses.
  bool pending = false;
  if (auto error = droptable::JournalSession::CheckForDryRun(ready.directory, fs, pending)) {
    outcome.error = FileErrorReport(*error, 0, program, true);
    return preview;
  }
  // Stamped before the dry run reads the files, so that a file whose size or time changes while it
  // runs no longer matches its stamp afterwards.
  if (auto error = TakeSnapshot(ready.directory, fs, preview.snapshot)) {
    outcome.error = FileErrorReport(*error, 0, program, true);
    return preview;
  }
  PreviewRecorder recorder(preview.files, ready.directory.path());
  droptable::RunOptions options;
  options.listener = &recorder;
  options.progress = [&](const droptable::Progress& progress) {
    // The cast cuts off instead of rounding: a share of 0.999 shows 99, so the bar does not reach
    // 100 early.
    onBar(static_cast<int>(progress.share * 100));
  };
  droptable::OperationSummary summary;
  try {
    // Only the dry run goes through the hashing wrapper, which fills snapshot.contents by
    // reference; the checks above used fs directly and left no hashes.
    HashingFileSystem hashing(fs, preview.snapshot.contents);
    summary = droptable::PreviewCommand(ready, hashing, options);
  } catch (const std::exception& error) {
    // Files recorded before the exception stay in preview.files, so a caller has to look at ready
    // before using them.
    outcome.error = PlainErrorReport(error.what(), program);
    return preview;
  }
  const std::string inputs = texts::DescribeInputs(command, ready.typed, outcome.dropDir);
  if (summary.refused) {
    outcome.notice =
        Notice{texts::DescribeEncodingRefusal(*summary.refused, droptable::DisplayName), {}};
    outcome.needsEncoding = summary.refused->why == droptable::EncodingRefusal::NoEncodingShown;
    return preview;
  }
  if (summary.stoppedBy) {
    outcome.error = FileErrorReport(*summary.stoppedBy, 0, program, true);
    outcome.error->text.append("\n").append(inputs);
    return preview;
  }
  // Worded as the notice will be, under a heading that says nothing changed
  // yet; a command that finds nothing to work on has nothing to apply.
  const texts::CommandReport report =
      texts::ReportCommand(command, summary, ready.typed, droptable::DisplayName);
  Notice shown;
  shown.text = std::string(texts::kPreviewHeading) + "\n" + inputs;
  if (report.foundNothing || report.noDropFiles) shown.text.append("\n").append(report.headline);
  AppendReportBody(report, summary.skipped, shown);
  preview.summary = std::move(shown.text);
  if (pending) preview.summary.append("\n").append(texts::kRecoveryPending);
  // Set last, so that each early return above leaves both flags false. A run that found nothing is
  // still ready to be shown, but not applicable.
  preview.ready = true;
  preview.applicable = !report.foundNothing && !report.noDropFiles;
  return preview;
}

}  // namespace droprate::window
