#pragma once
// Where a #CALL line's table is on disk (table_calls.h reads the line):
//   the QuestDiary folder beside the drop folder
//   -> each name of the call's path, matched in its folder regardless of
//      ASCII letter case ("新手小怪.TXT" names "新手小怪.txt"), tried as the
//      calling file's bytes and, for a GBK file, as UTF-8 too (a copy of a
//      Windows server on Linux may name its files either way)
//   -> the table: a regular file. Of names that differ only in case the
//      exact one is taken, else the first in byte order; the others are
//      named. A link on the way or as the table is not followed.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "droptable/encoding.h"
#include "droptable/file_error.h"
#include "droptable/file_system.h"
#include "droptable/table_calls.h"

namespace droprate::droptable {

struct LocatedTable {
  std::string path;                     // the table's path on disk
  std::vector<std::string> otherNames;  // paths that match too, in another letter case
};

enum class TableRefusal {
  Missing,      // a name of the path matches nothing
  ThroughLink,  // a link on the way, or the table a link
  NotAFile,     // a folder on the way is a file, or the table no regular file
};

// Finds the table of call under questDiary (which ends in a separator); an
// error of the file system is an error, never "missing".
std::optional<FileError> LocateTable(FileSystem& fs, const std::string& questDiary,
                                     const TableCall& call, FileEncoding encoding,
                                     std::variant<LocatedTable, TableRefusal>& located);

}  // namespace droprate::droptable
