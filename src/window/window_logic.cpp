#include "window/window_logic.h"

#include <algorithm>

#include "droptable/codepage.h"
#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/key_filter.h"
#include "window/maker_info.h"
#include "window/preview.h"

namespace droprate::window {

using droptable::Command;

std::string* FieldOf(WindowFields& fields, Role role) {
  switch (role) {
    case Role::DropFolder:
      return &fields.folder;
    case Role::GlobalFactor:
      return &fields.scaleFactor;
    case Role::ItemFactor:
      return &fields.itemFactor;
    case Role::ScaledItem:
      return &fields.scaleItem;
    case Role::ListedRate:
      return &fields.listedRate;
    case Role::ListedItem:
      return &fields.listedItem;
    case Role::AllRate:
      return &fields.allRate;
    case Role::AllItem:
      return &fields.allItem;
    default:
      return nullptr;
  }
}

namespace {}  // namespace

droptable::CommandFields CommandFieldsOf(Command command, const WindowFields& fields) {
  droptable::CommandFields typed;
  switch (command) {
    case Command::ScaleAll:
      typed.factor = AsciiNumberText(fields.scaleFactor);
      break;
    case Command::ScaleItem:
      typed.factor = AsciiNumberText(fields.itemFactor);
      typed.item = fields.scaleItem;
      break;
    case Command::AddToAll:
    case Command::RemoveFromAll:
      typed.rate = AsciiNumberText(fields.allRate);
      typed.item = fields.allItem;
      break;
    case Command::AddToListed:
    case Command::RemoveFromListed:
      typed.rate = AsciiNumberText(fields.listedRate);
      typed.item = fields.listedItem;
      typed.monsters = fields.monsters;
      break;
  }
  return typed;
}

namespace {

// The bar of each group: the share of the whole command done, through the
// checks, the keeping of old versions, the edit and its recording; except
// for the listed monsters, whose bar fills once a file was worked on
// (removal) or when the command is over (adding).
int BarPosition(Command command, const droptable::Progress& progress) {
  switch (command) {
    case Command::RemoveFromListed:
      return progress.visited > 0 ? 100 : 0;
    case Command::AddToListed:
      return 0;
    default:
      return static_cast<int>(progress.share * 100);
  }
}

// The platform's text readable, with a closing point unless it ends in a mark
// that sorts before one.
std::string PlatformLine(const std::string& text) {
  std::string line = droptable::DisplayName(text);
  if (!line.empty() && static_cast<unsigned char>(line.back()) > '.') line += '.';
  return line;
}

// The progress of long work, worded for the work window.
droptable::ProgressReport WorkProgress(const WorkReport& work,
                                       std::string_view (*doing)(droptable::Phase)) {
  if (!work) return {};
  return [&work, doing](const droptable::Progress& progress) {
    work(doing(progress.phase), static_cast<int>(progress.share * 100));
  };
}

// The journal of the folder in the folder field, resolved as a command
// resolves it; empty, with the outcome's notice or error set, when it cannot
// be had now.
std::shared_ptr<droptable::JournalSession> OpenJournal(const droptable::DropDirectory& directory,
                                                       const ProgramPlace& program,
                                                       droptable::FileSystem& fs,
                                                       CommandOutcome& outcome,
                                                       const WorkReport& work) {
  // The window never waits: the operator may simply try again.
  auto opened = droptable::JournalSession::Open(directory, fs, std::chrono::milliseconds(0),
                                                WorkProgress(work, texts::OpeningWork));
  if (auto* refusal = std::get_if<droptable::JournalRefusal>(&opened)) {
    if (refusal->busy)
      outcome.notice = Notice{std::string(texts::kBusy), {}};
    else
      outcome.error = FileErrorReport(*refusal->error, 0, program, true);
    return nullptr;
  }
  return std::make_shared<droptable::JournalSession>(
      std::move(std::get<droptable::JournalSession>(opened)));
}

// Puts what opening the journal put right before the outcome's text.
void TellRecovery(const droptable::JournalSession& journal, CommandOutcome& outcome) {
  const std::string recovered = texts::DescribeRecovery(journal.recovery());
  if (recovered.empty()) return;
  std::string& text = outcome.error ? outcome.error->text : outcome.notice->text;
  text = recovered + "\n\n" + text;
}

// A refusal as the window shows it: a missing folder named, with what to do.
Notice RefusalNoticeFor(droptable::Refusal refusal, const std::string& dropDir) {
  Notice notice{std::string(texts::RefusalNotice(refusal)), {}};
  if (refusal != droptable::Refusal::DropDirMissing) return notice;
  for (const std::string& line : texts::DescribeMissingFolder(dropDir))
    notice.text.append("\n").append(line);
  notice.text.append("\n").append(texts::kCheckFolder);
  return notice;
}

// The folder field's rule, as every command applies it: the drop directory,
// and the program's folder for the field when that was taken.
void ResolveFolderField(const WindowFields& fields, const ProgramPlace& program,
                        CommandOutcome& outcome) {
  const ResolvedDropDir resolved = ResolveDropDir(fields.folder, program.folder);
  outcome.dropDir = resolved.dropDir;
  if (resolved.tookProgramFolder) outcome.folderField = program.folder;
}

std::optional<droptable::DropDirectory> FolderOfFields(const WindowFields& fields,
                                                       const ProgramPlace& program,
                                                       droptable::FileSystem& fs,
                                                       CommandOutcome& outcome) {
  ResolveFolderField(fields, program, outcome);
  auto directory = droptable::DropDirectory::Open(outcome.dropDir, fs);
  if (!directory)
    outcome.notice = RefusalNoticeFor(droptable::Refusal::DropDirMissing, outcome.dropDir);
  return directory;
}

Notice ListNotice(const std::vector<std::string>& heading, const std::vector<std::string>& names) {
  Notice notice;
  for (const std::string& line : heading) {
    if (!notice.text.empty()) notice.text.append("\n");
    notice.text.append(line);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i < kNamesInNotice) notice.text.append("\n  ").append(names[i]);
    if (!notice.details.empty()) notice.details.append("\n");
    notice.details.append(names[i]);
  }
  if (names.size() > kNamesInNotice)
    notice.text.append("\n  ").append(texts::MoreItems(names.size() - kNamesInNotice));
  if (names.size() <= kNamesInNotice) notice.details.clear();
  return notice;
}

}  // namespace

void Finish(CommandOutcome& outcome, const droptable::StartDetached& startDetached) {
  if (!outcome.journal) return;
  droptable::FileSystem& fs = outcome.journal->fs();
  const droptable::SetAsideFolders setAside = outcome.journal->SetAsideOldest();
  outcome.journal.reset();
  droptable::DeleteLater(fs, setAside, startDetached);
}

UndoQuestion AskUndo(const WindowFields& fields, const ProgramPlace& program,
                     droptable::FileSystem& fs, const WorkReport& work) {
  UndoQuestion asked;
  CommandOutcome& outcome = asked.outcome;
  const auto directory = FolderOfFields(fields, program, fs, outcome);
  if (!directory) return asked;
  outcome.journal = OpenJournal(*directory, program, fs, outcome, work);
  if (!outcome.journal) return asked;
  std::vector<droptable::JournalEntry> history;
  if (auto error = outcome.journal->History(history)) {
    outcome.error = FileErrorReport(*error, 0, program, true);
    outcome.journal.reset();
    return asked;
  }
  if (history.empty()) {
    outcome.notice = Notice{std::string(texts::kNothingToUndo), {}};
    TellRecovery(*outcome.journal, outcome);
    return asked;
  }
  // Checked before asking, so that the question says what the undo will do.
  asked.preview = outcome.journal->PreviewUndo(WorkProgress(work, texts::UndoWork));
  if (asked.preview.stoppedBy) {
    outcome.error = FileErrorReport(*asked.preview.stoppedBy, 0, program, true, true);
    TellRecovery(*outcome.journal, outcome);
    return asked;
  }
  asked.question = texts::UndoQuestion(asked.preview, droptable::DisplayName, kNamesInNotice);
  const std::string recovered = texts::DescribeRecovery(outcome.journal->recovery());
  if (!recovered.empty()) asked.question = recovered + "\n\n" + asked.question;
  return asked;
}

CommandOutcome UndoLastCommand(UndoQuestion& asked, const ProgramPlace& program,
                               const WorkReport& work) {
  CommandOutcome outcome = std::move(asked.outcome);
  outcome.folderField.reset();
  if (!outcome.journal) return outcome;
  const droptable::UndoSummary undo =
      outcome.journal->UndoLast(WorkProgress(work, texts::UndoWork));
  if (undo.stoppedBy) {
    outcome.error = FileErrorReport(*undo.stoppedBy, 0, program, undo.rolledBack, true);
    return outcome;
  }
  texts::UndoReport report = texts::DescribeUndo(undo, droptable::DisplayName);
  // The folder was held from the question on, yet another program may have
  // changed a file meanwhile: what happened is said, not what was asked.
  if (undo.filesRestored != asked.preview.filesRestored || undo.setAside != asked.preview.setAside)
    report.heading.insert(report.heading.begin(), std::string(texts::kChangedSinceAsked));
  outcome.notice = ListNotice(report.heading, report.setAside);
  return outcome;
}

HistoryTable ReadHistory(const WindowFields& fields, const ProgramPlace& program,
                         droptable::FileSystem& fs, const WorkReport& work) {
  HistoryTable table;
  CommandOutcome& outcome = table.outcome;
  const auto directory = FolderOfFields(fields, program, fs, outcome);
  if (!directory) return table;
  table.folder = texts::HistoryFolder(droptable::DisplayName(outcome.dropDir));
  outcome.journal = OpenJournal(*directory, program, fs, outcome, work);
  if (!outcome.journal) return table;
  std::vector<droptable::JournalEntry> history;
  if (auto error = outcome.journal->History(history)) {
    outcome.error = FileErrorReport(*error, 0, program, true);
    TellRecovery(*outcome.journal, outcome);
    return table;
  }
  if (history.empty()) {
    outcome.notice = Notice{std::string(texts::kNothingToUndo), {}};
    TellRecovery(*outcome.journal, outcome);
    return table;
  }
  table.recovered = texts::DescribeRecovery(outcome.journal->recovery());
  for (const droptable::JournalEntry& entry : history)
    table.rows.push_back(texts::HistoryCells(entry));
  table.entries = std::move(history);
  return table;
}

namespace {

// Whether the journal's newest entry is the command a row showed: its number
// alone is not enough, as an undone command's number is given again to the
// next command once its folder is deleted.
bool SameCommand(const droptable::JournalEntry& a, const droptable::JournalEntry& b) {
  return a.number == b.number && a.time == b.time && a.command == b.command &&
         a.typed.factor == b.typed.factor && a.typed.item == b.typed.item &&
         a.typed.rate == b.typed.rate && a.typed.monsters == b.typed.monsters &&
         a.encoding == b.encoding && a.filesChanged == b.filesChanged &&
         a.entriesChanged == b.entriesChanged;
}

}  // namespace

CommandOutcome UndoBackTo(const WindowFields& fields, const ProgramPlace& program,
                          droptable::FileSystem& fs,
                          const std::vector<droptable::JournalEntry>& shown, std::size_t row,
                          const WorkReport& work) {
  CommandOutcome outcome;
  const auto directory = FolderOfFields(fields, program, fs, outcome);
  if (!directory || row >= shown.size()) return outcome;
  outcome.journal = OpenJournal(*directory, program, fs, outcome, work);
  if (!outcome.journal) return outcome;
  const std::size_t asked = row + 1;
  std::vector<std::string> undone;
  std::string stoppedBecause;
  for (std::size_t i = 0; i < asked && stoppedBecause.empty() && !outcome.error; ++i) {
    // Each command's share of the one work window: its check first, then its
    // undo; the last reaches 100 only at the end.
    const auto share = [&work, i, asked](int from, int to) -> WorkReport {
      return [&work, i, asked, from, to](std::string_view doing, int position) {
        if (!work) return;
        const int within = from + (to - from) * std::min(position, 100) / 100;
        work(doing, static_cast<int>((i * 100 + static_cast<std::size_t>(within)) / asked));
      };
    };
    std::vector<droptable::JournalEntry> history;
    if (auto error = outcome.journal->History(history)) {
      outcome.error = FileErrorReport(*error, 0, program, true, true);
      break;
    }
    // Only what the table showed is taken back, in its order.
    if (history.empty() || !SameCommand(history.front(), shown[i])) {
      stoppedBecause = texts::StoppedBeforeNewHistory(shown[i]);
      break;
    }
    const droptable::UndoSummary preview =
        outcome.journal->PreviewUndo(WorkProgress(share(0, 30), texts::UndoWork));
    if (preview.stoppedBy) {
      outcome.error = FileErrorReport(*preview.stoppedBy, 0, program, true, true);
      break;
    }
    if (!preview.setAside.empty()) {
      stoppedBecause = texts::StoppedBeforeChangedFiles(shown[i], preview.setAside.size());
      break;
    }
    const droptable::UndoSummary undo =
        outcome.journal->UndoLast(WorkProgress(share(30, 99), texts::UndoWork));
    if (undo.stoppedBy) {
      outcome.error = FileErrorReport(*undo.stoppedBy, 0, program, undo.rolledBack, true);
      break;
    }
    undone.push_back(texts::DescribeJournalEntry(*undo.undone));
    // Another program changed a file of it after the check: that file was
    // left alone, so nothing older is taken back over it.
    if (!undo.setAside.empty()) {
      stoppedBecause = texts::StoppedAfterChangedFiles(*undo.undone, undo.setAside.size());
      break;
    }
  }
  Notice notice = ListNotice({texts::UndoneBack(undone.size(), asked)}, undone);
  if (!stoppedBecause.empty()) {
    notice.text.append("\n").append(stoppedBecause);
    notice.warning = true;
  }
  // A file error after some undos: what was taken back comes first.
  if (outcome.error) {
    if (!undone.empty()) outcome.error->text = notice.text + "\n\n" + outcome.error->text;
  } else {
    outcome.notice = std::move(notice);
  }
  TellRecovery(*outcome.journal, outcome);
  return outcome;
}

std::optional<droptable::PreparedCommand> PrepareFromFields(Command command,
                                                            const WindowFields& fields,
                                                            const ProgramPlace& program,
                                                            droptable::FileSystem& fs,
                                                            CommandOutcome& outcome) {
  ResolveFolderField(fields, program, outcome);
  auto prepared = droptable::PrepareCommand(command, outcome.dropDir,
                                            CommandFieldsOf(command, fields), fields.encoding, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&prepared)) {
    outcome.notice = RefusalNoticeFor(*refusal, outcome.dropDir);
    return std::nullopt;
  }
  return std::move(std::get<droptable::PreparedCommand>(prepared));
}

CommandOutcome RunFileCommand(Command command, const WindowFields& fields,
                              const ProgramPlace& program, droptable::FileSystem& fs,
                              const std::function<void(int)>& onBar, const WorkReport& work,
                              const FolderSnapshot* previewed) {
  int bar = 0;
  const auto moveBar = [&](int position) {
    if (position == bar) return;
    bar = position;
    onBar(position);
  };
  onBar(0);

  CommandOutcome outcome;
  const auto prepared = PrepareFromFields(command, fields, program, fs, outcome);
  if (!prepared) return outcome;
  const droptable::PreparedCommand& ready = *prepared;
  droptable::RunOptions options;
  options.progress = [&](const droptable::Progress& progress) {
    moveBar(BarPosition(command, progress));
  };
  // Nothing to work on in a folder without a journal: none is made for it,
  // and the command runs as a dry run does, unless a drop file came meanwhile.
  std::optional<droptable::OperationSummary> unjournaled;
  try {
    if (!previewed) unjournaled = droptable::RunWithoutJournal(ready, fs, options);
  } catch (const std::exception& error) {
    outcome.error = PlainErrorReport(error.what(), program);
    return outcome;
  }
  if (!unjournaled) {
    outcome.journal = OpenJournal(ready.directory, program, fs, outcome, work);
    if (!outcome.journal) return outcome;
  }
  if (previewed) {
    // Applied only to what was shown: under the lock, nothing changes it now.
    std::optional<droptable::FileError> error;
    std::string changed;
    const bool same = StillAsPreviewed(ready.directory, fs, *previewed, error, &changed);
    if (error) {
      outcome.error = FileErrorReport(*error, 0, program, true);
      return outcome;
    }
    if (!same) {
      outcome.notice = Notice{std::string(texts::kChangedSincePreview) + "\n" +
                                  texts::ChangedSincePreviewFile(droptable::DisplayName(changed)),
                              {}};
      return outcome;
    }
  }

  droptable::OperationSummary summary;
  try {
    summary = unjournaled ? std::move(*unjournaled)
                          : droptable::RunCommand(ready, *outcome.journal, options);
  } catch (const std::exception& error) {
    // Not a file error, which comes back as data: running out of memory, in
    // practice; whatever it is, it is reported, never swallowed.
    outcome.error = PlainErrorReport(error.what(), program);
    return outcome;
  }
  // What ran, so that a mistyped input shows where the result is read.
  const std::string inputs = texts::DescribeInputs(command, ready.typed, outcome.dropDir);
  if (summary.refused) {
    outcome.notice =
        Notice{texts::DescribeEncodingRefusal(*summary.refused, droptable::DisplayName), {}};
    outcome.needsEncoding = summary.refused->why == droptable::EncodingRefusal::NoEncodingShown;
  } else if (summary.stoppedBy) {
    outcome.error = FileErrorReport(*summary.stoppedBy, summary.filesWritten, program,
                                    summary.rolledBack, false, summary.leftForRecovery);
    outcome.error->text.append("\n").append(inputs);
  } else {
    if (command == Command::AddToListed) moveBar(100);
    // Nothing found, nothing changed: the bar says so too.
    if (summary.FoundNoItem()) moveBar(0);
    outcome.notice = CompletionNotice(command, summary, ready.typed, inputs);
  }
  if (outcome.journal) TellRecovery(*outcome.journal, outcome);
  return outcome;
}

ErrorReport FileErrorReport(const droptable::FileError& error, std::size_t filesChanged,
                            const ProgramPlace& program, bool rolledBack, bool undo,
                            std::optional<std::size_t> leftForRecovery) {
  const std::vector<std::string> lines = texts::DescribeFileError(error, droptable::DisplayName);
  std::string text = PlatformLine(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) text.append("\n").append(lines[i]);
  if (const std::string advice = texts::FileErrorAdvice(error); !advice.empty())
    text.append("\n").append(advice);
  if (undo && !rolledBack)
    text.append("\n").append(texts::kUndoNotRolledBack);
  else if (rolledBack)
    text.append("\n").append(texts::kRolledBack);
  else if (leftForRecovery)
    text.append("\n").append(texts::LeftForRecovery(*leftForRecovery));
  else if (filesChanged > 0)
    text.append("\n").append(texts::StoppedAfterChanging(filesChanged));
  else
    text.append("\n").append(texts::kStoppedBeforeChanging);
  return {ApplicationTitle(program.file), std::move(text)};
}

ErrorReport PlainErrorReport(const std::string& text, const ProgramPlace& program) {
  return {ApplicationTitle(program.file), PlatformLine(text)};
}

void AppendReportBody(const texts::CommandReport& report,
                      const std::vector<droptable::SkippedFile>& skipped, Notice& notice) {
  for (const std::string& fact : report.facts) notice.text.append("\n").append(fact);
  // Lines the command named: the count and the first few in the notice, all
  // it kept in the details.
  for (const auto& lines : report.named) {
    const std::size_t named = lines.size() - 1;
    for (std::size_t i = 0; i <= std::min(named, kNotedLinesInNotice); ++i)
      notice.text.append("\n").append(lines[i]);
    if (named > kNotedLinesInNotice) notice.text.append("\n  …");
    for (const std::string& line : lines) {
      if (!notice.details.empty()) notice.details.append("\n");
      notice.details.append(line);
    }
  }
  if (skipped.empty()) return;
  notice.text.append("\n").append(texts::SkippedHeading(skipped.size()));
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    if (i < kNamesInNotice)
      notice.text.append("\n  ").append(
          texts::DescribeSkippedFile(skipped[i], droptable::DisplayName, false));
    if (!notice.details.empty()) notice.details.append("\n");
    notice.details.append(texts::DescribeSkippedFile(skipped[i], droptable::DisplayName, true));
  }
  if (skipped.size() > kNamesInNotice)
    notice.text.append("\n  ").append(texts::MoreItems(skipped.size() - kNamesInNotice));
}

Notice CompletionNotice(Command command, const droptable::OperationSummary& summary,
                        const droptable::CommandFields& typed, std::string_view inputs) {
  const texts::CommandReport report =
      texts::ReportCommand(command, summary, typed, droptable::DisplayName);
  Notice notice;
  notice.warning = report.warning;
  notice.text = report.headline;
  if (!inputs.empty()) notice.text.append("\n").append(inputs);
  AppendReportBody(report, summary.skipped, notice);
  // A command that changed nothing keeps nothing to undo.
  if (report.undoable) notice.text.append("\n").append(texts::kUndoHint);
  return notice;
}

std::optional<std::vector<std::string>> MonsterNamesIn(const WindowFields& fields,
                                                       const ProgramPlace& program,
                                                       droptable::FileSystem& fs) {
  std::vector<std::string> names;
  const ResolvedDropDir resolved = ResolveDropDir(fields.folder, program.folder);
  const auto directory = droptable::DropDirectory::Open(resolved.dropDir, fs);
  if (!directory) return std::nullopt;
  std::optional<droptable::SystemError> listing;
  const droptable::NameList files = directory->ListDropFileNames(fs, &listing);
  if (listing) return std::nullopt;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view file = files[i];
    names.push_back(droptable::DisplayName(file.substr(0, file.size() - 4)));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

FoundRows SearchFolder(const WindowFields& fields, const ProgramPlace& program,
                       droptable::FileSystem& fs, const std::string& item) {
  FoundRows found;
  const ResolvedDropDir resolved = ResolveDropDir(fields.folder, program.folder);
  found.folder = texts::SearchedFolder(droptable::DisplayName(resolved.dropDir));
  const auto prepared = droptable::PrepareSearch(resolved.dropDir, item, {}, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&prepared)) {
    found.message = texts::RefusalNotice(*refusal);
    return found;
  }
  const droptable::FindResult result =
      droptable::RunSearch(std::get<droptable::PreparedSearch>(prepared), fs);
  if (result.stoppedBy) {
    found.message = FileErrorReport(*result.stoppedBy, 0, program, true).text;
    return found;
  }
  // The line under the table, and what was not searched.
  std::string notSearched = texts::SubfoldersLeftAlone(result.txtInSubfolders);
  found.unfollowedCalls =
      texts::DescribeUnfollowedCalls(result.unfollowedCalls, droptable::DisplayName);
  // The calls not followed, counted and the first named; all of them, and
  // a table's namesakes, in the message's details.
  const std::string calls =
      texts::DescribeUnfollowedCallsBriefly(result.unfollowedCalls, droptable::DisplayName);
  if (!calls.empty()) notSearched += (notSearched.empty() ? "" : "；") + calls;
  const auto withSubfolders = [&](std::string message) {
    return notSearched.empty() ? message : message + "；" + notSearched;
  };
  if (result.entries.empty()) {
    found.message = withSubfolders(std::string(texts::kNothingFound));
    return found;
  }
  for (const droptable::FoundEntry& entry : result.entries) {
    found.rows.push_back(texts::DescribeFound(entry, droptable::DisplayName));
    found.monsters.push_back(droptable::DisplayName(entry.monster));
  }
  found.message = withSubfolders(texts::FoundSummary(result.entries));
  return found;
}

std::string ChooserStartFolder(const WindowFields& fields, const ProgramPlace& program,
                               droptable::FileSystem& fs) {
  std::string folder = ResolveDropDir(fields.folder, program.folder).dropDir;
  while (!folder.empty()) {
    droptable::EntryInfo info;
    if (!fs.Inspect(folder, info, true) && info.kind == droptable::EntryKind::Directory)
      return folder;
    // Up one folder: the separators at the end, then the last name.
    while (!folder.empty() && fs.IsSeparator(folder.back())) folder.pop_back();
    while (!folder.empty() && !fs.IsSeparator(folder.back())) folder.pop_back();
  }
  return folder;
}

std::string DetailsInPart(const std::string& details, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t line = 0; line < lines; ++line) {
    end = details.find('\n', end);
    if (end == std::string::npos) return details;
    ++end;
  }
  if (end == details.size()) return details;  // a closing line break, nothing after it
  // The lines left, a closing line break ending the last of them.
  const std::string_view rest = std::string_view(details).substr(end);
  const auto more = std::count(rest.begin(), rest.end(), '\n') + (rest.ends_with('\n') ? 0 : 1);
  return details.substr(0, end) + texts::DetailsCutShort(static_cast<std::size_t>(more));
}

std::string ApplicationTitle(const std::string& programPath) {
  std::string name = programPath.substr(programPath.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

std::string MakerLinkText() {
  const std::string_view url = kMakerUrl;
  const std::size_t scheme = url.find("://");
  return std::string(scheme == std::string_view::npos ? url : url.substr(scheme + 3));
}

std::string LinkNotOpenedNotice() { return texts::LinkNotOpened(kMakerUrl); }

}  // namespace droprate::window
