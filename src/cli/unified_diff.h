#pragma once
// A dry run's changes as a unified diff with three lines of context, written
// as the lines arrive: only a few lines of context and the hunk at hand are
// held, so a large file costs little more than itself. A very long run of
// changes is cut into hunks of at most about a MiB, which still apply.

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "droptable/edits.h"

namespace droprate::cli {

class UnifiedDiffWriter final : public droptable::ChangeListener {
 public:
  using Display = std::function<std::string(std::string_view)>;
  using DisplayLine = std::function<std::string(std::string_view, droptable::FileEncoding)>;
  // displayPath shows a file's path in the headers, displayLine its lines,
  // given in the file's encoding: many lines at a time, each ended by LF and
  // led by its mark (ASCII), which it must show as they are.
  UnifiedDiffWriter(std::ostream& out, Display displayPath, DisplayLine displayLine,
                    std::size_t maxHunkBytes = std::size_t{1} << 20)
      : out_(out),
        displayPath_(std::move(displayPath)),
        displayLine_(std::move(displayLine)),
        maxHunkBytes_(maxHunkBytes) {}

  void BeginFile(const std::string& path, droptable::FileEncoding encoding) override;
  void Line(droptable::LineChange change, std::string_view before, std::string_view after) override;
  void EndFile() override;

 private:
  void AppendLine(std::string& to, char mark, std::string_view text);
  void FlushRuns();
  void OpenHunk(std::size_t contextLines);
  void CloseHunk(std::size_t trailingContext);

  std::ostream& out_;
  Display displayPath_;
  DisplayLine displayLine_;
  droptable::FileEncoding encoding_ = droptable::FileEncoding::Gbk;
  std::size_t maxHunkBytes_;

  std::string label_;
  bool headerWritten_ = false;
  std::size_t oldLine_ = 0, newLine_ = 0;  // lines of each side seen so far
  std::deque<std::string> same_;           // unchanged lines since the last change
  bool hunkOpen_ = false;
  std::size_t hunkOldStart_ = 0, hunkNewStart_ = 0, hunkOld_ = 0, hunkNew_ = 0;
  std::string hunk_, removed_, added_;
};

}  // namespace droprate::cli
