#include "cli/unified_diff.h"

#include <algorithm>

namespace droprate::cli {

namespace {

constexpr std::size_t kContext = 3;

struct DiffLine {
  char mark;  // ' ', '-' or '+'
  std::string_view text;
};

// Replaced lines come as a run of removals followed by a run of additions.
std::vector<DiffLine> CompareLineByLine(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after) {
  std::vector<DiffLine> script;
  std::size_t i = 0;
  while (i < before.size()) {
    if (before[i] == after[i]) {
      script.push_back({' ', before[i++]});
      continue;
    }
    const std::size_t runStart = i;
    while (i < before.size() && before[i] != after[i]) ++i;
    for (std::size_t k = runStart; k < i; ++k) script.push_back({'-', before[k]});
    for (std::size_t k = runStart; k < i; ++k) script.push_back({'+', after[k]});
  }
  return script;
}

// Keeps lines in order while they match; what is left over on either side is
// removed or added.
std::vector<DiffLine> WalkAlong(const std::vector<std::string>& before,
                                const std::vector<std::string>& after) {
  std::vector<DiffLine> script;
  const bool removing = after.size() < before.size();
  std::size_t i = 0, j = 0;
  while (i < before.size() && j < after.size()) {
    if (before[i] == after[j]) {
      script.push_back({' ', before[i]});
      ++i, ++j;
    } else if (removing) {
      script.push_back({'-', before[i++]});
    } else {
      script.push_back({'+', after[j++]});
    }
  }
  for (; i < before.size(); ++i) script.push_back({'-', before[i]});
  for (; j < after.size(); ++j) script.push_back({'+', after[j]});
  return script;
}

std::string Range(std::size_t start, std::size_t count) {
  // A range of no lines names the line before it.
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view label, const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::function<std::string(std::string_view)>& display) {
  const std::vector<DiffLine> script =
      before.size() == after.size() ? CompareLineByLine(before, after) : WalkAlong(before, after);
  const std::size_t n = script.size();
  // oldLine[k] and newLine[k]: lines of each side that stand before script[k].
  std::vector<std::size_t> oldLine(n + 1, 0), newLine(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    oldLine[k + 1] = oldLine[k] + (script[k].mark != '+');
    newLine[k + 1] = newLine[k] + (script[k].mark != '-');
  }
  const auto isChange = [&](std::size_t k) { return script[k].mark != ' '; };

  std::string out;
  std::size_t k = 0;
  while (k < n) {
    std::size_t first = k;
    while (first < n && !isChange(first)) ++first;
    if (first == n) break;
    if (out.empty()) out.append("--- ").append(label).append("\n+++ ").append(label).append("\n");

    // Extend over further changes that are close enough to share context.
    std::size_t last = first;
    for (;;) {
      std::size_t runEnd = last;
      while (runEnd < n && isChange(runEnd)) ++runEnd;
      std::size_t next = runEnd;
      while (next < n && !isChange(next)) ++next;
      if (next < n && next - runEnd <= 2 * kContext) {
        last = next;
        continue;
      }
      last = runEnd;
      break;
    }
    const std::size_t start = std::max(k, first >= kContext ? first - kContext : 0);
    const std::size_t stop = std::min(n, last + kContext);
    out.append("@@ -")
        .append(Range(oldLine[start], oldLine[stop] - oldLine[start]))
        .append(" +")
        .append(Range(newLine[start], newLine[stop] - newLine[start]))
        .append(" @@\n");
    for (std::size_t s = start; s < stop; ++s)
      out.append(1, script[s].mark).append(display(script[s].text)).append("\n");
    k = stop;
  }
  return out;
}

}  // namespace droprate::cli
