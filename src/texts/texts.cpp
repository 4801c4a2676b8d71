/*
 * Turns what the drop-table code hands back (refusals, summaries, file errors, journal entries,
 * undo results, search hits) into mostly Chinese text for a person to read; it changes none of
 * those results. Many functions take a DisplayName function for names, paths and system messages,
 * while raw drop-file text goes through DecodeForDisplay with the encoding stored beside it. An
 * empty string or list means there is nothing to say, and ReportCommand drops such parts. File
 * errors are told in layers: ErrorMessage gives the bare reason, FormatFileError the platform's
 * line, DescribeFileError the whole block and FileErrorAdvice the remedy, and the last two are
 * worded to be read together. History, undo and recovery share LocalTime, CommandName and Inputs,
 * so a command reads alike in each.
 */
#include "texts/texts.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "droptable/codepage.h"
#include "droptable/encoding.h"
#include "droptable/entry_rules.h"
#include "droptable/text_rules.h"

namespace droprate::texts {

using droptable::Command;
using droptable::OperationKind;
using droptable::OperationSummary;
using droptable::Refusal;
using droptable::SkippedFile;
using droptable::SkipReason;

namespace {

std::string Count(std::size_t n) { return std::to_string(n); }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// refusal added without a text; such a value returns an empty view. The views point at string
// literals, so a caller may keep them.
std::string_view RefusalNotice(Refusal refusal) {
  switch (refusal) {
    case Refusal::FactorMissing:
      return "倍率没有填写！";
    case Refusal::ItemMissing:
      return "物品的名称没有填写！";
    case Refusal::ItemHasLineBreak:
      return "物品的名称不能包含换行符！";
    case Refusal::RateMissing:
      return "爆率没有填写！";
    case Refusal::MonstersMissing:
      return "请添加怪物名字到列表！";
    case Refusal::NotEncodable:
      return "包含GBK无法表示的字符！";
    case Refusal::FactorInvalid:
      return "倍率必须是大于0的数字！";
    case Refusal::RateInvalid:
      return "爆率必须是正整数！";
    case Refusal::DropDirMissing:
      return "爆率目录不存在！";
    case Refusal::NameMissing:
      return "名字没有填写！";
    case Refusal::NameHasSeparator:
      return "名字不能包含路径符号！";
  }
  return {};
}

std::string_view CompletionNotice(Command command) {
  return droptable::IsRemoval(command) ? "删除完成" : "修改完成";
}

// The folder is printed as received, without a DisplayName, so the caller passes text that is
// ready to show.
std::vector<std::string> DescribeMissingFolder(std::string_view folder) {
  std::vector<std::string> lines{"找不到的文件夹：" + std::string(folder)};
  // Windows programs commonly parse \" in an argument as a literal quote, so a folder typed as
  // "D:\drops\" arrives as D:\drops" with the quote in the path. Windows file names cannot hold a
  // quote, which makes one here a good sign of that slip.
  if (folder.find('"') != std::string_view::npos)
    lines.push_back(
        "路径里有引号 \"：在 Windows 上，引号前的 \\ 会让引号成为路径的一部分。"
        "请去掉路径末尾的 \\（写成 \"D:\\游戏 服务器\\MonItems\"），然后再试。");
  return lines;
}

// Visited and written files are told apart because a scale or a removal can pass over a file with
// nothing to change. A scale with 12 visited, 5 written and 9 entries changed reads 处理文件 12 个，改写 5
// 个，修改爆率 9 条. An add gives the entries appended and no count of rewritten files.
std::string DescribeCounts(const OperationSummary& s) {
  const std::string files = "处理文件 " + Count(s.filesVisited) + " 个";
  switch (s.kind) {
    case OperationKind::Scale:
      return files + "，改写 " + Count(s.filesWritten) + " 个，修改爆率 " +
             Count(s.entriesChanged) + " 条";
    case OperationKind::Add:
      return files + "，新增爆率 " + Count(s.entriesAdded) + " 条";
    case OperationKind::Remove:
      return files + "，改写 " + Count(s.filesWritten) + " 个，删除爆率 " +
             Count(s.entriesRemoved) + " 条";
  }
  return files;
}

// Picks one of three headlines, tested in this order: no drop files, item found nowhere, command
// finished. The first test wins when both flags are set, so a wrong folder is not reported as a
// missing item. Both flags stay in the report for the caller, whichever headline was chosen.
CommandReport ReportCommand(Command command, const OperationSummary& summary,
                            const droptable::CommandFields& typed, const DisplayName& displayName) {
  CommandReport report;
  report.foundNothing = summary.FoundNoItem();
  // A listed command works from the monsters it was given, so zero visited files says nothing
  // about the folder itself. Skipped files count against the flag too: a folder whose files were
  // all skipped does hold files.
  report.noDropFiles =
      !droptable::IsListed(command) && summary.filesVisited == 0 && summary.skipped.empty();
  // Goes into the facts of all three outcomes. When nothing was found, .txt files lying in
  // subfolders may be the explanation.
  const std::string subfolders = SubfoldersLeftAlone(summary.txtInSubfolders);
  std::vector<std::string> facts;
  if (report.noDropFiles) {
    // The wrong folder, most likely: that alone is said.
    report.warning = true;
    report.headline = kNoDropFiles;
    facts = {subfolders};
  } else if (report.foundNothing) {
    report.warning = true;
    report.headline = NothingFoundNotice(command, typed);
    facts = {subfolders};
  } else {
    // An add that passed over monsters: a warning, not a plain "done".
    report.warning = summary.kind == OperationKind::Add && !summary.skipped.empty();
    // Only an add swaps its headline for the number of skips. A scale or a removal with skipped
    // files keeps the plain completion notice, and DescribeSkipped can list them.
    report.headline = report.warning ? AddedWithSkips(summary.skipped.size())
                                     : std::string(CompletionNotice(command));
    facts = {DescribeCounts(summary), DescribeTables(summary), DescribeEncoding(summary),
             subfolders};
  }
  // The describing functions return an empty string for a fact that does not apply, and this
  // filter keeps blank lines out of the report. The strings are moved out, so facts must not be
  // read after the loop.
  for (std::string& line : facts)
    if (!line.empty()) report.facts.push_back(std::move(line));
  // Each group keeps its own heading as its first line, so the groups are stored apart instead of
  // being flattened. The elements of a braced list are const, which is why they are copied here
  // and not moved.
  for (auto& lines :
       {DescribeBelowOne(summary, displayName), DescribeNotUnderstood(summary, displayName),
        DescribeCapped(summary, displayName), DescribeUnfollowedCalls(summary, displayName)})
    if (!lines.empty()) report.named.push_back(lines);
  // Rests on the number of files written, so a run that wrote nothing offers no undo.
  report.undoable = summary.filesWritten > 0;
  return report;
}

std::string AddedWithSkips(std::size_t skipped) {
  return "添加完成，" + Count(skipped) + " 个怪物跳过";
}

std::string ChangedSincePreviewFile(std::string_view name) {
  return "有变动的文件：" + std::string(name);
}

// Told apart from DescribeCounts because one entry in a shared table counts for each monster that
// calls the table. With 2 tables, 5 callers and 7 entries a scale reads 共享爆率表 2 个（被 5 个怪物引用），修改爆率
// 7 条; only a removal says 删除.
std::string DescribeTables(const OperationSummary& s) {
  if (s.tablesWritten == 0) return {};
  return "共享爆率表 " + Count(s.tablesWritten) + " 个（被 " + Count(s.tableCallers) +
         " 个怪物引用），" + (s.kind == OperationKind::Remove ? "删除" : "修改") + "爆率 " +
         Count(s.tableEntriesChanged) + " 条";
}

// Gives a heading and one indented line per skipped item, or an empty list when nothing was
// skipped. It asks DescribeSkippedFile for the system's message as well, so the platform's own
// words appear in the list.
std::vector<std::string> DescribeSkipped(const OperationSummary& summary,
                                         const DisplayName& displayName) {
  std::vector<std::string> lines;
  if (summary.skipped.empty()) return lines;
  lines.push_back("跳过 " + Count(summary.skipped.size()) + " 项：");
  for (const auto& skipped : summary.skipped)
    lines.push_back("  " + DescribeSkippedFile(skipped, displayName, true));
  return lines;
}

// Works in two stages. A skip reason that explains itself returns from the first switch; a failed
// append goes on to the second, where the cause of the stored file error picks the text.
std::string SkipReasonText(const SkippedFile& skipped) {
  switch (skipped.reason) {
    case SkipReason::NoDropFile:
      return "没有这个怪物的爆率文件";
    case SkipReason::UnsafeName:
      return "名字包含路径符号";
    case SkipReason::ReservedName:
      return "名字是 Windows 保留的设备名";
    case SkipReason::NameNotHeld:
      return "文件是GBK编码，无法写入这个物品名";
    case SkipReason::SameFile:
      return "是已经改过的文件的另一个名字（链接），没有再改";
    case SkipReason::GroupOpenAtEnd:
      return "文件末尾的 #CHILD 组没有闭合，新爆率会成为组里的一项";
    case SkipReason::NothingFound:
      return "文件里没有这个物品的这个爆率";
    case SkipReason::NotText:
      return "不是文本文件（UTF-16、UTF-32 编码，或含有 NUL 字节），没有修改";
    // The 256 MiB is written out by hand here, again for the file error below, in FileErrorAdvice
    // and in CallProblemText. A changed limit has to be changed in all four texts.
    case SkipReason::TooLarge:
      return "文件大于 256 MiB，不像爆率文件，没有读取";
    case SkipReason::AlsoFromTable:
      return "还通过共享爆率表掉落这个物品，表没有修改";
    case SkipReason::ListedAgain:
      return "在列表中重复，只改了一次";
    case SkipReason::AppendFailed:
      break;
  }
  // A skip may carry no error. It is then read as a System cause, which ends at the general text
  // for a file that cannot be written.
  switch (skipped.error ? skipped.error->cause : droptable::FileErrorCause::System) {
    case droptable::FileErrorCause::ReadOnly:
      return "只读，无法写入";
    case droptable::FileErrorCause::Directory:
      return "是文件夹，不是爆率文件";
    case droptable::FileErrorCause::NotRegularFile:
      return "不是普通文件";
    case droptable::FileErrorCause::TooLarge:
      return "文件大于 256 MiB，不像爆率文件，没有读取";
    case droptable::FileErrorCause::OutOfMemory:
      return "内存不足";
    case droptable::FileErrorCause::ChangedMeanwhile:
      return "文件在命令运行时被其他程序改动";
    case droptable::FileErrorCause::LinkOutside:
      return "链接指向爆率目录之外";
    case droptable::FileErrorCause::LinkLoop:
      return "链接层数太多或成环";
    case droptable::FileErrorCause::JournalDamaged:
      return "日志已损坏";
    // These three share one short phrase because it has to fit on a line of a list.
    // FileErrorAdvice keeps them apart, since each needs a different remedy.
    case droptable::FileErrorCause::Journal:
    case droptable::FileErrorCause::JournalInTheWay:
    case droptable::FileErrorCause::JournalGone:
      return "日志无法使用";
    case droptable::FileErrorCause::NotTakenBack:
      return "被中断的命令还没有撤回";
    case droptable::FileErrorCause::TablesBusy:
      return "另一个命令正在修改共享爆率表";
    case droptable::FileErrorCause::TablesPending:
      return "另一个爆率目录被中断的命令改过共享爆率表";
    case droptable::FileErrorCause::TablesFolderGone:
      return "共享爆率表的 QuestDiary 文件夹不见了";
    case droptable::FileErrorCause::TablesOnOtherDisk:
      return "共享爆率表和爆率目录不在同一个磁盘上";
    case droptable::FileErrorCause::System:
      break;
  }
  return "无法写入";
}

// An empty result means that no Chinese wording is known. The callers test for that and then show
// the system's own message or leave the reason out, so Other must stay empty.
std::string_view ReasonText(droptable::ErrorReason reason) {
  switch (reason) {
    case droptable::ErrorReason::DiskFull:
      return "磁盘空间不足";
    // Both denials read the same here, but the advice functions must still tell them apart: one is
    // cured by running as the owner, the other by changing attributes and security settings.
    case droptable::ErrorReason::AccessDenied:
    case droptable::ErrorReason::SecurityDenied:
      return "没有权限";
    case droptable::ErrorReason::InUse:
      return "文件正被其他程序使用";
    case droptable::ErrorReason::NotFound:
      return "文件或文件夹不存在";
    case droptable::ErrorReason::ReadOnlyDisk:
      return "磁盘是只读的";
    case droptable::ErrorReason::DeviceError:
      return "磁盘读写出错";
    case droptable::ErrorReason::NameTooLong:
      return "文件名太长";
    case droptable::ErrorReason::Other:
      break;
  }
  return {};
}

namespace {

// The system's reason, in Chinese where known, with its own words after.
std::string ReasonPhrase(const droptable::FileError& error, const DisplayName& displayName) {
  const std::string_view reason = ReasonText(error.reason);
  const std::string message = displayName(ErrorMessage(error));
  // Either half can be missing. DiskFull with the message "No space left" gives 磁盘空间不足（No space
  // left）; a reason of Other gives the message alone; a known reason without a message gives the
  // Chinese alone, with no empty brackets.
  if (reason.empty()) return message;
  if (message.empty()) return std::string(reason);
  return std::string(reason) + "（" + message + "）";
}

}  // namespace

// The stored message wins, because it holds the most exact words for the failure. The switch
// serves errors raised without one.
std::string ErrorMessage(const droptable::FileError& error) {
  if (!error.message.empty()) return error.message;
  // Our own checks' refusals, in the words of the platform's messages.
  switch (error.cause) {
    case droptable::FileErrorCause::NotRegularFile:
      return "Not a regular file";
    case droptable::FileErrorCause::TooLarge:
      return "File too large";
    case droptable::FileErrorCause::OutOfMemory:
      return "Out of memory";
    case droptable::FileErrorCause::ChangedMeanwhile:
      return "The file was changed by another program";
    case droptable::FileErrorCause::LinkOutside:
      return "Link leads outside the drop folder";
    case droptable::FileErrorCause::JournalDamaged:
      return "The journal cannot be read";
    case droptable::FileErrorCause::Journal:
    case droptable::FileErrorCause::NotTakenBack:
      return "Cannot restore the files";
    case droptable::FileErrorCause::JournalGone:
      return "The journal folder was removed";
    case droptable::FileErrorCause::TablesBusy:
      return "Another command is changing the shared tables";
    case droptable::FileErrorCause::TablesPending:
      return "A command of this drop folder was cut short while changing the shared tables";
    case droptable::FileErrorCause::TablesFolderGone:
      return "The QuestDiary folder is not there";
    case droptable::FileErrorCause::TablesOnOtherDisk:
      return "The shared table is on another disk than the drop folder";
    // Reached by causes with no wording of their own here, such as ReadOnly, Directory and
    // LinkLoop. FormatFileError's line then ends after the path, and the Chinese advice has to
    // carry the explanation.
    default:
      return {};
  }
}

// An Open error on drops/Axe.txt with the message "Permission denied" becomes: Cannot open file
// "drops/Axe.txt". Permission denied. The path goes in raw, so callers pass the finished line
// through their DisplayName.
std::string FormatFileError(const droptable::FileError& error) {
  switch (error.kind) {
    case droptable::FileErrorKind::Open:
      return "Cannot open file \"" + error.path + "\". " + ErrorMessage(error);
    case droptable::FileErrorKind::Create:
      return "Cannot create file \"" + error.path + "\". " + ErrorMessage(error);
    // Neither path nor reason is in this line. DescribeFileError and DescribeSkippedFile look for
    // the Write kind and add what is lacking, so a change to this text has to be matched there.
    case droptable::FileErrorKind::Write:
      return "Stream write error";
  }
  return ErrorMessage(error);
}

namespace {

// What could not be done to which file, in Chinese.
std::string FileErrorHeadline(const droptable::FileError& error, const DisplayName& displayName) {
  const std::string file = "文件「" + displayName(error.path) + "」";
  switch (error.kind) {
    case droptable::FileErrorKind::Open:
      return "无法打开" + file;
    case droptable::FileErrorKind::Create:
      return "无法创建" + file;
    case droptable::FileErrorKind::Write:
      break;
  }
  return "无法写入" + file;
}

}  // namespace

// Stacks the lines from general to specific: the Chinese headline if asked for, the platform's
// line, then the reason. At most one of the three branches below adds to them, and FileErrorAdvice
// is worded to follow the result.
std::vector<std::string> DescribeFileError(const droptable::FileError& error,
                                           const DisplayName& displayName,
                                           FileErrorFirstLine first) {
  std::vector<std::string> lines;
  if (first == FileErrorFirstLine::Chinese) lines.push_back(FileErrorHeadline(error, displayName));
  lines.push_back(displayName(FormatFileError(error)));
  // The platform's line of a write error names neither the file nor the
  // reason; the Chinese one names the file.
  if (error.kind == droptable::FileErrorKind::Write) {
    // With the Chinese headline on top the file has been named already. Only the form that starts
    // with the platform's line still needs it.
    if (first == FileErrorFirstLine::Platform) lines.push_back("文件：" + displayName(error.path));
    lines.push_back("原因：" + ReasonPhrase(error, displayName));
  } else if (error.reason == droptable::ErrorReason::InUse) {
    // Splits at either separator, so D:\drops\Axe.txt and drops/Axe.txt both give Axe.txt; a path
    // without one is used whole. The platform's line above already shows the full path, so the
    // short name is enough here.
    const std::size_t slash = error.path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? error.path : error.path.substr(slash + 1);
    lines.push_back("文件正被其他程序使用：「" + displayName(name) +
                    "」，请关闭使用它的程序后再试");
  } else if ((error.cause == droptable::FileErrorCause::System ||
              error.cause == droptable::FileErrorCause::NotTakenBack) &&
             !ReasonText(error.reason).empty()) {
    // Our own checks' refusals are explained by the advice.
    lines.push_back("原因：" + std::string(ReasonText(error.reason)));
  }
  return lines;
}

std::string DescribeSkippedFile(const SkippedFile& skipped, const DisplayName& displayName,
                                bool withSystemMessage) {
  // Quoted, so that a stray blank in a name shows.
  std::string line = "「" + displayName(skipped.name) + "」：" + SkipReasonText(skipped);
  // A name listed twice in the same spelling keeps the general text, as naming it twice would say
  // nothing. For "wolf" after "Wolf" both spellings are shown, because the reader could not
  // otherwise tell which entry it repeats.
  if (skipped.reason == SkipReason::ListedAgain && skipped.sameAs != skipped.name)
    return "「" + displayName(skipped.name) + "」：与列表中的「" + displayName(skipped.sameAs) +
           "」是同一个文件，只改了一次";
  // Replaces SkipReasonText's general wording, which has no names to work with, by one that tells
  // which file was changed in its place.
  if (skipped.reason == SkipReason::SameFile)
    return "「" + displayName(skipped.name) + "」：与「" + displayName(skipped.sameAs) +
           "」是同一个文件，只改了一次";
  // Without the table's details the general sentence built above is kept. The item comes as raw
  // text in the table's own encoding, so it is decoded with that and not with displayName. When
  // otherCallers is not set the number is unknown, and the sentence says only that other monsters
  // may use the table.
  if (skipped.reason == SkipReason::AlsoFromTable && skipped.throughTable) {
    const droptable::ThroughTable& through = *skipped.throughTable;
    return "怪物「" + displayName(skipped.name) + "」还通过共享爆率表「" +
           displayName(through.table) + "」掉落「" +
           droptable::DecodeForDisplay(through.item, through.encoding) + "」，" +
           (through.otherCallers ? "这个表还被 " + Count(*through.otherCallers) + " 个怪物引用"
                                 : std::string("这个表可能还被其他怪物引用")) +
           "，没有修改";
  }
  // A caller that wants short lines passes false and gets the Chinese reason alone.
  if (withSystemMessage && skipped.error) {
    const droptable::FileError& error = *skipped.error;
    line.append("（").append(displayName(FormatFileError(error)));
    // The platform's line for a write error holds no reason, so the full phrase follows it, system
    // message included. For the other kinds that message is already in the line, and only the
    // Chinese reason is added, to avoid saying it twice.
    if (error.kind == droptable::FileErrorKind::Write)
      line.append("：").append(ReasonPhrase(error, displayName));
    else if (error.cause == droptable::FileErrorCause::System && !ReasonText(error.reason).empty())
      line.append("：").append(ReasonText(error.reason));
    line.append("）");
  }
  return line;
}

namespace {

// What to do when the journal cannot be used, for the reason the system gave.
std::string JournalAdvice(droptable::ErrorReason reason) {
  // Put before each remedy, because a reader may not see why a command that only edits drop files
  // should fail over a hidden folder.
  const std::string why =
      "无法使用爆率目录里的日志（.droprate 文件夹）：命令需要在里面记下改动，才能全部完成"
      "或全部不做、并且可以撤销。";
  switch (reason) {
    case droptable::ErrorReason::AccessDenied:
      return why +
             "请用能修改这个文件夹的用户（通常是爆率目录的所有者）运行，"
             "或把 .droprate 及其中文件的所有者改为这个用户，然后再试。";
    case droptable::ErrorReason::SecurityDenied:
      return why +
             "请在爆率目录和 .droprate 文件夹的“属性→安全”里让这个用户可以修改，"
             "并取消它们的只读属性，然后再试。";
    case droptable::ErrorReason::InUse:
      return why;  // the line above names the file and says what to do
    case droptable::ErrorReason::DiskFull:
      return why + "请腾出磁盘空间，然后再试。";
    default:
      return why + "请检查磁盘和这个文件夹，然后再试。";
  }
}

// What to do when a command cut short cannot be taken back yet, for what
// stops it at the file or folder named above.
std::string NotTakenBackAdvice(droptable::ErrorReason reason) {
  // Speaks of "the file above", so this advice makes sense only below the lines of
  // DescribeFileError, which name it.
  const std::string why = "上次被中断的操作还没能全部撤回，停在了上面这个文件（或文件夹）：";
  // Closes each branch: a reader who sees a half-restored folder must learn that the old contents
  // are still in the journal, before thinking of deleting it.
  const std::string after = "要放回的文件都还在日志里，没有丢失；下次运行任何命令都会先接着撤回。";
  switch (reason) {
    case droptable::ErrorReason::InUse:
      return why + after;  // the line above says it is in use and what to do
    case droptable::ErrorReason::AccessDenied:
      return why + "这个用户没有权限改它，请用爆率目录的所有者运行，然后再试。" + after;
    case droptable::ErrorReason::SecurityDenied:
      return why +
             "系统拒绝了修改：请关闭可能在用它的程序，取消它的只读属性，并在“属性→安全”里"
             "让这个用户可以修改，然后再试。" +
             after;
    case droptable::ErrorReason::DiskFull:
      return why + "磁盘空间不足，请腾出空间，然后再试。" + after;
    default:
      return why + "请检查它和磁盘，然后再试。" + after;
  }
}

}  // namespace

// The cause is looked at first, because a check that knows what went wrong also knows the remedy.
// Only System falls through to the coarser choice by reason and kind at the end. An empty result
// means that the lines above it already say what to do.
std::string FileErrorAdvice(const droptable::FileError& error) {
  switch (error.cause) {
    case droptable::FileErrorCause::ReadOnly:
      return "这个文件是只读的：请取消它的只读属性（或给它写权限），然后再试。";
    case droptable::FileErrorCause::Directory:
      return "这是一个以 .txt 结尾的文件夹，不是爆率文件：请改名或移走它，然后再试。";
    case droptable::FileErrorCause::NotRegularFile:
      return "这不是普通文件：请把它移出爆率目录，然后再试。";
    case droptable::FileErrorCause::TooLarge:
      return "这个文件大于 256 MiB，不像爆率文件，没有读取：请把它移出爆率目录，然后再试。";
    case droptable::FileErrorCause::OutOfMemory:
      return "内存不足：请关闭其他程序，然后再试。";
    case droptable::FileErrorCause::ChangedMeanwhile:
      return "文件在命令运行时被其他程序改动：为了不丢掉那个程序的修改，命令已停止。请等它改完（或"
             "关闭它），"
             "然后再试。";
    case droptable::FileErrorCause::LinkOutside:
      return "这个链接指向爆率目录之外，为安全起见不会读写它：请删除这个链接，然后再试。";
    case droptable::FileErrorCause::LinkLoop:
      return "这个链接要经过太多层链接才到文件，或者绕成了环：请删除这个链接，然后再试。";
    // Tells the user to move the journal folder aside only while no command runs, and says what
    // that costs: the changes kept in it can no longer be undone.
    case droptable::FileErrorCause::JournalDamaged:
      return "日志已损坏：爆率目录里的 .droprate 文件夹有读不懂的记录（可能随压缩包一起带来，"
             "或已经损坏），为安全起见不会按它改动任何文件。请在没有命令运行时把 .droprate "
             "文件夹改名或移出爆率目录（这会放弃其中可以撤销的修改），然后再试。";
    case droptable::FileErrorCause::Journal:
      return JournalAdvice(error.reason);
    case droptable::FileErrorCause::NotTakenBack:
      return NotTakenBackAdvice(error.reason);
    case droptable::FileErrorCause::JournalInTheWay:
      return "爆率目录里的 .droprate 不是文件夹（是文件或链接），日志无法放在那里：请把它改名或"
             "移出爆率目录，然后再试。";
    // Does not say "try again", unlike the other causes: the files already hold the change.
    // Repeating a scale by 2 would take an entry from 1/200 on to 1/400, where 1/100 was meant to
    // become 1/200.
    case droptable::FileErrorCause::JournalGone:
      return "命令运行时，爆率目录里的日志（.droprate 文件夹）被删除或移走了：文件已经按命令改动，"
             "但这次修改无法撤销。请不要在命令运行时删除 .droprate。";
    case droptable::FileErrorCause::TablesBusy:
      return "另一个命令（可能来自另一个爆率目录）正在修改 QuestDiary 里的共享爆率表：请等它完成，"
             "然后再试。";
    // "The drop folder above" is the path of the error, which is another folder than the one being
    // worked on. The advice depends on that path being printed before it.
    case droptable::FileErrorCause::TablesPending:
      return "上面这个爆率目录里有一个命令改共享爆率表时被中断了：在它收尾之前，别的目录的命令不能"
             "再改这些表，否则它撤回时会冲掉新的修改。请先在那个目录运行任意命令（例如 "
             "droprate-cli history），然后再试。";
    // Warns against deleting .droprate because the old versions of the tables are kept there, and
    // without them the tables could not be put back.
    case droptable::FileErrorCause::TablesFolderGone:
      return "日志里记着对共享爆率表的修改，但爆率目录旁边的 QuestDiary 文件夹不见了（被改名、"
             "移走或删除）：请把它放回原处，然后再试。不要删除 .droprate，那样会丢掉表的旧版本。";
    case droptable::FileErrorCause::TablesOnOtherDisk:
      return "共享爆率表（QuestDiary）和爆率目录不在同一个磁盘上，表的旧版本无法一步放回，"
             "命令无法保证全部修改或全部不改：请把 QuestDiary 和爆率目录放在同一个磁盘上，"
             "然后再试。";
    case droptable::FileErrorCause::System:
      break;
  }
  // Tested before the kind, so a full disk gets the same advice whether opening, creating or
  // writing failed.
  if (error.reason == droptable::ErrorReason::DiskFull) return "请腾出磁盘空间，然后再试。";
  // DescribeFileError names the file in use and what to do: nothing to add.
  if (error.reason == droptable::ErrorReason::InUse &&
      error.kind != droptable::FileErrorKind::Write)
    return {};
  // A write error on a file in use also ends here, since DescribeFileError gives its reason but
  // does not say what to do.
  return error.kind == droptable::FileErrorKind::Write
             ? "写入磁盘失败：请检查磁盘空间和磁盘本身，然后再试。"
             : "无法读写这个文件：请检查它是否被其他程序占用、是否有权限，然后再试。";
}

// A run that met no UTF-8 file gets no line, so GBK alone passes without mention. With 3 GBK files
// and 1 UTF-8 file both encodings are named.
std::string DescribeEncoding(const OperationSummary& summary) {
  if (summary.utf8Files == 0) return {};
  return summary.gbkFiles == 0 ? "编码：UTF-8" : "编码：GBK、UTF-8";
}

namespace {

// noted.count is the full number of lines, while noted.first may hold only the earliest of them.
// The heading is built by the caller from the full count and is dropped when that is zero.
std::vector<std::string> DescribeNotedLines(const droptable::NotedLines& noted, std::string heading,
                                            const DisplayName& displayName) {
  std::vector<std::string> lines;
  if (noted.count == 0) return lines;
  lines.push_back(std::move(heading));
  for (const droptable::NotedLine& line : noted.first)
    lines.push_back("  「" + displayName(line.file) + "」第 " + Count(line.number) + " 行：" +
                    droptable::DecodeForDisplay(line.text, line.encoding));
  // With a count of 25 and 10 lines held, the last line reads …还有 15 行. The test also keeps the
  // unsigned subtraction from wrapping round.
  if (noted.count > noted.first.size())
    lines.push_back("  …还有 " + Count(noted.count - noted.first.size()) + " 行");
  return lines;
}

}  // namespace

std::vector<std::string> DescribeNotUnderstood(const OperationSummary& summary,
                                               const DisplayName& displayName) {
  return DescribeNotedLines(
      summary.notUnderstood,
      "没有读懂、保持原样的爆率行 " + Count(summary.notUnderstood.count) + " 行：", displayName);
}

// The denominator in the heading comes from kLargestDenominator, so the text follows the constant
// if that changes.
std::vector<std::string> DescribeCapped(const OperationSummary& summary,
                                        const DisplayName& displayName) {
  return DescribeNotedLines(summary.capped,
                            "超过服务器能读的最大分母、已写为 1/" +
                                std::to_string(droptable::kLargestDenominator) + " 的爆率 " +
                                Count(summary.capped.count) + " 行：",
                            displayName);
}

std::vector<std::string> DescribeBelowOne(const OperationSummary& summary,
                                          const DisplayName& displayName) {
  return DescribeNotedLines(
      summary.belowOne,
      "分母小于1、服务器不会爆出的爆率 " + Count(summary.belowOne.count) + " 行：", displayName);
}

std::string DescribeEncodingRefusal(const droptable::EncodingRefused& refused,
                                    const DisplayName& displayName) {
  if (refused.why == droptable::EncodingRefusal::NoFileHoldsName)
    return std::string(RefusalNotice(Refusal::NotEncodable));
  if (refused.why == droptable::EncodingRefusal::NoEncodingShown)
    return std::string(kNoEncodingShown);
  // The refusal records the encoding found but not the one asked for. With two encodings the other
  // one must be it: a file found to be UTF-8 means that GBK was asked for. A third encoding would
  // need the request stored as well.
  const droptable::FileEncoding other = refused.found == droptable::FileEncoding::Utf8
                                            ? droptable::FileEncoding::Gbk
                                            : droptable::FileEncoding::Utf8;
  return "文件「" + displayName(refused.file) + "」是" +
         std::string(droptable::EncodingName(refused.found)) + "编码，不是指定的" +
         std::string(droptable::EncodingName(other)) + "编码，命令没有执行。";
}

std::string SubfoldersLeftAlone(std::size_t files) {
  if (files == 0) return {};
  return "子文件夹里另有 " + Count(files) + " 个 .txt 文件，没有修改";
}

std::string NothingFoundNotice(Command command, const droptable::CommandFields& typed) {
  std::string text = "没有找到物品「" + droptable::DisplayName(droptable::Trim(typed.item)) + "」";
  // A removal looks for the item at one rate, so the rate belongs in the message: the item may
  // well be there at another. A scale matches by item alone.
  if (droptable::IsRemoval(command)) text += "1/" + droptable::DisplayName(typed.rate) + " ";
  return text + "的爆率，没有改动任何文件";
}

// Shared by the history, the undo texts and the recovery notice, so a command renamed here is
// renamed in all of them, for entries already kept too.
std::string_view CommandName(Command command) {
  switch (command) {
    case Command::ScaleAll:
      return "调整全部爆率";
    case Command::ScaleItem:
      return "调整物品爆率";
    case Command::AddToAll:
      return "全部添加";
    case Command::RemoveFromAll:
      return "全部删除";
    case Command::AddToListed:
      return "列表添加";
    case Command::RemoveFromListed:
      return "列表删除";
  }
  return {};
}

namespace {

std::string LocalTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  // Texts are made on one thread only, so the shared result of localtime is safe.
  const std::tm* local = std::localtime(&time);
  // With a four-digit year the format needs 19 characters and the terminator, so 32 bytes leave
  // room. The array starts out empty so that a time which localtime cannot convert yields an empty
  // string.
  char text[32] = "";
  if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

std::string Inputs(const droptable::JournalEntry& entry) {
  const droptable::CommandFields& typed = entry.typed;
  std::string text;
  switch (entry.command) {
    case Command::ScaleAll:
      return "倍率 " + droptable::DisplayName(typed.factor);
    case Command::ScaleItem:
      return "「" + droptable::DisplayName(typed.item) + "」倍率 " +
             droptable::DisplayName(typed.factor);
    // Covers the adds and the removals, which all take a rate and an item. The number of monsters
    // follows when the entry holds a list: rate 100, item Axe and three monsters give 1/100
    // 「Axe」，3 个怪物. The scales return early and do not mention monsters.
    default:
      text = "1/" + droptable::DisplayName(typed.rate) + " 「" +
             droptable::DisplayName(typed.item) + "」";
  }
  if (!typed.monsters.empty()) text += "，" + Count(typed.monsters.size()) + " 个怪物";
  return text;
}

}  // namespace

// The two counts are independent, so the result can hold either sentence, both or neither. They
// describe opposite outcomes: a command cut short is taken back to the state before it, while an
// undo cut short is dropped and the files stay as they were before the undo.
std::string DescribeRecovery(const droptable::Recovery& recovery) {
  std::string text;
  if (recovery.commandsRolledBack > 0) {
    // Which command, as the history names it: its time, kind and inputs.
    std::string which;
    // The names are joined with a full-width semicolon. The list can be empty although a rollback
    // was counted, and the sentence then leaves out the brackets.
    for (const droptable::JournalEntry& entry : recovery.takenBack)
      which += (which.empty() ? "" : "；") + LocalTime(entry.time) + " " +
               std::string(CommandName(entry.command)) + " " + Inputs(entry);
    text += which.empty()
                ? std::string("上次被中断的命令已撤回，文件恢复到那个命令之前的样子。")
                : "上次被中断的命令（" + which + "）已撤回，文件恢复到那个命令之前的样子。";
  }
  if (recovery.undosRolledBack > 0) text += "上次被中断的撤销已放弃，文件保持撤销之前的样子。";
  return text;
}

// Shows the fields the command works with and leaves out the others, even if they hold text.
// Scaling the item Axe by 2 in D:\drops reads 倍率 2 · 物品 Axe · 目录 D:\drops.
std::string DescribeInputs(Command command, const droptable::CommandFields& used,
                           std::string_view dropDir) {
  std::string line;
  // Puts the separator before each part but the first, so parts can be left out freely. Each value
  // goes through DisplayName here, and callers pass it raw.
  const auto part = [&](std::string_view name, std::string_view value) {
    if (!line.empty()) line += " · ";
    line.append(name).append(" ").append(droptable::DisplayName(value));
  };
  const bool scaling = command == Command::ScaleAll || command == Command::ScaleItem;
  if (scaling) part("倍率", droptable::Trim(used.factor));
  if (!scaling) part("爆率", "1/" + std::string(droptable::Trim(used.rate)));
  if (command != Command::ScaleAll) part("物品", droptable::Trim(used.item));
  if (droptable::IsListed(command)) part("怪物", Count(used.monsters.size()) + " 个");
  part("目录", dropDir);
  return line;
}

namespace {

// The inputs as the history shows them, with the encoding chosen, if any.
std::string InputsAndEncoding(const droptable::JournalEntry& entry) {
  std::string inputs = Inputs(entry);
  if (entry.encoding) inputs += " · 编码 " + std::string(droptable::EncodingName(*entry.encoding));
  return inputs;
}

}  // namespace

// Holds the same facts as HistoryCells, run together on one line for places without columns. Keep
// the two in step when an entry gains a field.
std::string DescribeJournalEntry(const droptable::JournalEntry& entry) {
  const std::string inputs = InputsAndEncoding(entry);
  return LocalTime(entry.time) + "  " + std::string(CommandName(entry.command)) + " " + inputs +
         "（改动文件 " + Count(entry.filesChanged) + " 个，爆率 " + Count(entry.entriesChanged) +
         " 条）";
}

std::string HistoryFolder(std::string_view folder) { return "爆率目录：" + std::string(folder); }

// The number and order of these headings must match the cells that HistoryCells returns.
std::vector<std::string> HistoryColumns() { return {"时间", "修改", "文件", "爆率"}; }

std::vector<std::string> HistoryCells(const droptable::JournalEntry& entry) {
  return {LocalTime(entry.time),
          std::string(CommandName(entry.command)) + " " + InputsAndEncoding(entry),
          Count(entry.filesChanged), Count(entry.entriesChanged)};
}

namespace {

// A kept command as a sentence names it: its time, kind and inputs.
std::string CommandOf(const droptable::JournalEntry& entry) {
  return LocalTime(entry.time) + " 的“" + std::string(CommandName(entry.command)) + "”（" +
         Inputs(entry) + "）";
}

}  // namespace

// The oldest entry is itself undone, as the last of the series. Going from the newest back matters
// because each command's kept versions are the state just before it, with the older commands still
// applied.
std::string UndoBackQuestion(std::size_t count, const droptable::JournalEntry& oldest) {
  return "撤销最近的 " + Count(count) + " 个修改，直到 " + CommandOf(oldest) +
         "（包括它）？\n从最新的开始逐个撤销；如果某个修改改过的文件在那之后又被改过，就在它之前停"
         "下。";
}

// Ends in a colon because a list of the undone commands is to follow. With 3 undone out of 5 asked
// both numbers appear, so that a series which stopped early is not taken for a full one.
std::string UndoneBack(std::size_t undone, std::size_t asked) {
  if (undone == asked) return "已撤销 " + Count(undone) + " 个修改：";
  return "已撤销 " + Count(undone) + " 个修改（要撤销的是 " + Count(asked) + " 个）：";
}

// For a series that halts with this command still in place. It refers to the single undo, which
// goes ahead and leaves the changed files alone, so that this is a deliberate choice of the user.
std::string StoppedBeforeChangedFiles(const droptable::JournalEntry& entry, std::size_t files) {
  return "在 " + CommandOf(entry) + " 之前停下：它改过的 " + Count(files) +
         " 个文件在那之后又被改过，撤销它会让它们保持不变。要撤销它，请用“撤销上次修改”。";
}

// Differs from StoppedBeforeChangedFiles in that the undo of this command did run, and the files
// were found changed only while it did.
std::string StoppedAfterChangedFiles(const droptable::JournalEntry& entry, std::size_t files) {
  return "撤销 " + CommandOf(entry) + " 时有 " + Count(files) +
         " 个文件刚被别的程序改过，保持不变；更早的修改没有撤销。";
}

// The series was chosen from a list that has since gone out of date, so the remedy is to open the
// history again and not to repeat the undo.
std::string StoppedBeforeNewHistory(const droptable::JournalEntry& entry) {
  return "在 " + CommandOf(entry) +
         " 之前停下：打开修改历史之后，这个目录又有了新的修改。请重新打开修改历史。";
}

std::string LinkNotOpened(std::string_view url) {
  return "无法打开浏览器。网址：" + std::string(url);
}

std::string MoreItems(std::size_t more) { return "…还有 " + Count(more) + " 项"; }

std::string SkippedHeading(std::size_t count) { return "跳过 " + Count(count) + " 项："; }

std::string StoppedAfterChanging(std::size_t filesChanged) {
  return "命令已停止，此前已改写 " + Count(filesChanged) + " 个文件。";
}

// Zero files still needs a sentence: the contents are back, but the journal's record of the
// command is left open until the next command closes it.
std::string LeftForRecovery(std::size_t files) {
  if (files == 0) return "命令已停止，改过的文件都已改回；下一个命令开始前会先把这次的记录收尾。";
  return "命令已停止，还有 " + Count(files) +
         " 个文件没能改回原样：下一个命令开始前会先把它们改回。";
}

// Quotes kCopyDetails itself, so the hint keeps matching the label when that is reworded.
std::string DetailsCutShort(std::size_t more) {
  return "…还有 " + std::to_string(more) + " 行，按“" + std::string(kCopyDetails) + "”可复制全部";
}

namespace {

// A file an undo leaves alone, as a list shows it.
std::string LeftAlone(const droptable::UndoSummary& undo, const std::string& name,
                      const DisplayName& displayName) {
  // setAside mixes files that were changed with files that are gone. A name found in undo.deleted
  // as well gets the mark, so both lists must spell the name the same way.
  const bool deleted =
      std::find(undo.deleted.begin(), undo.deleted.end(), name) != undo.deleted.end();
  return "「" + displayName(name) + "」" + (deleted ? "（已删除）" : "");
}

// Shared by the question before an undo and the report after it, so both describe the files left
// alone in the same words.
std::string LeftAloneHeading(std::size_t count) {
  return "以下 " + Count(count) + " 个文件在那之后改动过或已删除，保持不变：";
}

}  // namespace

std::string UndoQuestion(const droptable::UndoSummary& preview, const DisplayName& displayName,
                         std::size_t named) {
  // preview.undone must be set: with nothing to undo there is no question to ask. DescribeUndo, by
  // contrast, accepts a summary without it.
  const droptable::JournalEntry& entry = *preview.undone;
  std::string question = "撤销 " + LocalTime(entry.time) + " 的“" +
                         std::string(CommandName(entry.command)) + "”（" + Inputs(entry) +
                         "）？\n" + Count(preview.filesRestored) + " 个文件将恢复到那之前的样子。";
  if (preview.setAside.empty()) return question;
  question += "\n" + LeftAloneHeading(preview.setAside.size());
  // Bounded by named to keep the question short enough to read. With 12 files left alone and named
  // at 5, the heading says 12, five are listed and the last line reads …还有 7 项. With named at 0
  // only the heading and that last line remain.
  for (std::size_t i = 0; i < preview.setAside.size() && i < named; ++i)
    question += "\n  " + LeftAlone(preview, preview.setAside[i], displayName);
  if (preview.setAside.size() > named)
    question += "\n  " + MoreItems(preview.setAside.size() - named);
  return question;
}

// The files left alone go into a list of their own, apart from the heading lines, so a caller can
// shorten or scroll them without losing the result. With nothing undone the heading is the single
// notice and the list stays empty.
UndoReport DescribeUndo(const droptable::UndoSummary& undo, const DisplayName& displayName) {
  UndoReport report;
  if (!undo.undone) {
    report.heading.emplace_back(kNothingToUndo);
    return report;
  }
  report.heading.push_back("已撤销：" + DescribeJournalEntry(*undo.undone));
  report.heading.push_back("恢复文件 " + Count(undo.filesRestored) + " 个");
  if (!undo.setAside.empty()) {
    report.heading.push_back(LeftAloneHeading(undo.setAside.size()));
    for (const std::string& name : undo.setAside)
      report.setAside.push_back(LeftAlone(undo, name, displayName));
  }
  return report;
}

std::string_view OpeningWork(droptable::Phase phase) {
  if (phase == droptable::Phase::Restoring) return "正在把上次被中断的命令撤回…";
  return "正在读取修改记录…";
}

// Phases other than checking and keeping read as restoring. UndoProgress for the command line
// sorts them in the same way, as OpeningProgress does for OpeningWork, so a new phase should be
// placed in both.
std::string_view UndoWork(droptable::Phase phase) {
  switch (phase) {
    case droptable::Phase::Checking:
      return "正在检查要恢复的文件…";
    case droptable::Phase::Keeping:
      return "正在备份现在的文件…";
    default:
      return "正在恢复文件…";
  }
}

// The headings of the five cells that DescribeFound returns, in the same order: monster, chance,
// note, entry text, position.
std::vector<std::string> FoundColumns() { return {"怪物", "爆率", "说明", "爆率条目", "位置"}; }

std::vector<std::string> DescribeFound(const droptable::FoundEntry& entry,
                                       const DisplayName& displayName) {
  std::string note;
  // Several notes can hold for one entry, such as one reached through a table and also inside a
  // group; they are joined with a full-width semicolon. An ordinary entry leaves the cell empty.
  const auto add = [&](const std::string& part) { note += (note.empty() ? "" : "；") + part; };
  if (!entry.tableName.empty()) add("经 #CALL " + displayName(entry.tableName));
  // The chance column holds the entry's own chance, so the group's chance has to be shown beside
  // it.
  if (!entry.group.empty()) add("组内，组的爆率 " + entry.group);
  if (entry.commented) add("已注释");
  std::string line = droptable::DecodeForDisplay(entry.text, entry.encoding);
  // The stored text may still carry its line end, which would break the cell in two.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string& file = entry.tablePath.empty() ? entry.fileName : entry.tablePath;
  return {displayName(entry.monster), displayName(entry.chance), note, line,
          displayName(file) + ":" + std::to_string(entry.line)};
}

// These are fragments without a closing stop, because CallNotFollowed sets them in brackets after
// the call.
std::string_view CallProblemText(droptable::CallProblemKind kind) {
  using droptable::CallProblemKind;
  switch (kind) {
    case CallProblemKind::Unreadable:
      return "读不出 [表的路径] 和 @段名";
    case CallProblemKind::LeavesFolder:
      return "表的路径指向 QuestDiary 文件夹以外（..、盘符或共享），没有跟随";
    case CallProblemKind::TableMissing:
      return "QuestDiary 文件夹里没有这个表";
    case CallProblemKind::ThroughLink:
      return "表或它所在的文件夹是链接，没有跟随";
    case CallProblemKind::NotAFile:
      return "表不是普通文件";
    case CallProblemKind::NotText:
      return "表是 UTF-16 或 UTF-32 编码，或含有 NUL 字节，没有读取";
    case CallProblemKind::TooLarge:
      return "表大于 256 MiB，没有读取";
    case CallProblemKind::SectionMissing:
      return "表里没有这一段（[@段名] 后面要有 { 行）";
    case CallProblemKind::SectionUnclosed:
      return "表里这一段的 { 没有配对的 }";
    case CallProblemKind::CallInSection:
      return "共享爆率表里的 #CALL，服务器不再往下读，没有跟随";
    case CallProblemKind::InAndOutsideGroups:
      return "这一段既在 #CHILD 组里、又在组外被调用，调整全部爆率时没有修改它";
    // The odd one out: here the call was followed, and the text only points to other files of
    // nearly the same name. The functions below sort this kind out with IsNamesakes.
    case CallProblemKind::NamesakesInOtherCase:
      return "另有只差大小写的同名文件，没有读取";
  }
  return {};
}

std::vector<std::string> DescribeUnfollowedCalls(const OperationSummary& summary,
                                                 const DisplayName& displayName) {
  return DescribeUnfollowedCalls(summary.unfollowedCalls, displayName);
}

namespace {

// Followed, but not the only file of that name: no call left unfollowed.
bool IsNamesakes(const droptable::CallProblem& call) {
  return call.kind == droptable::CallProblemKind::NamesakesInOtherCase;
}

std::string CallsNotFollowed(std::size_t count) {
  return "没有跟随的 #CALL " + Count(count) + " 行";
}

// One call not followed: its file, line number, text and why.
std::string CallNotFollowed(const droptable::CallProblem& call, const DisplayName& displayName) {
  return "「" + displayName(call.call.file) + "」第 " + Count(call.call.number) + " 行：" +
         droptable::DecodeForDisplay(call.call.text, call.call.encoding) + "（" +
         std::string(CallProblemText(call.kind)) + "）";
}

}  // namespace

// Squeezes the list into one sentence: the number of calls not followed, then the first of them in
// full. Calls that were followed despite namesakes count for nothing here, so one namesake and two
// missing tables give 2 and quote the first missing one.
std::string DescribeUnfollowedCallsBriefly(const std::vector<droptable::CallProblem>& calls,
                                           const DisplayName& displayName) {
  const auto first = std::find_if_not(calls.begin(), calls.end(), IsNamesakes);
  // Namesakes alone are no failure, so the short form stays silent about them;
  // DescribeUnfollowedCalls still lists them.
  if (first == calls.end()) return {};
  return CallsNotFollowed(static_cast<std::size_t>(
             std::count_if(calls.begin(), calls.end(), std::not_fn(IsNamesakes)))) +
         "，第一行" + CallNotFollowed(*first, displayName);
}

// Goes over the calls twice so that those not followed stand together under their heading and the
// namesakes come after. Within each part the order of the input is kept.
std::vector<std::string> DescribeUnfollowedCalls(const std::vector<droptable::CallProblem>& calls,
                                                 const DisplayName& displayName) {
  std::vector<std::string> lines;
  const auto unfollowed =
      static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), std::not_fn(IsNamesakes)));
  // The heading is left out when all the calls are namesakes, as it would announce a list with no
  // lines.
  if (unfollowed > 0) lines.push_back(CallsNotFollowed(unfollowed) + "：");
  for (const droptable::CallProblem& call : calls)
    if (!IsNamesakes(call)) lines.push_back("  " + CallNotFollowed(call, displayName));
  // Followed, but not the only file of that name.
  for (const droptable::CallProblem& call : calls) {
    if (!IsNamesakes(call)) continue;
    // Joins the other files into one run such as 「axe.txt」、「AXE.txt」. The table that was read is
    // named again at the end of the sentence, so the reader knows which of them counts.
    std::string others;
    for (const std::string& other : call.others)
      others += (others.empty() ? "「" : "、「") + displayName(other) + "」";
    lines.push_back("共享爆率表「" + displayName(call.table) + "」另有只差大小写的同名文件 " +
                    others + "，读的是「" + displayName(call.table) + "」");
  }
  return lines;
}

// Relies on the entries being sorted from the most common to the rarest: the first and last that
// are not commented out are taken as the extremes, and no chances are compared. Another order
// would give wrong extremes without any sign.
std::string FoundSummary(const std::vector<droptable::FoundEntry>& entries) {
  // Only what drops: a commented-out entry does not.
  const droptable::FoundEntry* common = nullptr;
  const droptable::FoundEntry* rare = nullptr;
  for (const droptable::FoundEntry& entry : entries) {
    // A single live entry becomes both extremes, and its chance is shown twice. If all the entries
    // are commented out, both pointers stay null and only the number of monsters is printed.
    if (entry.commented) continue;
    if (!common) common = &entry;
    rare = &entry;
  }
  std::string line = "怪物 " + std::to_string(droptable::MonstersOf(entries)) + " 个";
  // A chance inside a group means little without the group's own. A group of 1/5 holding an entry
  // of 1/20 reads 1/5 组内 1/20, since both have to come up for the drop.
  const auto chance = [](const droptable::FoundEntry& entry) {
    return entry.group.empty() ? entry.chance : entry.group + " 组内 " + entry.chance;
  };
  if (common) line += "，最常见 " + chance(*common) + "，最稀有 " + chance(*rare);
  return line;
}

// This notice and those after it print the name or folder as given, without a DisplayName, so
// callers must pass text that is ready to show.
std::string NoSuchMonsterHint(std::string_view name) {
  return "没有「" + std::string(name) + "」的爆率文件";
}

std::string MonsterAddedFromFind(std::string_view name) {
  return "已把「" + std::string(name) + "」加到怪物列表";
}

std::string MonsterListedAlready(std::string_view name) {
  return "「" + std::string(name) + "」已在列表中";
}

std::string SearchedFolder(std::string_view folder) {
  return "查找的爆率目录：" + std::string(folder);
}

}  // namespace droprate::texts
