#pragma once
// The drop files of one drop directory: how their bytes are read, replaced and
// appended to. Content is raw bytes (GBK on the servers we serve); nothing is
// converted on the way.
//
// Loading cuts bytes into lines at CR, LF or CR LF; saving writes each line
// followed by CR LF and replaces the file in one step, so a failure at any
// point leaves the old bytes in place. A drop file that is a link is followed
// while it leads to a file inside the drop directory, and refused otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/drop_directory.h"
#include "droptable/file_error.h"
#include "droptable/file_system.h"

namespace droprate::droptable {

// Calls onLine for every line of bytes (ended by CR, LF or CR LF) and its
// line break as it stands: none for a last line without one.
template <class OnLine>
void ForEachLineWithBreak(std::string_view bytes, OnLine&& onLine) {
  std::size_t start = 0;
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    const std::size_t breakLength = c == '\r' && i + 1 < size && bytes[i + 1] == '\n' ? 2 : 1;
    onLine(bytes.substr(start, i - start), bytes.substr(i, breakLength));
    i += breakLength - 1;
    start = i + 1;
  }
  if (start < size) onLine(bytes.substr(start), std::string_view{});
}

// Calls onLine for every line of bytes, without its line break.
template <class OnLine>
void ForEachLine(std::string_view bytes, OnLine&& onLine) {
  ForEachLineWithBreak(bytes, [&](std::string_view line, std::string_view) { onLine(line); });
}

// Where a link at linkPath whose stored target is target leads: an absolute,
// lexically normal path.
std::string LinkDestination(FileSystem& fs, std::string_view linkPath, std::string_view target);

// What appending line to a file that ends with content (all of it when
// whole) writes: the line and CR LF, a CR LF first where its last line has
// no break (a file that holds only a byte-order mark has no line yet).
std::string AppendedLine(std::string_view content, bool whole, std::string_view line);

// No drop table is larger: a file beyond it is named, never read.
inline constexpr std::uint64_t kLargestDropFile = std::uint64_t{256} << 20;

// Whether bytes are no text a command can write without corrupting it: a
// UTF-16 or UTF-32 byte-order mark (with fromStart, the bytes are the
// file's first), or a NUL byte anywhere.
bool IsNotText(std::string_view bytes, bool fromStart);

class DropFiles {
 public:
  DropFiles(FileSystem& fs, const DropDirectory& directory) : fs_(fs), directory_(directory) {}

  const DropDirectory& directory() const { return directory_; }

  // The file path leads to, links followed; nothing when it may not be used.
  std::optional<std::string> RealPathOf(const std::string& path) const;
  // The same, with the error that says why not: a refusal of our own (a link
  // leading outside, too many links), or a call that failed.
  [[nodiscard]] std::optional<FileError> RealPathOf(const std::string& path,
                                                    std::string& real) const;
  // The same, with what looking at the file found.
  [[nodiscard]] std::optional<FileError> RealPathOf(const std::string& path, std::string& real,
                                                    EntryInfo& info) const {
    return Resolve(path, FileErrorKind::Open, real, info);
  }

  // Which file path leads to (links followed), and how many names it has.
  [[nodiscard]] std::optional<FileError> Identify(const std::string& path,
                                                  FileIdentity& identity) const;

  // A file larger than kLargestDropFile is an error (cause TooLarge), found
  // before it is read.
  [[nodiscard]] std::optional<FileError> Load(const std::string& path, std::string& bytes) const;
  // The error Save would report before writing: a link leading outside, a
  // folder, something that is not a regular file, or a file marked read-only.
  [[nodiscard]] std::optional<FileError> CheckSavable(const std::string& path) const;
  [[nodiscard]] std::optional<FileError> Save(const std::string& path,
                                              std::string_view bytes) const;
  // Appends text and CR LF to an existing file, first ending its last line
  // with CR LF when it has no break. Never creates a file; in place, so
  // that every name of a file with several (hard links) holds the line.
  [[nodiscard]] std::optional<FileError> Append(const std::string& path,
                                                std::string_view text) const;
  // Appends to an existing file what choose makes of its bytes, as
  // FileSystem::AppendAfterLooking does, in one opening; a file larger than
  // kLargestDropFile is an error, as for Load. A file that may not be
  // written (read-only, not a regular file) is looked at all the same, and
  // refused only where choose would append to it.
  [[nodiscard]] std::optional<FileError> AppendAfterLooking(
      const std::string& path, std::size_t limit, const FileSystem::AppendChooser& choose) const;
  // Flushes the file system that holds the drop directory.
  [[nodiscard]] std::optional<FileError> Flush() const;

 private:
  // The regular file path leads to, links followed, or why it may not be
  // used; errors are reported as of kind and name path.
  [[nodiscard]] std::optional<FileError> Resolve(const std::string& path, FileErrorKind kind,
                                                 std::string& target, EntryInfo& info) const;
  // The entry target is, when found is given, goes there.
  [[nodiscard]] std::optional<FileError> CheckWritable(const std::string& path, FileErrorKind kind,
                                                       std::string& target,
                                                       EntryInfo* found = nullptr) const;
  FileError ErrorOf(FileErrorKind kind, const std::string& path, Condition condition,
                    FileErrorCause cause = FileErrorCause::System) const;

  FileSystem& fs_;
  const DropDirectory& directory_;
};

}  // namespace droprate::droptable
