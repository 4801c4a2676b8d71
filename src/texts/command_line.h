#pragma once
// The words of droprate-cli: its help and the lines it prints around the
// shared texts (texts.h). A line an operator may paste into a search or a
// script has a Chinese half and an English half: Bilingual joins them.

#include <string>
#include <string_view>

#include "droptable/progress.h"

namespace droprate::texts::cli {

// The result owns its bytes, so both arguments may be temporaries. The separator is added even
// when one half is empty.
inline std::string Bilingual(std::string_view chinese, std::string_view english) {
  return std::string(chinese) + " / " + std::string(english);
}

// The literals are joined with nothing between them, so each line break shown is a "\n" in the
// text; a piece added without one runs on in the same line.
inline constexpr const char* kDescription =
    "批量调整怪物爆率文件 / Edit monsters' drop files in bulk.\n"
    "每个怪物一个文件 <怪物>.txt，每行如 \"1/100 斧头\"。\n"
    "One file per monster, <monster>.txt; each line like \"1/100 Axe\".";

// These statuses and the program's real exit codes have to change together. The find command uses
// 0 and 1 in its own way, which kFindHelp tells, so a change here may concern that text too.
inline constexpr const char* kFooter =
    "退出码 / exit status: 0 完成 done; 1 输入被拒绝，或目录正被另一个命令修改，未改动文件\n"
    "  refused or the folder busy, nothing touched; 2 文件错误，命令中止 stopped by a file error;\n"
    "  3 完成，但有文件或怪物被跳过 done, some skipped.\n"
    "每个命令要么全部完成，要么不改动任何文件；最近的命令可以用 undo 撤销。\n"
    "Every command is all or nothing; the recent ones can be undone with undo.";

// The help's fixed words, CLI11's labels, and its headings.
struct HelpLabel {
  const char* key;   // CLI11's word
  const char* word;  // ours
};
inline constexpr HelpLabel kHelpLabels[] = {
    {"Usage", "用法 / Usage"},
    {"OPTIONS", "选项"},
    {"SUBCOMMAND", "命令"},
    {"SUBCOMMANDS", "命令…"},
    {"Positionals", "参数 / Positionals"},
    {"TEXT", "值"},
    {"REQUIRED", "必填"},
    {"Env", "环境变量"},
    {"Needs", "需要"},
    {"Excludes", "不能与之同用"},
};
inline constexpr const char* kOptionsHeading = "选项 / Options";
inline constexpr const char* kCommandsHeading = "命令 / Subcommands";

// The options and subcommands.
inline constexpr const char* kHelpHelp = "显示这份说明 / print this help";
inline constexpr const char* kVersionHelp = "显示版本 / show the version";
inline constexpr const char* kEncodingChoices = "auto|gbk|utf-8";
inline constexpr const char* kDryRunHelp =
    "只显示将要做的改动（统一差异格式），不写任何文件 / "
    "show what would change as a unified diff, write nothing";
// The three words have to stay the ones the option accepts; kChooseEncoding repeats two of them.
inline constexpr const char* kEncodingHelp =
    "爆率文件的编码：auto（默认，每个文件按内容判断）、gbk 或 utf-8 / the drop "
    "files' encoding: auto (the default, each file by its content), gbk or utf-8";
inline constexpr const char* kDropDirHelp =
    "爆率目录，默认为当前目录 / drop directory, the current folder by default";
// A larger N means a rarer drop: 1/200 falls half as often as 1/100.
inline constexpr const char* kRateHelp = "爆率分母 N，即 1/N / the denominator N of 1/N";
inline constexpr const char* kItemHelp = "物品的名称 / item name";
inline constexpr const char* kMonsterHelp =
    "只处理这个怪物的文件，可重复 / only this monster's file; repeatable";
// A factor of 2 turns 1/100 into 1/200, so the item drops half as often, and 0.5 turns it into
// 1/50, twice as often.
inline constexpr const char* kScaleHelp =
    "把每条爆率的分母乘以倍率：1/100 变为 1/(100×倍率) / "
    "multiply each denominator by the factor: 1/100 becomes 1/(100 × factor)";
// A factor of 0 would make each denominator 0, which is no chance at all.
inline constexpr const char* kFactorHelp = "倍率，大于0 / the factor, above 0";
inline constexpr const char* kScaleItemHelp = "只调整这个物品的爆率 / only this item's entries";
inline constexpr const char* kAddHelp =
    "向每个爆率文件（或 --monster 列出的怪物）追加 \"1/N 物品\" / "
    "append \"1/N item\" to every drop file, or to the --monster files";
inline constexpr const char* kRemoveHelp =
    "删除物品的 1/N 爆率条目（注释行保留） / "
    "delete the item's 1/N entries, comment lines kept";
inline constexpr const char* kRecoverHelp =
    "只把被中断的命令撤回或完成 / only put right what a killed command left";
inline constexpr const char* kUndoHelp =
    "撤销最近一次修改；之后改动过的文件保持不变 / take back the newest kept command; files "
    "changed since are left alone";
// The order matches undo, which takes the newest first, so the first command listed is the next
// one undone.
inline constexpr const char* kHistoryHelp =
    "列出可以撤销的修改，最新的在前 / list the kept commands, newest first";

// The most common first means the smallest N of 1/N first.
inline constexpr const char* kFindHelp =
    "列出物品在哪些怪物的爆率文件里、爆率多少，从最常见到最稀有；退出码 0 找到，1 没有找到 / "
    "list the monsters that drop the item and how often, the most common first; exit 0 found, "
    "1 nothing found";
// Promises the same matching as scaling by item, so a search can show beforehand which entries a
// scaling would touch; changing one matching rule alone would make this text untrue.
inline constexpr const char* kFindItemHelp =
    "要找的物品，匹配规则与调整单一物品时相同 / the item, matched as scaling one item matches it";
inline constexpr const char* kFindMonsterHelp =
    "列出这个怪物的整张爆率表（有 --item 时只列这个物品），可重复 / list this monster's whole "
    "table (with --item, only the item's entries); repeatable";

// What is wrong with the arguments, as the parser found it.
enum class ArgumentMistake {
  NoCommand,        // no command named
  UnknownCommand,   // a word where the command goes that names none
  UnknownOption,    // an option the command does not have
  ExtraArguments,   // words after the folder
  MissingValue,     // an option without its value
  RepeatedOption,   // an option of one value given more than once
  ValueNotAllowed,  // a value the option does not take
  Other,
};
inline constexpr std::string_view kCommands = "scale、add、remove、undo、history、recover、find";
// The line of a mistake: what is wrong, in Chinese, about `what` (the words
// or the option concerned), then the parser's own English message.
inline std::string DescribeArgumentMistake(ArgumentMistake mistake, std::string_view what,
                                           std::string_view parserMessage) {
  const std::string named(what);
  switch (mistake) {
    case ArgumentMistake::NoCommand:
      return Bilingual("没有指定命令，可用的命令：" + std::string(kCommands), parserMessage);
    // Before a command the parser only says that one is missing.
    case ArgumentMistake::UnknownCommand:
      return Bilingual("没有这个命令：" + named + "；可用的命令：" + std::string(kCommands),
                       "unknown command: " + named);
    case ArgumentMistake::UnknownOption:
      return Bilingual("没有这个选项：" + named, "unknown option: " + named);
    case ArgumentMistake::ExtraArguments:
      return Bilingual("多余的参数：" + named + "（爆率目录只能有一个）", parserMessage);
    case ArgumentMistake::MissingValue:
      return Bilingual("选项 " + named + " 后面缺少它的值", parserMessage);
    case ArgumentMistake::RepeatedOption:
      return Bilingual("选项 " + named + " 只能给一次", parserMessage);
    case ArgumentMistake::ValueNotAllowed:
      return Bilingual("选项 " + named + " 的值不在可选的范围内", parserMessage);
    case ArgumentMistake::Other:
      break;
  }
  return Bilingual("参数有误", parserMessage);
}
// Under every argument mistake.
inline constexpr std::string_view kSeeHelp =
    "用 --help 查看用法 / Run with --help for more information.";

// The progress line: what is being done, then how far the whole work has
// come. A command, an undo and opening a folder's journal go through
// phases of their own (droptable/progress.h).
inline std::string_view CommandProgress(droptable::Phase phase) {
  switch (phase) {
    case droptable::Phase::Checking:
      return "检查文件 / checking the files";
    case droptable::Phase::Keeping:
      return "备份原文件 / keeping the old versions";
    case droptable::Phase::Recording:
      return "记录修改 / recording what was written";
    default:
      return "修改文件 / editing the files";
  }
}
inline std::string_view UndoProgress(droptable::Phase phase) {
  switch (phase) {
    case droptable::Phase::Checking:
      return "检查要恢复的文件 / checking the files to restore";
    case droptable::Phase::Keeping:
      return "备份现在的文件 / keeping the current versions";
    default:
      return "恢复文件 / restoring the files";
  }
}
inline std::string_view OpeningProgress(droptable::Phase phase) {
  if (phase == droptable::Phase::Restoring)
    return "撤回上次被中断的命令 / putting back a stopped command";
  return "读取修改记录 / reading the journal";
}

// Lines of its own, and the English halves of the shared texts it prints.
inline constexpr std::string_view kOutOfMemory = "内存不足 / out of memory";
inline constexpr std::string_view kStoppedAfter =
    "命令已停止，此前已完成 / stopped; done before the error: ";
inline constexpr std::string_view kDryRunDone =
    "演练，没有改动任何文件 / dry run, nothing was changed";
inline constexpr std::string_view kNothingToRecover = "没有需要恢复的命令 / nothing to recover";
inline constexpr std::string_view kBusyEnglish = "another command is changing this folder";
inline constexpr std::string_view kRolledBackEnglish = "stopped, no file was changed";
inline std::string LeftForRecoveryEnglish(std::size_t files) {
  return "stopped; " + std::to_string(files) +
         " file(s) could not be put back yet: the next command puts them back first";
}
inline constexpr std::string_view kUndoNotRolledBackEnglish =
    "stopped; the next command first puts back what the undo restored";
inline constexpr std::string_view kNoKeptCommandsEnglish = "no kept commands";
inline constexpr std::string_view kNothingToUndoEnglish = "nothing to undo";
inline constexpr std::string_view kNothingFoundEnglish = "the item was not found";
// Under a refusal to add a name to a folder whose files show no encoding.
inline constexpr std::string_view kChooseEncoding =
    "请用 --encoding gbk 或 --encoding utf-8 指定编码 / the drop files show no encoding: "
    "choose one with --encoding gbk or --encoding utf-8";
inline constexpr std::string_view kNoEntriesEnglish = "these monsters' files hold no entry";

}  // namespace droprate::texts::cli
