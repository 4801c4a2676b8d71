#pragma once
// What one bulk operation did, for the completion notice: the counts of files
// and entries, and every file or listed monster it had to pass over and why.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace droptable {

enum class OperationKind { Scale, Add, Remove };

enum class SkipReason {
  NoDropFile,    // a listed monster has no drop file
  UnsafeName,    // a listed name holds a path separator
  AppendFailed,  // the entry could not be appended; detail says why
};

struct SkippedFile {
  std::string name;  // file or monster name, raw bytes
  SkipReason reason;
  std::string detail;
};

struct OperationSummary {
  OperationKind kind = OperationKind::Scale;
  std::size_t filesVisited = 0;
  std::size_t filesWritten = 0;
  std::size_t entriesChanged = 0;
  std::size_t entriesAdded = 0;
  std::size_t entriesRemoved = 0;
  std::vector<SkippedFile> skipped;
};

// The counts as one line of UTF-8 text for the user.
std::string DescribeCounts(const OperationSummary& summary);

// A heading and one line per skipped file or monster, in UTF-8; nothing when
// none was skipped. displayName turns raw bytes of a name into UTF-8.
std::vector<std::string> DescribeSkipped(
    const OperationSummary& summary,
    const std::function<std::string(std::string_view)>& displayName);

}  // namespace droptable
