#pragma once
// What one bulk edit did: the counts of files and entries, every file or
// listed monster it passed over and why, and the file error that stopped it.
// The front ends word it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "droptable/file_error.h"

namespace droptable {

enum class OperationKind { Scale, Add, Remove };

enum class SkipReason {
  NoDropFile,    // a listed monster has no drop file
  UnsafeName,    // a listed name would lead out of the drop directory
  AppendFailed,  // the entry could not be appended; error says why
};

struct SkippedFile {
  std::string name;  // file or monster name, raw bytes
  SkipReason reason;
  std::optional<FileError> error;  // with AppendFailed
};

struct OperationSummary {
  OperationKind kind = OperationKind::Scale;
  std::size_t filesVisited = 0;
  std::size_t filesWritten = 0;
  std::size_t entriesChanged = 0;
  std::size_t entriesAdded = 0;
  std::size_t entriesRemoved = 0;
  std::vector<SkippedFile> skipped;
  // A dry run: files whose only change is their line breaks, which a diff of
  // lines does not show.
  std::vector<std::string> lineBreaksOnly;
  // The file error that stopped the edit; the counts say what was done before it.
  std::optional<FileError> stoppedBy;
  // After a stop: every file the edit had changed has its old bytes again.
  bool rolledBack = false;
};

}  // namespace droptable
