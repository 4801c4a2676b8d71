#include "cli/unified_diff.h"

namespace droprate::cli {

namespace {

constexpr std::size_t kContext = 3;

std::string Range(std::size_t start, std::size_t count) {
  // A range of no lines names the line before it.
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

void UnifiedDiffWriter::BeginFile(const std::string& path, droptable::FileEncoding encoding) {
  label_ = displayPath_(path);
  encoding_ = encoding;
  headerWritten_ = false;
  oldLine_ = newLine_ = 0;
  same_.clear();
  hunkOpen_ = false;
  hunk_.clear();
  removed_.clear();
  added_.clear();
}

// Lines are gathered as the file holds them and shown a hunk at a time:
// converting many lines at once costs little more than converting one.
void UnifiedDiffWriter::AppendLine(std::string& to, char mark, std::string_view text) {
  to.append(1, mark).append(text).append("\n");
}

// Replaced lines come as a run of removals followed by a run of additions.
void UnifiedDiffWriter::FlushRuns() {
  hunk_.append(removed_).append(added_);
  removed_.clear();
  added_.clear();
}

void UnifiedDiffWriter::OpenHunk(std::size_t contextLines) {
  hunkOpen_ = true;
  hunkOldStart_ = oldLine_ - contextLines;
  hunkNewStart_ = newLine_ - contextLines;
  hunkOld_ = hunkNew_ = contextLines;
}

void UnifiedDiffWriter::CloseHunk(std::size_t trailingContext) {
  FlushRuns();
  for (std::size_t i = 0; i < trailingContext; ++i) AppendLine(hunk_, ' ', same_[i]);
  hunkOld_ += trailingContext;
  hunkNew_ += trailingContext;
  if (!headerWritten_) out_ << "--- " << label_ << "\n+++ " << label_ << "\n";
  headerWritten_ = true;
  out_ << "@@ -" << Range(hunkOldStart_, hunkOld_) << " +" << Range(hunkNewStart_, hunkNew_)
       << " @@\n"
       << displayLine_(hunk_, encoding_);
  hunk_.clear();
  hunkOpen_ = false;
}

void UnifiedDiffWriter::Line(droptable::LineChange change, std::string_view before,
                             std::string_view after) {
  using droptable::LineChange;
  if (change == LineChange::Same) {
    FlushRuns();
    same_.emplace_back(before);
    ++oldLine_, ++newLine_;
    if (hunkOpen_ && same_.size() > 2 * kContext) CloseHunk(kContext);
    if (!hunkOpen_)
      while (same_.size() > kContext) same_.pop_front();
    return;
  }
  // A long run of changes is cut where it stands: hunks without context
  // between them still apply.
  if (hunkOpen_ && same_.empty() && hunk_.size() + removed_.size() + added_.size() > maxHunkBytes_)
    CloseHunk(0);
  if (!hunkOpen_) {
    OpenHunk(same_.size());
    for (const std::string& line : same_) AppendLine(hunk_, ' ', line);
  } else {
    for (const std::string& line : same_) AppendLine(hunk_, ' ', line);
    hunkOld_ += same_.size();
    hunkNew_ += same_.size();
  }
  same_.clear();
  if (change != LineChange::Added) {
    AppendLine(removed_, '-', before);
    ++oldLine_, ++hunkOld_;
  }
  if (change != LineChange::Removed) {
    AppendLine(added_, '+', after);
    ++newLine_, ++hunkNew_;
  }
}

void UnifiedDiffWriter::EndFile() {
  if (hunkOpen_) CloseHunk(std::min(same_.size(), kContext));
}

}  // namespace droprate::cli
