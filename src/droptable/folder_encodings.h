#pragma once
// The one rule for which encoding a drop file is read and written in, asked
// by every command, find, the preview and the dry run alike:
//   the command's own encoding, when it was given one
//   -> else what the file's bytes decide (encoding.h)
//   -> else, for a file of plain ASCII, none is needed to read it, but one
//      is to compare or write a name beyond ASCII: what most of the folder's
//      files decide. A folder where no file decides has no such encoding.
// The majority is worked out once, when first needed, from every file as it
// was before the command: the files read so far by what they held then, the
// rest from disk, so that a dry run and the real run find the same one. A
// file whose read fails stops the vote, and with it every answer that needs
// the vote: nothing is guessed without it. Files that are no drop table to
// read (a folder, a link leading out, too large, not text) do not vote.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "droptable/drop_files.h"
#include "droptable/encoding.h"
#include "droptable/file_error.h"
#include "droptable/file_system.h"

namespace droprate::droptable {

class FolderEncodings {
 public:
  // Where the files change while the vote may still be taken (an edit), the
  // vote counts each file as it was first read; else it reads them anew,
  // and nothing of each file read is held meanwhile.
  enum class Files { Change, StayAsTheyAre };
  FolderEncodings(const DropFiles& files, FileSystem& fs, std::optional<FileEncoding> forced,
                  Files change = Files::Change)
      : files_(files), fs_(fs), forced_(forced), keepReadings_(change == Files::Change) {}

  struct OfFile {
    FileEncoding encoding = FileEncoding::Gbk;
    bool known = false;  // false: only ASCII, where every encoding reads alike
  };

  // A file the command does not read: its encoding is the forced one, if any.
  OfFile Unread() const { return {forced_.value_or(FileEncoding::Gbk), forced_.has_value()}; }

  // The file at path holds bytes, as the command first read it. With
  // beyondAscii, a name beyond ASCII is to be compared with or added to the
  // file, so even a file of plain ASCII needs an encoding.
  [[nodiscard]] std::optional<FileError> Of(const std::string& path, std::string_view bytes,
                                            bool beyondAscii, OfFile& of);

  // What most of the folder's files decide (GBK on a tie); none when no file
  // of the folder shows its encoding.
  [[nodiscard]] std::optional<FileError> Majority(std::optional<FileEncoding>& majority);

 private:
  const DropFiles& files_;
  FileSystem& fs_;
  std::optional<FileEncoding> forced_;
  bool keepReadings_;
  bool counted_ = false;
  std::optional<FileEncoding> majority_;
  std::optional<FileError> voteError_;
  std::map<std::string, std::optional<FileEncoding>> readBefore_;
};

}  // namespace droprate::droptable
