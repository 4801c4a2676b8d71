#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "cli/unified_diff.h"
#include "droptable/codepage.h"
#include "droptable/command.h"
#include "droptable/journal.h"
#include "droptable/system_file_system.h"
#include "texts/texts.h"

namespace droprate::cli {

namespace {

using droptable::Command;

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

constexpr std::string_view kVersion = "droprate-cli " DROPRATE_VERSION;

constexpr const char* kDescription =
    "批量调整怪物爆率文件 / Edit monsters' drop files in bulk.\n"
    "每个怪物一个文件 <怪物>.txt，每行如 \"1/100 斧头\"。\n"
    "One file per monster, <monster>.txt; each line like \"1/100 Axe\".";

constexpr const char* kFooter =
    "退出码 / exit status: 0 完成 done; 1 输入被拒绝，或目录正被另一个命令修改，未改动文件\n"
    "  refused or the folder busy, nothing touched; 2 文件错误，命令中止 stopped by a file error;\n"
    "  3 完成，但有文件或怪物被跳过 done, some skipped.\n"
    "每个命令要么全部完成，要么不改动任何文件；最近的命令可以用 undo 撤销。\n"
    "Every command is all or nothing; the recent ones can be undone with undo.";

// How long a command waits for another one on the same folder to end.
constexpr std::chrono::seconds kLockWait{10};

void AddDropDir(CLI::App& command, Arguments& args) {
  command.add_option("DROP_DIR", args.dropDir,
                     "爆率目录，默认为当前目录 / drop directory, the current folder by default");
}

void AddItemAndRate(CLI::App& command, Arguments& args) {
  command.add_option("--rate", args.rate, "爆率分母 N，即 1/N / the denominator N of 1/N");
  command.add_option("--item", args.item, "物品的名称 / item name");
  command
      .add_option("--monster", args.monsters,
                  "只处理这个怪物的文件，可重复 / only this monster's file; repeatable")
      ->allow_extra_args(false);
}

Command ChooseCommand(const std::string& name, const Arguments& args) {
  const bool listed = !args.monsters.empty();
  if (name == "scale") return args.filterByItem ? Command::ScaleItem : Command::ScaleAll;
  if (name == "add") return listed ? Command::AddToListed : Command::AddToAll;
  return listed ? Command::RemoveFromListed : Command::RemoveFromAll;
}

// Shows "done/total" on one terminal line, at most every tenth of a second.
// It is moved with carriage returns and cleared with blanks only: no
// terminal sequences, which a console may not understand.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  void Clear() {
    if (shown_) err_ << "\r" << std::string(columns_, ' ') << "\r" << std::flush;
    shown_ = false;
  }
  void Update(std::size_t done, std::size_t total) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    const std::string line =
        "处理中 / working: " + std::to_string(done) + "/" + std::to_string(total);
    columns_ = std::max(columns_, Columns(line));
    err_ << "\r" << line << std::flush;
  }

 private:
  // A Chinese character takes two columns, ASCII one.
  static std::size_t Columns(std::string_view utf8) {
    std::size_t columns = 0;
    for (const char c : utf8) {
      const auto byte = static_cast<unsigned char>(c);
      columns += byte < 0x80 ? 1 : byte >= 0xE0 ? 2 : 0;
    }
    return columns;
  }

  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::size_t columns_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// The list's rules apply to --monster as to the window's list.
std::variant<std::vector<std::string>, droptable::Refusal> ListedNames(
    const std::vector<std::string>& typed) {
  std::vector<std::string> names;
  for (const std::string& name : typed) {
    auto listed = droptable::ListedMonsterName(name);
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

// A file error: the platform's line, the file and the reason, and what to do
// where our own checks know more than the system said.
void PrintFileError(std::ostream& err, const droptable::FileError& error) {
  PrintLines(err, texts::DescribeFileError(error, droptable::DisplayName));
  if (error.cause != droptable::FileErrorCause::System)
    err << texts::FileErrorAdvice(error) << "\n";
}

// The folder's journal, after putting right what a killed command left; or
// the exit status when another command holds the folder (after waiting) or
// the journal fails.
std::variant<droptable::JournalSession, int> OpenJournal(const droptable::DropDirectory& directory,
                                                         droptable::FileSystem& fs,
                                                         std::ostream& err) {
  auto opened = droptable::JournalSession::Open(directory, fs, kLockWait);
  if (auto* refusal = std::get_if<droptable::JournalRefusal>(&opened)) {
    if (refusal->busy) {
      err << texts::kBusy << " / another command is changing this folder\n";
      return kRefused;
    }
    PrintFileError(err, *refusal->error);
    return kFileError;
  }
  auto& journal = std::get<droptable::JournalSession>(opened);
  if (journal.recovery().happened()) err << texts::DescribeRecovery(journal.recovery()) << "\n";
  return std::move(journal);
}

int Execute(Command command, const Arguments& args, std::ostream& out, std::ostream& err,
            bool showProgress) {
  const droptable::EncodingChoice encoding = args.encoding == "gbk" ? droptable::EncodingChoice::Gbk
                                             : args.encoding == "utf-8"
                                                 ? droptable::EncodingChoice::Utf8
                                                 : droptable::EncodingChoice::Auto;
  droptable::FileSystem& fs = droptable::SystemFileSystem();

  droptable::CommandFields fields{args.factor, args.item, args.rate, {}};
  auto names = ListedNames(args.monsters);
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

  ProgressLine progress(err, showProgress && !args.dryRun);
  UnifiedDiffWriter diff(out, droptable::DisplayName, droptable::DecodeForDisplay);
  droptable::RunOptions options;
  options.dryRun = args.dryRun;
  options.progress = [&](const droptable::Progress& p) { progress.Update(p.done, p.total); };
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
  } else {
    auto opened = OpenJournal(prepared_.directory, fs, err);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    journal.emplace(std::move(std::get<droptable::JournalSession>(opened)));
  }

  droptable::OperationSummary summary;
  try {
    summary = journal ? droptable::RunCommand(prepared_, *journal, options)
                      : droptable::PreviewCommand(prepared_, fs, options);
  } catch (const std::bad_alloc&) {
    progress.Clear();
    err << "内存不足 / out of memory\n";
    return kFileError;
  }
  progress.Clear();

  if (summary.refused) {
    err << texts::DescribeEncodingRefusal(*summary.refused, droptable::DisplayName) << "\n";
    return kRefused;
  }
  if (summary.stoppedBy) {
    PrintFileError(err, *summary.stoppedBy);
    if (summary.rolledBack) {
      err << texts::kRolledBack << " / stopped, no file was changed\n";
    } else {
      err << "命令已停止，此前已完成 / stopped; done before the error: "
          << texts::DescribeCounts(summary) << "\n";
      PrintLines(err, texts::DescribeSkipped(summary, droptable::DisplayName));
    }
    return kFileError;
  }
  if (args.dryRun)
    out << "演练，没有改动任何文件 / dry run, nothing was changed\n";
  else
    out << texts::CompletionNotice(command) << "\n";
  out << texts::DescribeCounts(summary) << "\n";
  if (const std::string encodingLine = texts::DescribeEncoding(summary); !encodingLine.empty())
    out << encodingLine << "\n";
  PrintLines(out, texts::DescribeLineBreaksOnly(summary, droptable::DisplayName));
  PrintLines(err, texts::DescribeNotUnderstood(summary, droptable::DisplayName));
  PrintLines(err, texts::DescribeCapped(summary, droptable::DisplayName));
  const auto skipped = texts::DescribeSkipped(summary, droptable::DisplayName);
  PrintLines(err, skipped);
  // Older commands leave the journal once the result is out.
  if (journal) journal->Prune();
  return skipped.empty() ? kDone : kSkipped;
}

// The journal of the folder a journal command names, or the exit status.
std::variant<droptable::JournalSession, int> JournalOfFolder(const Arguments& args,
                                                             std::ostream& err) {
  droptable::FileSystem& fs = droptable::SystemFileSystem();
  const std::string dropDir = args.dropDir.empty() ? std::string(".") : args.dropDir;
  auto directory = droptable::DropDirectory::Open(dropDir, fs);
  if (!directory) {
    PrintRefusal(err, droptable::Refusal::DropDirMissing, dropDir);
    return kRefused;
  }
  return OpenJournal(*directory, fs, err);
}

int Recover(const Arguments& args, std::ostream& out, std::ostream& err) {
  auto opened = JournalOfFolder(args, err);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  if (!std::get<droptable::JournalSession>(opened).recovery().happened())
    out << "没有需要恢复的命令 / nothing to recover\n";
  return kDone;
}

int History(const Arguments& args, std::ostream& out, std::ostream& err) {
  auto opened = JournalOfFolder(args, err);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  std::vector<droptable::JournalEntry> history;
  if (auto error = std::get<droptable::JournalSession>(opened).History(history)) {
    PrintFileError(err, *error);
    return kFileError;
  }
  if (history.empty()) out << texts::kNothingToUndo << " / no kept commands\n";
  for (const auto& entry : history) out << texts::DescribeJournalEntry(entry) << "\n";
  return kDone;
}

int Undo(const Arguments& args, std::ostream& out, std::ostream& err) {
  auto opened = JournalOfFolder(args, err);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  const droptable::UndoSummary undo = std::get<droptable::JournalSession>(opened).UndoLast();
  if (undo.stoppedBy) {
    PrintFileError(err, *undo.stoppedBy);
    if (undo.rolledBack)
      err << texts::kRolledBack << " / stopped, no file was changed\n";
    else
      err << texts::kUndoNotRolledBack
          << " / stopped; the next command first puts back what the undo restored\n";
    return kFileError;
  }
  const auto lines = texts::DescribeUndo(undo, droptable::DisplayName);
  if (!undo.undone) {
    err << lines.front() << " / nothing to undo\n";
    return kRefused;
  }
  PrintLines(out, lines);
  return undo.setAside.empty() ? kDone : kSkipped;
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool showProgress) {
  Arguments args;
  CLI::App app{kDescription, "droprate-cli"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string(kVersion), "显示版本 / show the version");
  app.require_subcommand(1);
  // A folder such as /srv/drops is a folder on every platform, never an option.
  app.allow_windows_style_options(false);
  app.add_flag("--dry-run", args.dryRun,
               "只显示将要做的改动（统一差异格式），不写任何文件 / "
               "show what would change as a unified diff, write nothing");
  app.add_option("--encoding", args.encoding,
                 "爆率文件的编码：auto（默认，每个文件按内容判断）、gbk 或 utf-8 / the drop "
                 "files' encoding: auto (the default, each file by its content), gbk or utf-8")
      ->check(CLI::IsMember({"auto", "gbk", "utf-8"}, CLI::ignore_case))
      ->transform([](std::string value) {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
      });

  CLI::App* scale =
      app.add_subcommand("scale",
                         "把每条爆率的分母乘以倍率：1/100 变为 1/(100×倍率) / "
                         "multiply each denominator by the factor: 1/100 becomes 1/(100 × factor)");
  scale->add_option("--factor", args.factor, "倍率，不小于0 / the factor, 0 or more");
  scale->add_option("--item", args.item, "只调整这个物品的爆率 / only this item's entries");
  AddDropDir(*scale, args);

  CLI::App* add =
      app.add_subcommand("add",
                         "向每个爆率文件（或 --monster 列出的怪物）追加 \"1/N 物品\" / "
                         "append \"1/N item\" to every drop file, or to the --monster files");
  AddItemAndRate(*add, args);
  AddDropDir(*add, args);

  CLI::App* remove = app.add_subcommand("remove",
                                        "删除物品的 1/N 爆率条目（注释行保留） / "
                                        "delete the item's 1/N entries, comment lines kept");
  AddItemAndRate(*remove, args);
  AddDropDir(*remove, args);

  CLI::App* recover = app.add_subcommand(
      "recover", "只把被中断的命令撤回或完成 / only put right what a killed command left");
  AddDropDir(*recover, args);
  CLI::App* undo = app.add_subcommand(
      "undo",
      "撤销最近一次修改；之后改动过的文件保持不变 / take back the newest kept command; files "
      "changed since are left alone");
  AddDropDir(*undo, args);
  CLI::App* history = app.add_subcommand(
      "history", "列出可以撤销的修改，最新的在前 / list the kept commands, newest first");
  AddDropDir(*history, args);

  for (CLI::App* command : {scale, add, remove, recover, undo, history}) command->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error, out, err);
    return status == 0 ? kDone : kRefused;
  }
  args.filterByItem = scale->count("--item") > 0;

  const std::string name = app.get_subcommands().front()->get_name();
  if (name == "recover") return Recover(args, out, err);
  if (name == "undo") return Undo(args, out, err);
  if (name == "history") return History(args, out, err);
  return Execute(ChooseCommand(name, args), args, out, err, showProgress);
}

}  // namespace droprate::cli
