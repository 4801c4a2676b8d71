/*
 * Words an operation's summary in Chinese: DescribeCounts gives one line of counts chosen by the
 * kind of operation, and DescribeSkipped a heading followed by one indented line per skipped
 * entry. Skipped names go through the caller's displayName, since they are held as raw bytes.
 */
#include "droptable/summary.h"

namespace droptable {

namespace {

std::string Count(std::size_t n) { return std::to_string(n); }

}  // namespace

std::string DescribeCounts(const OperationSummary& s) {
  const std::string files = "处理文件 " + Count(s.filesVisited) + " 个";
  switch (s.kind) {
    case OperationKind::Scale:
      return files + "，改写 " + Count(s.filesWritten) + " 个，修改爆率 " + Count(s.entriesChanged) + " 条";
    case OperationKind::Add:
      return files + "，新增爆率 " + Count(s.entriesAdded) + " 条";
    case OperationKind::Remove:
      return files + "，改写 " + Count(s.filesWritten) + " 个，删除爆率 " + Count(s.entriesRemoved) + " 条";
  }
  // Reached only for a kind outside the cases above; the visited files are still counted.
  return files;
}

namespace {

std::string ReasonText(const SkippedFile& skipped,
                       const std::function<std::string(std::string_view)>& displayName) {
  switch (skipped.reason) {
    case SkipReason::NoDropFile:
      return "没有这个怪物的爆率文件";
    case SkipReason::UnsafeName:
      return "名字包含路径符号";
    case SkipReason::AppendFailed:
      return "无法写入：" + displayName(skipped.detail);
  }
  return skipped.detail;
}

}  // namespace

std::vector<std::string> DescribeSkipped(
    const OperationSummary& summary,
    const std::function<std::string(std::string_view)>& displayName) {
  std::vector<std::string> lines;
  // With nothing skipped the result is empty, so no heading announcing 0 entries appears.
  if (summary.skipped.empty()) return lines;
  lines.push_back("跳过 " + Count(summary.skipped.size()) + " 项：");
  for (const auto& skipped : summary.skipped)
    lines.push_back("  " + displayName(skipped.name) + "：" + ReasonText(skipped, displayName));
  return lines;
}

}  // namespace droptable
