#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/columns.h"
#include "cli/progress_line.h"
#include "cli/unified_diff.h"
#include "droptable/codepage.h"
#include "droptable/command.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "texts/command_line.h"
#include "texts/texts.h"

namespace droprate::cli {

namespace {

using droptable::Command;
namespace words = texts::cli;

// Subcommands share these fields: --item of scale, add, remove and find all fill the same string.
// They cannot collide because Run requires exactly one subcommand. Fields left empty are judged
// later, when the command is prepared.
struct Arguments {
  bool dryRun = false;
  std::string encoding = "auto";
  std::string factor;
  std::string item;
  std::string rate;
  std::vector<std::string> monsters;
  std::string dropDir;
  bool filterByItem = false;  // scale was given --item
};

// The two literals are joined at compile time, so DROPRATE_VERSION has to expand to a string
// literal.
constexpr std::string_view kVersion = "droprate-cli " DROPRATE_VERSION;

// How long a command waits for another one on the same folder to end.
constexpr std::chrono::seconds kLockWait{10};

// The folder is optional: left out, dropDir stays empty and the handlers use "." instead.
void AddDropDir(CLI::App& command, Arguments& args) {
  command.add_option("DROP_DIR", args.dropDir, words::kDropDirHelp);
}

// A vector option would otherwise take every word that follows it. With extra arguments off, each
// --monster takes one name, so in "--monster A drops" the word drops is still the folder.
void AddItemAndRate(CLI::App& command, Arguments& args) {
  command.add_option("--rate", args.rate, words::kRateHelp);
  command.add_option("--item", args.item, words::kItemHelp);
  command.add_option("--monster", args.monsters, words::kMonsterHelp)->allow_extra_args(false);
}

// Expects only scale, add or remove; any name other than the first two is taken as remove. For add
// and remove a single --monster is enough to choose the listed form, while scale looks only at
// whether --item was given.
Command ChooseCommand(const std::string& name, const Arguments& args) {
  const bool listed = !args.monsters.empty();
  if (name == "scale") return args.filterByItem ? Command::ScaleItem : Command::ScaleAll;
  if (name == "add") return listed ? Command::AddToListed : Command::AddToAll;
  return listed ? Command::RemoveFromListed : Command::RemoveFromAll;
}

// The list's rules apply to --monster as to the window's list.
std::variant<std::vector<std::string>, droptable::Refusal> ListedNames(
    const std::vector<std::string>& typed, const droptable::FileSystem& fs) {
  std::vector<std::string> names;
  for (const std::string& name : typed) {
    auto listed = droptable::ListedMonsterName(name, fs.NamesIgnoreCase());
    if (const auto* refusal = std::get_if<droptable::Refusal>(&listed)) return *refusal;
    names.push_back(std::move(std::get<std::string>(listed)));
  }
  return names;
}

void PrintLines(std::ostream& stream, const std::vector<std::string>& lines) {
  for (const auto& line : lines) stream << line << "\n";
}

// A refusal; for a folder that is not there, which folder was looked for.
void PrintRefusal(std::ostream& err, droptable::Refusal refusal, std::string_view folder) {
  err << texts::RefusalNotice(refusal) << "\n";
  if (refusal == droptable::Refusal::DropDirMissing)
    PrintLines(err, texts::DescribeMissingFolder(folder));
}

// A file error: what could not be done to which file, the platform's line
// after it, the reason, and what to do where our own checks know more than
// the system said.
void PrintFileError(std::ostream& err, const droptable::FileError& error) {
  PrintLines(err, texts::DescribeFileError(error, droptable::DisplayName,
                                           texts::FileErrorFirstLine::Chinese));
  if (error.cause != droptable::FileErrorCause::System)
    err << texts::FileErrorAdvice(error) << "\n";
}

// The folder's journal, after putting right what a killed command left; or
// the exit status when another command holds the folder (after waiting) or
// the journal fails.
std::variant<droptable::JournalSession, int> OpenJournal(const droptable::DropDirectory& directory,
                                                         droptable::FileSystem& fs,
                                                         std::ostream& err,
                                                         ProgressLine& progress) {
  auto opened = droptable::JournalSession::Open(directory, fs, kLockWait,
                                                progress.Report(words::OpeningProgress));
  progress.Clear();
  if (auto* refusal = std::get_if<droptable::JournalRefusal>(&opened)) {
    if (refusal->busy) {
      err << words::Bilingual(texts::kBusy, words::kBusyEnglish) << "\n";
      return kRefused;
    }
    PrintFileError(err, *refusal->error);
    return kFileError;
  }
  auto& journal = std::get<droptable::JournalSession>(opened);
  if (journal.recovery().happened()) err << texts::DescribeRecovery(journal.recovery()) << "\n";
  return std::move(journal);
}

void DeleteLater(const droptable::SetAsideFolders& setAside, const StartDetached& startDetached) {
  droptable::DeleteLater(droptable::SystemFileSystem(), setAside, startDetached);
}

int Execute(Command command, const Arguments& args, std::ostream& out, std::ostream& err,
            bool showProgress, const StartDetached& startDetached) {
  const droptable::EncodingChoice encoding = args.encoding == "gbk" ? droptable::EncodingChoice::Gbk
                                             : args.encoding == "utf-8"
                                                 ? droptable::EncodingChoice::Utf8
                                                 : droptable::EncodingChoice::Auto;
  droptable::FileSystem& fs = droptable::SystemFileSystem();

  droptable::CommandFields fields{args.factor, args.item, args.rate, {}};
  auto names = ListedNames(args.monsters, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&names)) {
    err << texts::RefusalNotice(*refusal) << "\n";
    return kRefused;
  }
  fields.monsters = std::move(std::get<std::vector<std::string>>(names));
  const std::string dropDir = args.dropDir.empty() ? std::string(".") : args.dropDir;
  auto prepared = droptable::PrepareCommand(command, dropDir, fields, encoding, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&prepared)) {
    PrintRefusal(err, *refusal, dropDir);
    return kRefused;
  }

  // Not beside a dry run's diff, which may go to the same terminal.
  ProgressLine progress(err, showProgress && !args.dryRun);
  UnifiedDiffWriter diff(out, droptable::DisplayName, droptable::DecodeForDisplay);
  droptable::RunOptions options;
  options.dryRun = args.dryRun;
  options.progress = progress.Report(words::CommandProgress);
  if (args.dryRun) options.listener = &diff;

  const auto& prepared_ = std::get<droptable::PreparedCommand>(prepared);
  // A dry run neither locks nor puts anything right; it only says so.
  std::optional<droptable::JournalSession> journal;
  if (args.dryRun) {
    bool pending = false;
    if (auto error = droptable::JournalSession::CheckForDryRun(prepared_.directory, fs, pending)) {
      PrintFileError(err, *error);
      return kFileError;
    }
    if (pending) err << texts::kRecoveryPending << "\n";
  }

  droptable::OperationSummary summary;
  try {
    // Nothing to work on in a folder without a journal: the run is a dry
    // run, and no journal is made for it, unless a drop file came meanwhile.
    std::optional<droptable::OperationSummary> unjournaled;
    if (args.dryRun)
      unjournaled = droptable::PreviewCommand(prepared_, fs, options);
    else
      unjournaled = droptable::RunWithoutJournal(prepared_, fs, options);
    if (!unjournaled) {
      auto opened = OpenJournal(prepared_.directory, fs, err, progress);
      if (const int* status = std::get_if<int>(&opened)) return *status;
      journal.emplace(std::move(std::get<droptable::JournalSession>(opened)));
    }
    summary =
        unjournaled ? std::move(*unjournaled) : droptable::RunCommand(prepared_, *journal, options);
  } catch (const std::bad_alloc&) {
    progress.Clear();
    err << words::kOutOfMemory << "\n";
    return kFileError;
  }
  progress.Clear();

  if (summary.refused) {
    err << texts::DescribeEncodingRefusal(*summary.refused, droptable::DisplayName) << "\n";
    if (summary.refused->why == droptable::EncodingRefusal::NoEncodingShown)
      err << words::kChooseEncoding << "\n";
    return kRefused;
  }
  if (summary.stoppedBy) {
    PrintFileError(err, *summary.stoppedBy);
    if (summary.rolledBack) {
      err << words::Bilingual(texts::kRolledBack, words::kRolledBackEnglish) << "\n";
    } else if (summary.leftForRecovery) {
      err << texts::LeftForRecovery(*summary.leftForRecovery) << "\n"
          << words::LeftForRecoveryEnglish(*summary.leftForRecovery) << "\n";
    } else {
      err << words::kStoppedAfter << texts::DescribeCounts(summary) << "\n";
      PrintLines(err, texts::DescribeSkipped(summary, droptable::DisplayName));
    }
    return kFileError;
  }
  const texts::CommandReport report =
      texts::ReportCommand(command, summary, prepared_.typed, droptable::DisplayName);
  // No drop file, or nothing of the item anywhere: nothing was changed, and
  // nothing is kept. Only what looked for an item refuses.
  if (report.foundNothing || report.noDropFiles) {
    (report.foundNothing ? err : out) << report.headline << "\n";
    PrintLines(err, report.facts);
    // A table it could not reach may hold the item.
    for (const auto& lines : report.named) PrintLines(err, lines);
    PrintLines(err, texts::DescribeSkipped(summary, droptable::DisplayName));
    return report.foundNothing ? kRefused : kDone;
  }
  out << (args.dryRun ? words::kDryRunDone : texts::CompletionNotice(command)) << "\n";
  for (const std::string& fact : report.facts) out << fact << "\n";
  for (const auto& lines : report.named) PrintLines(err, lines);
  const auto skipped = texts::DescribeSkipped(summary, droptable::DisplayName);
  PrintLines(err, skipped);
  // Older commands leave the journal once the result is out: set aside at
  // once, deleted where nobody waits for it.
  if (journal) {
    const droptable::SetAsideFolders setAside = journal->SetAsideOldest();
    journal.reset();
    DeleteLater(setAside, startDetached);
  }
  return skipped.empty() ? kDone : kSkipped;
}

// The journal of the folder a journal command names, or the exit status.
std::variant<droptable::JournalSession, int> JournalOfFolder(const Arguments& args,
                                                             std::ostream& err,
                                                             ProgressLine& progress) {
  droptable::FileSystem& fs = droptable::SystemFileSystem();
  const std::string dropDir = args.dropDir.empty() ? std::string(".") : args.dropDir;
  auto directory = droptable::DropDirectory::Open(dropDir, fs);
  if (!directory) {
    PrintRefusal(err, droptable::Refusal::DropDirMissing, dropDir);
    return kRefused;
  }
  return OpenJournal(*directory, fs, err, progress);
}

int Recover(const Arguments& args, std::ostream& out, std::ostream& err, bool showProgress,
            const StartDetached& startDetached) {
  droptable::SetAsideFolders setAside;
  {
    ProgressLine progress(err, showProgress);
    auto opened = JournalOfFolder(args, err, progress);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    auto& journal = std::get<droptable::JournalSession>(opened);
    if (!journal.recovery().happened()) out << words::kNothingToRecover << "\n";
    setAside = journal.TakeSetAside();
  }
  DeleteLater(setAside, startDetached);
  return kDone;
}

int History(const Arguments& args, std::ostream& out, std::ostream& err, bool showProgress,
            const StartDetached& startDetached) {
  std::vector<droptable::JournalEntry> history;
  droptable::SetAsideFolders setAside;
  {
    ProgressLine progress(err, showProgress);
    auto opened = JournalOfFolder(args, err, progress);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    auto& journal = std::get<droptable::JournalSession>(opened);
    setAside = journal.TakeSetAside();
    if (auto error = journal.History(history)) {
      PrintFileError(err, *error);
      return kFileError;
    }
  }
  DeleteLater(setAside, startDetached);
  if (history.empty())
    out << words::Bilingual(texts::kNothingToUndo, words::kNoKeptCommandsEnglish) << "\n";
  for (const auto& entry : history) out << texts::DescribeJournalEntry(entry) << "\n";
  return kDone;
}

int Undo(const Arguments& args, std::ostream& out, std::ostream& err, bool showProgress,
         const StartDetached& startDetached) {
  droptable::UndoSummary undo;
  droptable::SetAsideFolders setAside;
  {
    ProgressLine progress(err, showProgress);
    auto opened = JournalOfFolder(args, err, progress);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    auto& journal = std::get<droptable::JournalSession>(opened);
    undo = journal.UndoLast(progress.Report(words::UndoProgress));
    progress.Clear();
    setAside = journal.SetAsideOldest();
  }
  // The undone command's files are deleted where nobody waits for them.
  DeleteLater(setAside, startDetached);
  if (undo.stoppedBy) {
    PrintFileError(err, *undo.stoppedBy);
    if (undo.rolledBack)
      err << words::Bilingual(texts::kRolledBack, words::kRolledBackEnglish) << "\n";
    else
      err << words::Bilingual(texts::kUndoNotRolledBack, words::kUndoNotRolledBackEnglish) << "\n";
    return kFileError;
  }
  if (!undo.undone) {
    err << words::Bilingual(texts::kNothingToUndo, words::kNothingToUndoEnglish) << "\n";
    return kRefused;
  }
  const texts::UndoReport report = texts::DescribeUndo(undo, droptable::DisplayName);
  PrintLines(out, report.heading);
  for (const std::string& name : report.setAside) out << "  " << name << "\n";
  return undo.setAside.empty() ? kDone : kSkipped;
}

// Where an item drops, or what the listed monsters drop: a header line, a
// line of tab-separated cells per entry, then how many monsters and the
// most common and the rarest chance.
int Find(const Arguments& args, std::ostream& out, std::ostream& err) {
  droptable::FileSystem& fs = droptable::SystemFileSystem();
  auto names = ListedNames(args.monsters, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&names)) {
    err << texts::RefusalNotice(*refusal) << "\n";
    return kRefused;
  }
  const std::string dropDir = args.dropDir.empty() ? std::string(".") : args.dropDir;
  const auto prepared =
      droptable::PrepareSearch(dropDir, args.item, std::get<std::vector<std::string>>(names), fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&prepared)) {
    PrintRefusal(err, *refusal, dropDir);
    return kRefused;
  }
  const auto& search = std::get<droptable::PreparedSearch>(prepared);
  const droptable::FindResult found = droptable::RunSearch(search, fs);
  if (found.stoppedBy) {
    PrintFileError(err, *found.stoppedBy);
    return kFileError;
  }
  // One row a line and one cell a column: a tab or a line break inside a
  // cell (a line's own tabs, a name) is shown as a blank.
  const auto printRow = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string cell = cells[i];
      std::replace_if(
          cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
          ' ');
      out << (i ? "\t" : "") << cell;
    }
    out << "\n";
  };
  if (found.txtInSubfolders > 0) err << texts::SubfoldersLeftAlone(found.txtInSubfolders) << "\n";
  for (const droptable::SkippedFile& skipped : found.skipped)
    err << texts::DescribeSkippedFile(skipped, droptable::DisplayName, true) << "\n";
  PrintLines(err, texts::DescribeUnfollowedCalls(found.unfollowedCalls, droptable::DisplayName));
  if (found.entries.empty()) {
    err << (search.item ? words::Bilingual(texts::kNothingFound, words::kNothingFoundEnglish)
                        : words::Bilingual(texts::kNoEntries, words::kNoEntriesEnglish))
        << "\n";
    return kRefused;
  }
  printRow(texts::FoundColumns());
  for (const droptable::FoundEntry& entry : found.entries)
    printRow(texts::DescribeFound(entry, droptable::DisplayName));
  out << texts::FoundSummary(found.entries) << "\n";
  return kDone;
}

// The help with the options' descriptions in one column however many
// Chinese characters the options' names hold (CLI11 counts bytes).
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool positional) const override {
    const std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
    const std::size_t width = get_column_width();
    const std::string indent(width, ' ');
    const std::size_t columns = Columns(name);
    std::string line = name + (columns < width ? std::string(width - columns, ' ') : "\n" + indent);
    for (const char c : make_option_desc(option)) {
      line += c;
      if (c == '\n') line += indent;
    }
    return line + "\n";
  }
};

// A subcommand with the help's Chinese words: its own help flag (CLI11
// gives a subcommand its parent's before its option defaults, so under the
// parent's English heading) and its heading in the parent's help.
CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& help) {
  CLI::App* command = app.add_subcommand(name, help);
  command->set_help_flag("-h,--help", words::kHelpHelp);
  command->group(words::kCommandsHeading);
  return command;
}

// The option a parser's message names ("--factor: ...", "Could not
// convert: --dry-run = ..."), of the app or the command it chose.
const CLI::Option* OptionOfMessage(const CLI::App& app, const std::string& message) {
  std::size_t at = 0;
  while ((at = message.find('-', at)) != std::string::npos) {
    const std::size_t end = std::min(message.find_first_of(": =", at), message.size());
    const std::string name = message.substr(at, end - at);
    if (const CLI::Option* option = app.get_option_no_throw(name)) return option;
    for (const CLI::App* command : app.get_subcommands())
      if (const CLI::Option* option = command->get_option_no_throw(name)) return option;
    at = end;
  }
  return nullptr;
}

// An argument mistake worded as the command line's other lines are, from
// the parser's error by its type and what it left unparsed.
std::string DescribeParseError(const CLI::App& app, const CLI::Error& error) {
  using words::ArgumentMistake;
  const std::string message = error.what();
  const std::vector<std::string> extras = app.remaining(true);
  const auto isOption = [](const std::string& word) { return word.starts_with('-'); };
  ArgumentMistake mistake = ArgumentMistake::Other;
  std::string what;
  if (dynamic_cast<const CLI::RequiredError*>(&error) && app.get_subcommands().empty()) {
    // Nothing named a command: the first word left over is where it goes.
    const auto word = std::find_if_not(extras.begin(), extras.end(), isOption);
    if (word != extras.end()) {
      mistake = ArgumentMistake::UnknownCommand;
      what = *word;
    } else if (!extras.empty()) {
      mistake = ArgumentMistake::UnknownOption;
      what = extras.front();
    } else {
      mistake = ArgumentMistake::NoCommand;
    }
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    // An option the command has not is the mistake, whatever else is left.
    const auto option = std::find_if(extras.begin(), extras.end(), isOption);
    if (option != extras.end()) {
      mistake = ArgumentMistake::UnknownOption;
      what = *option;
    } else {
      mistake = ArgumentMistake::ExtraArguments;
      for (const std::string& word : extras) what += (what.empty() ? "" : " ") + word;
    }
  } else if (const CLI::Option* option = OptionOfMessage(app, message)) {
    what = option->get_name();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
      // Given more often than it takes values, or once without its value.
      mistake = static_cast<int>(option->count()) > option->get_items_expected_max()
                    ? ArgumentMistake::RepeatedOption
                    : ArgumentMistake::MissingValue;
    else if (dynamic_cast<const CLI::ValidationError*>(&error) ||
             dynamic_cast<const CLI::ConversionError*>(&error))
      mistake = ArgumentMistake::ValueNotAllowed;
  }
  return words::DescribeArgumentMistake(mistake, what, message) + "\n" +
         std::string(words::kSeeHelp) + "\n";
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool showProgress,
        const StartDetached& startDetached) {
  // What a command left to delete later: only folders set aside in a
  // journal's folder are touched, whatever the arguments name.
  if (argc >= 2 &&
      droptable::RunDeleteSetAside(droptable::SystemFileSystem(), {argv + 1, argv + argc}))
    return kDone;
  Arguments args;
  CLI::App app{words::kDescription, "droprate-cli"};
  app.footer(words::kFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  for (const words::HelpLabel& label : words::kHelpLabels)
    app.get_formatter()->label(label.key, label.word);
  app.failure_message([](const CLI::App* parsed, const CLI::Error& error) {
    return DescribeParseError(*parsed, error);
  });
  // The options' heading; the help flag, made before it, is made again.
  app.option_defaults()->group(words::kOptionsHeading);
  app.set_help_flag("-h,--help", words::kHelpHelp);
  app.set_version_flag("--version", std::string(kVersion), words::kVersionHelp);
  app.require_subcommand(1);
  // A folder such as /srv/drops is a folder on every platform, never an option.
  app.allow_windows_style_options(false);
  app.add_flag("--dry-run", args.dryRun, words::kDryRunHelp);
  app.add_option("--encoding", args.encoding, words::kEncodingHelp)
      ->option_text(words::kEncodingChoices)
      ->check(CLI::IsMember({"auto", "gbk", "utf-8"}, CLI::ignore_case))
      ->transform([](std::string value) {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
      });

  CLI::App* scale = AddCommand(app, "scale", words::kScaleHelp);
  scale->add_option("--factor", args.factor, words::kFactorHelp);
  scale->add_option("--item", args.item, words::kScaleItemHelp);
  AddDropDir(*scale, args);

  CLI::App* add = AddCommand(app, "add", words::kAddHelp);
  AddItemAndRate(*add, args);
  AddDropDir(*add, args);

  CLI::App* remove = AddCommand(app, "remove", words::kRemoveHelp);
  AddItemAndRate(*remove, args);
  AddDropDir(*remove, args);

  CLI::App* recover = AddCommand(app, "recover", words::kRecoverHelp);
  AddDropDir(*recover, args);
  CLI::App* undo = AddCommand(app, "undo", words::kUndoHelp);
  AddDropDir(*undo, args);
  CLI::App* history = AddCommand(app, "history", words::kHistoryHelp);
  AddDropDir(*history, args);
  CLI::App* find = AddCommand(app, "find", words::kFindHelp);
  find->add_option("--item", args.item, words::kFindItemHelp);
  find->add_option("--monster", args.monsters, words::kFindMonsterHelp)->allow_extra_args(false);
  AddDropDir(*find, args);

  for (CLI::App* command : {scale, add, remove, recover, undo, history, find})
    command->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error, out, err);
    return status == 0 ? kDone : kRefused;
  }
  args.filterByItem = scale->count("--item") > 0;

  const std::string name = app.get_subcommands().front()->get_name();
  if (name == "recover") return Recover(args, out, err, showProgress, startDetached);
  if (name == "undo") return Undo(args, out, err, showProgress, startDetached);
  if (name == "history") return History(args, out, err, showProgress, startDetached);
  if (name == "find") return Find(args, out, err);
  return Execute(ChooseCommand(name, args), args, out, err, showProgress, startDetached);
}

}  // namespace droprate::cli
