#pragma once
// Drop file bytes as a list of lines and back, and one line scaled, for the
// tests and the fuzz harnesses to state what they expect; the tool itself
// works line by line (ForEachLine, AppendScaledLine).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/drop_files.h"
#include "droptable/entry_rules.h"

namespace droprate::testing_support {

inline std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  droptable::ForEachLine(bytes, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Every line followed by CR LF, the last one too.
inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

// The line scaled as the edit scales it; nothing when the edit leaves it.
inline std::optional<std::string> ScaleLine(std::string_view line, long double factor) {
  std::string out;
  const droptable::Scaled scaled = droptable::AppendScaledLine(line, factor, out);
  if (scaled == droptable::Scaled::No || scaled == droptable::Scaled::BelowOne) return std::nullopt;
  return out;
}

}  // namespace droprate::testing_support
