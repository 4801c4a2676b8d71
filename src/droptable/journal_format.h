#pragma once
// The journal's files as text, and nothing else: no disk. A command's entry
// folder holds
//   manifest   "droprate journal 1", then "time", "command", "temporaries"
//              (the mark its saves' temporary files carry), the typed
//              inputs escaped, "encoding GBK|UTF-8" when the command was
//              given one, one "file <n> append|replace|overwrite <name>
//              <old size>" per file it may change, one "table <n>
//              replace|overwrite <path> <old size>" per shared table (its
//              path under QuestDiary, names joined by "/"), and "end"; a
//              file that is overwritten is written in place (it has other
//              names), its kept versions are copies, and they are put back
//              by writing their bytes in place too;
//   committed  "counts <files> <entries>", one "file <n> <size> <modified ns>
//              <hash>" per file it changed, and "end";
//   undoing    one line per file an undo under way is putting back: its
//              number, and for an append what the undo cuts off, escaped
//              (an undo of an append cuts the file in place, so that is all
//              it must keep to be rolled back), or "overwrite" for a file it
//              puts back in place (it has other names now);
//   <n>, now-<n>, restore-<n>   kept versions of file n.
// Each parser takes the whole record or nothing: a record that is not whole,
// or names a file outside the drop directory, is damage, never guessed at.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "droptable/file_system.h"
#include "droptable/journal.h"

namespace droprate::droptable {

inline constexpr std::string_view kManifestRecord = "manifest";
inline constexpr std::string_view kCommittedRecord = "committed";
inline constexpr std::string_view kUndoingRecord = "undoing";
inline constexpr std::string_view kLockFileName = "lock";

// One command's folder as read back.
struct StoredCommand {
  struct File {
    bool append = false;
    // Written in place, not replaced: a file with more than one name.
    bool inPlace = false;
    // A shared table a drop file calls: name is its path under the
    // QuestDiary folder, its names joined by "/".
    bool table = false;
    std::string name;  // within the drop directory
    std::uint64_t oldSize = 0;
    // From the commit record:
    bool changed = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::string hash;  // of the whole file, or for an append of what was appended
    // For an undo under way of an append: the bytes it cuts off (empty in an
    // undo whose versions kept the whole file as now-<n>).
    std::string cutOff;
  };
  std::uint64_t number = 0;
  std::string path;  // ending in the separator
  // What the names of the temporary files of its saves hold.
  std::string mark;
  JournalEntry facts;
  std::map<std::size_t, File> files;
  bool committed = false;
  bool undoing = false;
  std::vector<std::size_t> undoingFiles;
};

// An entry's folder name: its number in eight digits; and back, false for a
// name that is not one.
std::string EntryFolderName(std::uint64_t number);
[[nodiscard]] bool ParseEntryFolderName(std::string_view name, std::uint64_t& number);

// The names of file n's kept versions in an entry: before the command, the
// one an undo replaces, and the one an undo is putting in place.
// An entry being dropped is renamed "<entry>-<mark>.trash" first (by
// versions before marks, "<entry>.trash").
std::string SetAsideName(std::uint64_t number, std::string_view mark);
[[nodiscard]] bool IsSetAsideName(std::string_view name);
// The number of the entry a set-aside folder held, where name is one's.
[[nodiscard]] bool ParseSetAsideName(std::string_view name, std::uint64_t& number);
std::string KeptName(std::size_t n);
std::string NowName(std::size_t n);
std::string RestoreName(std::size_t n);

// The hash the commit record holds of a file's bytes (16 hex digits), and
// the number it writes so.
std::string ContentHash(std::string_view bytes);
std::uint64_t ContentHashOf(std::string_view bytes);
std::string HashText(std::uint64_t hash);

// A mark: eight lower-case hex digits.
[[nodiscard]] bool IsMark(std::string_view mark);
// A new mark: eight hex digits no other file name in the folder is likely to hold.
std::string NewMark();

std::string ManifestText(const JournalEntry& facts, std::string_view mark,
                         const std::map<std::size_t, StoredCommand::File>& files);
// Reads a manifest into entry; false when it is not whole, or names a file
// outside the drop directory, or a table outside QuestDiary (by fs's rules
// for names).
[[nodiscard]] bool ParseManifest(std::string_view text, StoredCommand& entry, const FileSystem& fs);

// The names a table's path under QuestDiary joins, as the manifest holds
// it; false for a path with a name that is not plain.
[[nodiscard]] bool ParseTableRecordPath(std::string_view path, const FileSystem& fs,
                                        std::vector<std::string>& names);

struct CommittedFile {
  std::size_t n = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::string hash;
};
// The commit record, a file at a time.
class CommittedRecord {
 public:
  CommittedRecord(std::size_t filesChanged, std::size_t entriesChanged);
  void Add(const CommittedFile& file);
  std::string Text() &&;

 private:
  std::string text_;
};
// Reads a commit record into an entry whose manifest is read; false when it
// is not whole or names a file the manifest does not.
[[nodiscard]] bool ParseCommitted(std::string_view text, StoredCommand& entry);

// The undo record of entry.undoingFiles, with what each append's undo cuts off.
std::string UndoingText(const StoredCommand& entry);
// Reads an undo record of an entry whose commit record is read into
// entry.undoingFiles and the files' cutOff; false when a line is not the
// number of one of the manifest's files, or holds bytes other than what the
// commit record says the command appended to that file.
[[nodiscard]] bool ParseUndoing(std::string_view text, StoredCommand& entry);

}  // namespace droprate::droptable
