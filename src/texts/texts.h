#pragma once
// The words the window and the command line show for what the core reports:
// refusals, completion notices, the counts of a summary and what was passed
// over. The core itself only returns codes and data.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/command.h"
#include "droptable/find.h"
#include "droptable/journal.h"
#include "droptable/summary.h"

namespace droprate::texts {

// Turns the raw bytes of a name or path into UTF-8 for display.
using DisplayName = std::function<std::string(std::string_view)>;

// The notice shown for a refusal, in UTF-8.
std::string_view RefusalNotice(droptable::Refusal refusal);
// Under the refusal of a missing drop folder: which folder was looked for,
// and when it holds a quote, how Windows puts one there.
std::vector<std::string> DescribeMissingFolder(std::string_view folder);
// "修改完成" or "删除完成".
std::string_view CompletionNotice(droptable::Command command);
// An add that passed over monsters: "添加完成，N 个怪物跳过".
std::string AddedWithSkips(std::size_t skipped);
// Under the window's refusal of a missing drop folder: what to do.
inline constexpr std::string_view kCheckFolder = "请检查路径，或用旁边的按钮选择爆率目录。";
// Under the refusal of 应用: the first drop file or table that changed.
std::string ChangedSincePreviewFile(std::string_view name);

// The counts as one line.
std::string DescribeCounts(const droptable::OperationSummary& summary);

// A command that ran to its end, in parts, made once from its summary: the
// window's notice shows them all, the preview all but the headline (unless
// nothing was found) and the undo hint, the command line its own headline
// and the rest.
struct CommandReport {
  // "修改完成" or "删除完成", "添加完成，N 个怪物跳过", what found nothing,
  // or that there is no drop file.
  std::string headline;
  bool warning = false;  // not everything was done
  bool foundNothing = false;
  // One line each: the counts, the shared tables, the encoding, the
  // subfolders left alone (only the last when nothing was found).
  std::vector<std::string> facts;
  // The lines the command named: each a heading with its count, then one
  // line per named line (DescribeBelowOne … DescribeUnfollowedCalls).
  std::vector<std::vector<std::string>> named;
  // A command for every drop file found none at all: the headline says so,
  // and nothing but the subfolders left alone follows.
  bool noDropFiles = false;
  // It changed files, so it can be taken back (kUndoHint).
  bool undoable = false;
};
CommandReport ReportCommand(droptable::Command command, const droptable::OperationSummary& summary,
                            const droptable::CommandFields& typed, const DisplayName& displayName);

// The shared tables a command changed, one line: "共享爆率表 N 个（被 M 个
// 怪物引用），修改爆率 K 条"; empty when it changed none.
std::string DescribeTables(const droptable::OperationSummary& summary);

// A heading and one line per skipped file or monster, with the system's
// messages; nothing when none was skipped.
std::vector<std::string> DescribeSkipped(const droptable::OperationSummary& summary,
                                         const DisplayName& displayName);

// Why a file or monster was passed over, shortly and in Chinese, without the
// system's own message.
std::string SkipReasonText(const droptable::SkippedFile& skipped);

// One skipped file or monster: its name quoted, why, and with
// withSystemMessage the system's own message in brackets.
std::string DescribeSkippedFile(const droptable::SkippedFile& skipped,
                                const DisplayName& displayName, bool withSystemMessage);

// What the system's error code means, in Chinese; empty where the platform
// did not say.
std::string_view ReasonText(droptable::ErrorReason reason);

// The platform's message of a file error, or the words of our own check's
// refusal where no call failed (a link leading out, the journal damaged …).
std::string ErrorMessage(const droptable::FileError& error);
// "Cannot open file "<path>". <message>", "Cannot create file "<path>".
// <message>" or "Stream write error": the platform's own wording, which
// operators search for.
std::string FormatFileError(const droptable::FileError& error);

// A file error as the reports show it: the platform's line ("Stream write
// error", "Cannot open file ..."), then what it leaves out: the file, and the
// reason in Chinese with the system's own words. The window begins with the
// platform's line, as Windows' own error reports do; the command line with
// what could not be done to which file in Chinese ("无法写入文件「…」"), the
// platform's line after it.
enum class FileErrorFirstLine { Platform, Chinese };
std::vector<std::string> DescribeFileError(const droptable::FileError& error,
                                           const DisplayName& displayName,
                                           FileErrorFirstLine first = FileErrorFirstLine::Platform);

// What a file error means for the operator and what to do, in Chinese;
// empty where DescribeFileError's lines say it all (a file in use).
std::string FileErrorAdvice(const droptable::FileError& error);

// The files' encoding when it is not GBK alone, "编码：UTF-8" or
// "编码：GBK、UTF-8"; empty otherwise.
std::string DescribeEncoding(const droptable::OperationSummary& summary);

// The lines a scaling left as they were because it could not read their
// chance, and the products it capped at the largest denominator the servers
// read: each a heading with the count, then one line per named line (file,
// line number, text); nothing when there are none.
std::vector<std::string> DescribeNotUnderstood(const droptable::OperationSummary& summary,
                                               const DisplayName& displayName);
std::vector<std::string> DescribeCapped(const droptable::OperationSummary& summary,
                                        const DisplayName& displayName);

// The entries a scaling left as they were because their denominator is below
// 1, which the servers skip: a heading with the count, then the lines.
std::vector<std::string> DescribeBelowOne(const droptable::OperationSummary& summary,
                                          const DisplayName& displayName);
// Adding a name beyond ASCII to a folder whose drop files hold nothing but
// ASCII: which encoding to write it in cannot be seen from them.
inline constexpr std::string_view kNoEncodingShown =
    "目录里的爆率文件看不出是哪种编码（除注释外只有英文、数字和符号），"
    "不知道新的物品名该用GBK还是UTF-8写入，命令没有执行。";
// The window's question for that folder, with its two answers and 取消.
inline constexpr std::string_view kWhichEncoding =
    "这个目录里的爆率文件看不出是哪种编码（除注释外只有英文、数字和符号）。\n"
    "新的物品名用哪种编码写入？\n\n"
    "中文服务端多用GBK；读UTF-8的服务端（多为英文服务端）选UTF-8。"
    "在关闭窗口之前，这个目录都按这次的选择写入。";
inline constexpr std::string_view kEncodingGbk = "GBK";
inline constexpr std::string_view kEncodingUtf8 = "UTF-8";
// A command for one item's entries that found none: it changed nothing.
std::string NothingFoundNotice(droptable::Command command, const droptable::CommandFields& typed);
// The ".txt" files in subfolders, which no command edits; empty for none.
std::string SubfoldersLeftAlone(std::size_t files);
// A command refused once it saw the files' encodings.
std::string DescribeEncodingRefusal(const droptable::EncodingRefused& refused,
                                    const DisplayName& displayName);

// A command that stopped and put every file it had changed back.
inline constexpr std::string_view kRolledBack = "命令已停止，没有改动任何文件";
// An undo that stopped and could not put back all it had restored.
inline constexpr std::string_view kUndoNotRolledBack =
    "撤销已停止，已恢复的文件没能全部改回：下一个命令开始前会先把它们改回撤销前的样子。";
// Another command holds the drop directory.
inline constexpr std::string_view kBusy = "另一个命令正在修改这个目录";
// Ends a completion notice: the command can be taken back.
inline constexpr std::string_view kUndoHint = "可以用“编辑”菜单的“撤销上次修改”撤销这次修改。";
inline constexpr std::string_view kNothingToUndo = "没有可以撤销的修改";
// A dry run on a folder where a killed command waits to be put right.
inline constexpr std::string_view kRecoveryPending =
    "这个目录里有一个被中断的命令，下一个命令开始前会先把它撤回。";

// The caption of the windows' notices and questions.
inline constexpr std::string_view kNoticeCaption = "提示";
// The hint of the folder button beside the folder field, which has no text,
// and the prompt of the folder chooser it opens.
inline constexpr std::string_view kFolderButtonTip = "选择爆率目录";
// Words of Qt's own dialogs its Chinese translation leaves in English (the
// folder chooser's type column): Qt's context and source text, and ours.
struct QtWord {
  std::string_view context;
  std::string_view source;
  std::string_view chinese;
};
inline constexpr QtWord kQtWords[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
};
inline constexpr std::string_view kChooseFolderPrompt = "选择目录：";
// Said when the maker's address in the window's corner cannot be opened: the
// address, to type into a browser.
std::string LinkNotOpened(std::string_view url);
// A notice's list cut short: how many more it holds ("…还有 N 项").
std::string MoreItems(std::size_t more);
// Heads the list of what a command passed over ("跳过 N 项：").
std::string SkippedHeading(std::size_t count);
// A command that found no drop file at all: the operator picked the wrong folder.
inline constexpr std::string_view kNoDropFiles = "没有找到爆率文件";
// Heads the window's list of kept commands.
inline constexpr std::string_view kHistoryHeading = "可以撤销的修改，最新的在前：";
// Ends the report of a command stopped by a file error that could not put
// back what it had changed, or that had changed nothing yet.
std::string StoppedAfterChanging(std::size_t filesChanged);
// A command stopped whose roll back did not finish: the files still new,
// which the next command puts back before it starts.
std::string LeftForRecovery(std::size_t files);
inline constexpr std::string_view kStoppedBeforeChanging = "命令已停止，还没有改动任何文件。";

// A notice's details, which open below its text on request.
inline constexpr std::string_view kShowDetails = "显示详情";
inline constexpr std::string_view kHideDetails = "隐藏详情";
inline constexpr std::string_view kCopyDetails = "复制详情";
// Ends details shown in part, when `more` lines did not fit.
std::string DetailsCutShort(std::size_t more);

// What opening the journal put right, one line; empty when nothing.
std::string DescribeRecovery(const droptable::Recovery& recovery);

// A command's name as the history shows it.
std::string_view CommandName(droptable::Command command);
// What a command ran with, on one line, only the parts it has:
// "倍率 2 · 物品 金创药 · 目录 D:\game\MonItems\", the rate as "爆率 1/300".
std::string DescribeInputs(droptable::Command command, const droptable::CommandFields& used,
                           std::string_view dropDir);
// A kept command on one line: when, what with its inputs as typed, and how
// many files and entries it changed.
std::string DescribeJournalEntry(const droptable::JournalEntry& entry);
// 修改历史's table: its caption, the line naming the folder above it, its
// columns, a kept command's cells in their order, and its button.
inline constexpr std::string_view kHistoryCaption = "修改历史";
std::string HistoryFolder(std::string_view folder);
std::vector<std::string> HistoryColumns();
std::vector<std::string> HistoryCells(const droptable::JournalEntry& entry);
inline constexpr std::string_view kUndoToHere = "撤销到这里";
inline constexpr std::string_view kCloseButton = "关闭";
// Asked once before 撤销到这里 takes back count commands, the oldest of
// them the entry.
std::string UndoBackQuestion(std::size_t count, const droptable::JournalEntry& oldest);
// What 撤销到这里 did: the commands taken back, newest first, and where it
// stopped and why, if it stopped before the chosen one.
std::string UndoneBack(std::size_t undone, std::size_t asked);
std::string StoppedBeforeChangedFiles(const droptable::JournalEntry& entry, std::size_t files);
std::string StoppedBeforeNewHistory(const droptable::JournalEntry& entry);
std::string StoppedAfterChangedFiles(const droptable::JournalEntry& entry, std::size_t files);
// The question asked before an undo.
// The question asked before an undo, from what the undo would do now: the
// command, how many files it will restore, and those it will leave alone
// because they changed or were deleted since (at most `named` of them by
// name, the rest counted).
std::string UndoQuestion(const droptable::UndoSummary& preview, const DisplayName& displayName,
                         std::size_t named);
// Said after an undo that found other files changed than it had asked about.
inline constexpr std::string_view kChangedSinceAsked = "提问之后又有文件改动过，以下是实际的结果：";
// What an undo did: the command and the files restored, and when some files
// were left alone because they changed since, a line saying so (heading);
// then those files, one name each (setAside), for the face to list.
struct UndoReport {
  std::vector<std::string> heading;
  std::vector<std::string> setAside;
};
UndoReport DescribeUndo(const droptable::UndoSummary& undo, const DisplayName& displayName);

// What a search for an item found, one entry: its cells in the order of
// FoundColumns (the monster, the chance as written, whether it is inside a
// group or commented out, the line, and file:line).
std::vector<std::string> FoundColumns();
std::vector<std::string> DescribeFound(const droptable::FoundEntry& entry,
                                       const DisplayName& displayName);
// The #CALL lines that could not be followed: a heading with the count,
// then each with its file, line number, text and why; nothing when none.
std::vector<std::string> DescribeUnfollowedCalls(const std::vector<droptable::CallProblem>& calls,
                                                 const DisplayName& displayName);
std::vector<std::string> DescribeUnfollowedCalls(const droptable::OperationSummary& summary,
                                                 const DisplayName& displayName);
// The same on one line, for a window's message: the count of the calls
// not followed and the first of them; empty when every call was followed.
std::string DescribeUnfollowedCallsBriefly(const std::vector<droptable::CallProblem>& calls,
                                           const DisplayName& displayName);
// Why one call could not be followed, shortly.
std::string_view CallProblemText(droptable::CallProblemKind kind);
// The line under the list: how many monsters, the most common and the
// rarest chance.
std::string FoundSummary(const std::vector<droptable::FoundEntry>& entries);
inline constexpr std::string_view kNothingFound = "没有找到这个物品的爆率";
// Above the find dialog's table: the folder it searched.
std::string SearchedFolder(std::string_view folder);
// Below the monster list, about the name typed to add: one that has no
// drop file in the folder, or one the list holds already.
std::string NoSuchMonsterHint(std::string_view name);
inline constexpr std::string_view kAlreadyListed = "已在列表中";
// In the find dialog, after a double-click on a row.
std::string MonsterAddedFromFind(std::string_view name);
std::string MonsterListedAlready(std::string_view name);
// Beside a number field that refused a key or a paste.
inline constexpr std::string_view kOnlyDigits = "只能输入数字";
inline constexpr std::string_view kOnlyDigitsAndPoint = "只能输入数字和小数点";
// The window's find dialog.
inline constexpr std::string_view kFindCaption = "查找物品";
inline constexpr std::string_view kFindItemLabel = "物品的名称：";
inline constexpr std::string_view kFindButton = "查找(&S)";
inline constexpr std::string_view kFindTableTip = "双击一行，把它的怪物加到怪物列表";
inline constexpr std::string_view kNoEntries = "这些怪物的爆率文件里没有爆率";

// The preview of a command: its heading, and the refusal of 应用 when a drop
// file changed since.
inline constexpr std::string_view kPreviewHeading = "预览：以下是将要做的修改，还没有改动任何文件";
inline constexpr std::string_view kChangedSincePreview = "预览之后文件有变动，请重新预览";
inline constexpr std::string_view kPreviewCaption = "预览";
inline constexpr std::string_view kApply = "应用(&A)";
inline constexpr std::string_view kCancel = "取消";
inline constexpr std::string_view kNoChangedLines = "没有要改动的爆率行";

// The small progress window of long work that has no bar of its own: its
// caption, and what it says the work is doing now.
inline constexpr std::string_view kWorkCaption = "请稍候";
// Opening a folder's journal: reading the kept commands, putting right what
// a killed command left.
std::string_view OpeningWork(droptable::Phase phase);
// An undo: checking the files, keeping their current versions, restoring.
std::string_view UndoWork(droptable::Phase phase);

}  // namespace droprate::texts
