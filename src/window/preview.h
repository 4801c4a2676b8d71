#pragma once
// 先预览再修改: a command run first as a dry run over the disk, its changes
// shown, and run for real only when the operator applies it and no drop file
// changed meanwhile.
//   fields -> the command's checks -> dry run (the same edit loop over an
//   overlay of the disk) -> the summary and, per changed file, its removed
//   and added lines (kept in the file's encoding, decoded only when shown)
//   + the size and time of every drop file -> the dialog -> 应用 -> under
//   the folder's lock, the same sizes and times, or a refusal -> the command.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "droptable/command.h"
#include "droptable/encoding.h"
#include "droptable/file_system.h"
#include "window/window_logic.h"

namespace droprate::window {

// The drop files of a folder as they stand: name -> size and modification
// time; and of the files a dry run read whole, path -> a hash of what it read.
struct FolderSnapshot {
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, Stamp> files;
  std::map<std::string, std::string> contents;
};
// Whether the folder is still as snapshot shows it: its drop files' sizes
// and times, and the content of each file the dry run read (a rewrite of
// the same size with its time put back is a change too). Fails closed: what
// cannot be read is a change.
// changed, when given, gets the name of the first file that changed.
bool StillAsPreviewed(const droptable::DropDirectory& directory, droptable::FileSystem& fs,
                      const FolderSnapshot& snapshot, std::optional<droptable::FileError>& error,
                      std::string* changed = nullptr);
// Fails closed: a folder that cannot be listed, or a file that cannot be
// looked at, is an error, never a snapshot.
std::optional<droptable::FileError> TakeSnapshot(const droptable::DropDirectory& directory,
                                                 droptable::FileSystem& fs,
                                                 FolderSnapshot& snapshot);

// One changed file's lines, removed ('-') and added ('+'), in the order of
// the file, each with its line number in the file as it was or will be.
struct PreviewLine {
  char mark = '+';
  std::size_t number = 0;
  std::string text;  // in the file's encoding
};
struct PreviewFile {
  std::string name;  // shown, UTF-8
  droptable::FileEncoding encoding = droptable::FileEncoding::Gbk;
  std::vector<PreviewLine> lines;
};
// A line as the preview shows it: its mark, its number and its text, UTF-8.
std::string ShownLine(const PreviewFile& file, const PreviewLine& line);

struct CommandPreview {
  // A refusal or an error ends the preview: shown as the command would show it.
  CommandOutcome outcome;
  bool ready = false;              // there is something to show
  bool applicable = false;         // and 应用 may run it: it found what it looks for
  WindowFields fields;             // as previewed: 应用 runs with these
  std::string summary;             // as the completion notice would word it
  std::vector<PreviewFile> files;  // those with changed lines
  FolderSnapshot snapshot;
};

// The dry run of one of the six file commands, as its button would run it.
CommandPreview PreviewFileCommand(droptable::Command command, const WindowFields& fields,
                                  const ProgramPlace& program, droptable::FileSystem& fs,
                                  const std::function<void(int)>& onBar);

}  // namespace droprate::window
