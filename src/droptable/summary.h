#pragma once
// What one bulk edit did: the counts of files and entries, every file or
// listed monster it passed over and why, and the file error that stopped it.
// The front ends word it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "droptable/encoding.h"
#include "droptable/file_error.h"

namespace droprate::droptable {

enum class OperationKind { Scale, Add, Remove };

enum class SkipReason {
  NoDropFile,      // a listed monster has no drop file
  UnsafeName,      // a listed name would lead out of the drop directory
  ReservedName,    // a listed name the system keeps for a device (CON, NUL, COM1)
  AppendFailed,    // the entry could not be appended; error says why
  NameNotHeld,     // the file's encoding cannot hold the item's name
  SameFile,        // another name of a file the command already worked on
  GroupOpenAtEnd,  // adding: the file ends inside a #CHILD group, which would take the entry
  NothingFound,    // a listed monster's file holds no entry of the item
  NotText,         // UTF-16 or UTF-32, or NUL bytes: no text a command can write
  TooLarge,        // larger than any drop table; not read
  AlsoFromTable,   // removal from a listed monster: it drops the item through a shared table too
  ListedAgain,     // the same file listed again (sameAs: its first name): worked on once
};

// With AlsoFromTable: the shared table the monster's file calls, the
// item's name as the table writes it, and how many other monsters call
// the same section.
struct ThroughTable {
  std::string table;  // the table's name without ".txt", bytes
  std::string item;   // in the table's encoding
  FileEncoding encoding = FileEncoding::Gbk;
  std::optional<std::size_t> otherCallers;  // unknown where a drop file could not be read
};

struct SkippedFile {
  SkippedFile(std::string name, SkipReason reason, std::optional<FileError> error = std::nullopt,
              std::string sameAs = {})
      : name(std::move(name)), reason(reason), error(std::move(error)), sameAs(std::move(sameAs)) {}

  std::string name;  // file or monster name, raw bytes
  SkipReason reason;
  std::optional<FileError> error;            // with AppendFailed
  std::string sameAs;                        // with SameFile: the name it was worked on under
  std::optional<ThroughTable> throughTable;  // with AlsoFromTable
};

// A line the summary names: which file, its line number (from 1), and the
// line's bytes in the file's encoding.
struct NotedLine {
  std::string file;  // the name the summary shows, raw bytes
  std::size_t number = 0;
  std::string text;
  FileEncoding encoding = FileEncoding::Gbk;
};

// At most this many lines of each kind are named; the rest are counted.
inline constexpr std::size_t kNotedLinesKept = 10;

struct NotedLines {
  std::size_t count = 0;
  std::vector<NotedLine> first;  // the first kNotedLinesKept of them
  void Add(NotedLine line) {
    if (first.size() < kNotedLinesKept) first.push_back(std::move(line));
    ++count;
  }
  void Add(const NotedLines& more) {
    for (const NotedLine& line : more.first)
      if (first.size() < kNotedLinesKept) first.push_back(line);
    count += more.count;
  }
};

// A #CALL line of a drop file that names a shared table (called_tables.h)
// and why it was not followed.
enum class CallProblemKind {
  Unreadable,       // no "[path]" or no "@label" on the line
  LeavesFolder,     // a ".." name, a drive, a share's root
  TableMissing,     // no such table under QuestDiary (or no QuestDiary)
  ThroughLink,      // a link on the way to the table, or the table a link
  NotAFile,         // the table is a folder or no regular file
  NotText,          // UTF-16, UTF-32 or NUL bytes
  TooLarge,         // larger than any drop table; not read
  SectionMissing,   // the table has no "[@label]" followed by "{"
  SectionUnclosed,  // its "{" has no matching "}" before the next section
  CallInSection,    // a #CALL inside a called section: the server goes no deeper
  // Scaling every entry: a section called inside a group (whose header
  // carries its chance) and outside one, which no one scaling can serve.
  InAndOutsideGroups,
  // Followed all the same: the table's folder holds names that differ from
  // the one read only in letter case (others), which were not read.
  NamesakesInOtherCase,
};

struct CallProblem {
  NotedLine call;  // the calling file (shown name), line and text
  CallProblemKind kind = CallProblemKind::Unreadable;
  std::string table;                // the table's path from the drop folder, where one was found
  std::vector<std::string> others;  // with NamesakesInOtherCase, from the drop folder
};

// Why a command was refused once it saw the files, before any changed.
enum class EncodingRefusal {
  FileInOtherEncoding,  // --encoding named one, and file is clearly the other
  NoFileHoldsName,      // the item's name fits no target's encoding
  NoEncodingShown,      // adding a name beyond ASCII where no drop file shows its encoding
};

struct EncodingRefused {
  EncodingRefusal why = EncodingRefusal::NoFileHoldsName;
  std::string file;  // FileInOtherEncoding: the file's name, raw bytes
  FileEncoding found = FileEncoding::Gbk;
};

struct OperationSummary {
  OperationKind kind = OperationKind::Scale;
  std::size_t filesVisited = 0;
  std::size_t filesWritten = 0;
  std::size_t entriesChanged = 0;
  std::size_t entriesAdded = 0;
  std::size_t entriesRemoved = 0;
  std::vector<SkippedFile> skipped;
  // Scaling every entry: lines that hold a chance it could not read ("1/abc",
  // "1/1.5.0 X"), left as they were.
  NotedLines notUnderstood;
  // Scaling: entries with a denominator from 0 up to 1, which the servers
  // skip, left as they were.
  NotedLines belowOne;
  // Scaling: entries whose product was above the largest denominator the
  // servers read, written as that one.
  NotedLines capped;
  // Files worked on whose encoding their bytes decided, by encoding.
  std::size_t gbkFiles = 0;
  std::size_t utf8Files = 0;
  // Refused before any file changed; nothing was done.
  std::optional<EncodingRefused> refused;
  // A command for one item's entries (scaling one item, removing): how many
  // it found. Finding none, it changed nothing, and says so.
  bool lookedForItem = false;
  std::size_t itemEntries = 0;
  // Found only through a shared table a listed monster calls, which the
  // command leaves (SkipReason::AlsoFromTable), it was found all the same.
  bool FoundNoItem() const {
    return lookedForItem && itemEntries == 0 && !stoppedBy && !refused &&
           std::none_of(skipped.begin(), skipped.end(), [](const SkippedFile& file) {
             return file.reason == SkipReason::AlsoFromTable;
           });
  }
  // A command over every drop file: the ".txt" files in the folder's
  // subfolders, at any depth, which no command edits.
  std::size_t txtInSubfolders = 0;
  // Shared tables the drop files call (#CALL): how many the edit wrote, how
  // many monsters call the sections it changed, and the entries it changed
  // or removed there (not in entriesChanged or entriesRemoved).
  std::size_t tablesWritten = 0;
  std::size_t tableCallers = 0;
  std::size_t tableEntriesChanged = 0;
  // Calls that could not be followed, and sections left alone because they
  // are called both inside a group and outside one.
  std::vector<CallProblem> unfollowedCalls;
  // The file error that stopped the edit; the counts say what was done before it.
  std::optional<FileError> stoppedBy;
  // After a stop: every file the edit had changed has its old bytes again.
  bool rolledBack = false;
  // After a stop whose roll back did not finish: how many files are still
  // as the edit left them (or could not be looked at), which the next
  // command puts back before it starts. The counts above are the edit's.
  std::optional<std::size_t> leftForRecovery;
};

}  // namespace droprate::droptable
