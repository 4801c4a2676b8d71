#pragma once
// The shared tables a drop folder's files call, followed as the server
// follows them, once per command:
//   a drop file's "#CALL [\folder\table.txt] @label" line
//   -> ReadCall (table_calls.h): the path and the label
//   -> the QuestDiary folder beside the drop folder's real path (links on
//      the way followed, as the server's own folder would be found)
//   -> LocateTable (table_files.h): the table, name by name, no link
//   -> the table read once, judged text or not, its encoding found from its
//      own bytes (undecided: the calling file's)
//   -> FindSection: the section's lines, which the server reads as the
//      calling monster's own.
// A call that cannot be followed comes back as a CallProblem, kept with the
// calling file and line for the summary; a call of the file system that
// fails is an error, never a problem.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/drop_directory.h"
#include "droptable/encoding.h"
#include "droptable/file_error.h"
#include "droptable/file_system.h"
#include "droptable/summary.h"

namespace droprate::droptable {

// The name of the folder beside the drop folder where the tables are.
inline constexpr std::string_view kQuestDiaryName = "QuestDiary";

// Where the tables are: the real path of the QuestDiary folder beside the
// drop folder's real path (its name in any letter case), ending in the
// separator, and the same as the drop folder sees it ("../QuestDiary/").
struct QuestDiary {
  std::string path;
  std::string shown;
};
// No such folder is no error: found stays empty.
[[nodiscard]] std::optional<FileError> FindQuestDiary(const DropDirectory& directory,
                                                      FileSystem& fs,
                                                      std::optional<QuestDiary>& found);

// A table as read for this command.
struct CalledTable {
  std::string path;   // on disk
  std::string shown;  // from the drop folder, "../QuestDiary/爆率文件/新手小怪.txt"
  std::string name;   // the file's own name
  std::string bytes;  // whole, its byte-order mark included
  FileEncoding encoding = FileEncoding::Gbk;  // undecided by its bytes: the caller's
};

// The part of a table one call reads: lines [begin, end) of bytes.
struct CalledSection {
  const CalledTable* table = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t firstLine = 0;  // the number (from 1) of the line at begin
  std::string_view Lines() const {
    return std::string_view(table->bytes).substr(begin, end - begin);
  }
};

class CalledTables {
 public:
  CalledTables(const DropDirectory& directory, FileSystem& fs) : directory_(directory), fs_(fs) {}
  CalledTables(const CalledTables&) = delete;
  CalledTables& operator=(const CalledTables&) = delete;

  // Follows a call line (IsCallLine) that stands at where in a drop file
  // read in encoding: section is the part of a table it reads, or null
  // when it cannot be followed (the problem is kept).
  [[nodiscard]] std::optional<FileError> Follow(std::string_view line, FileEncoding encoding,
                                                const NotedLine& where,
                                                const CalledSection*& section);

  // A #CALL line met inside a called section: named, not followed.
  void NoteCallInSection(const CalledSection& section, std::size_t number, std::string_view line);

  const std::vector<CallProblem>& problems() const { return problems_; }
  // The tables read so far, in the order first called.
  const std::vector<std::unique_ptr<CalledTable>>& tables() const { return tables_; }

 private:
  // Where the tables are: found once, on the first call.
  [[nodiscard]] std::optional<FileError> FindQuestDiary();
  [[nodiscard]] std::optional<FileError> ReadTable(
      const std::string& path, std::vector<std::string> otherNames, const NotedLine& where,
      FileEncoding callerEncoding, std::optional<CallProblemKind>& problem, CalledTable*& table);
  void Note(const NotedLine& where, CallProblemKind kind, std::string table = {});
  std::string ShownPath(const std::string& path) const;

  const DropDirectory& directory_;
  FileSystem& fs_;
  bool lookedForQuestDiary_ = false;
  std::optional<QuestDiary> questDiary_;
  std::vector<std::unique_ptr<CalledTable>> tables_;
  std::map<std::string, CalledTable*> byPath_;
  std::map<std::string, std::optional<CallProblemKind>> refusedTables_;
  // The sections found, by table path and where they begin; and by table
  // path and label as written in the table's encoding.
  std::map<std::pair<std::string, std::size_t>, std::unique_ptr<CalledSection>> sectionsAt_;
  std::map<std::pair<std::string, std::string>, CalledSection*> sections_;
  std::map<std::pair<std::string, std::string>, CallProblemKind> missingSections_;
  std::set<std::pair<std::string, std::size_t>> callsInSections_;
  std::vector<CallProblem> problems_;
};

// The real path of a folder: each link on the way replaced by where it
// leads, as an absolute path ending in the separator.
[[nodiscard]] std::optional<FileError> RealFolderPath(FileSystem& fs, const std::string& folder,
                                                      std::string& real);

}  // namespace droprate::droptable
