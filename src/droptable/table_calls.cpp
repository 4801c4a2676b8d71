#include "droptable/table_calls.h"

#include <optional>

#include "droptable/drop_files.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position of the first character that is the ASCII sign wanted, at or
// after from; npos when none is.
std::size_t FindSign(std::string_view text, char wanted, std::size_t from, FileEncoding encoding) {
  for (std::size_t i = from; i < text.size();) {
    const std::size_t length = CharLength(text, i, encoding);
    if (length == 1 && text[i] == wanted) return i;
    i += length;
  }
  return std::string_view::npos;
}

// The label of a "[@label]" line, blanks around it allowed.
std::optional<std::string_view> SectionLabel(std::string_view line, FileEncoding encoding) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.size() < 3 || trimmed.substr(0, 2) != "[@") return std::nullopt;
  const std::size_t close = FindSign(trimmed, ']', 2, encoding);
  if (close == std::string_view::npos || close + 1 != trimmed.size()) return std::nullopt;
  return trimmed.substr(2, close - 2);
}

}  // namespace

bool IsCallLine(std::string_view line) {
  constexpr std::string_view kCall = "#CALL";
  const std::string_view trimmed = Trim(line);
  if (!StartsWithFolded(trimmed, kCall)) return false;
  return trimmed.size() == kCall.size() || IsBlank(trimmed[kCall.size()]) ||
         trimmed[kCall.size()] == '[';
}

std::variant<TableCall, CallRefusal> ReadCall(std::string_view line, FileEncoding encoding) {
  if (!IsCallLine(line)) return CallRefusal::Unreadable;
  const std::string_view text = Trim(line).substr(5);
  const std::size_t open = FindSign(text, '[', 0, encoding);
  const std::size_t close =
      open == std::string_view::npos ? open : FindSign(text, ']', open + 1, encoding);
  const std::size_t at =
      close == std::string_view::npos ? close : FindSign(text, '@', close + 1, encoding);
  if (at == std::string_view::npos || !Trim(text.substr(0, open)).empty() ||
      !Trim(text.substr(close + 1, at - close - 1)).empty())
    return CallRefusal::Unreadable;

  TableCall call;
  // The label runs to the first blank: what follows it is no part of it.
  std::string_view label = text.substr(at + 1);
  for (std::size_t i = 0; i < label.size(); i += CharLength(label, i, encoding)) {
    if (IsBlank(label[i])) {
      label = label.substr(0, i);
      break;
    }
  }
  if (label.empty()) return CallRefusal::Unreadable;
  call.label = label;

  const std::string_view inside = Trim(text.substr(open + 1, close - open - 1));
  // "\\server\share": the root of a share, never under QuestDiary.
  if (inside.size() >= 2 && IsSeparator(inside[0]) && IsSeparator(inside[1]))
    return CallRefusal::LeavesFolder;
  std::size_t start = 0;
  for (std::size_t i = 0;; i += CharLength(inside, i, encoding)) {
    const bool ends = i >= inside.size();
    if (!ends && !(CharLength(inside, i, encoding) == 1 && IsSeparator(inside[i]))) {
      if (inside[i] == ':' && CharLength(inside, i, encoding) == 1)
        return CallRefusal::LeavesFolder;  // a drive
      continue;
    }
    const std::string_view name = Trim(inside.substr(start, i - start));
    if (name == "..") return CallRefusal::LeavesFolder;
    if (!name.empty() && name != ".") call.path.push_back(name);
    if (ends) break;
    start = i + 1;
  }
  if (call.path.empty()) return CallRefusal::Unreadable;
  return call;
}

std::variant<Section, SectionProblem> FindSection(std::string_view table, std::string_view label,
                                                  FileEncoding encoding) {
  // Lines as every rule reads them (ForEachLine); the rest of the table is
  // passed over once the section is found, or known to be none.
  enum class Looking { ForLabel, ForOpening, ForClosing, Done } looking = Looking::ForLabel;
  std::variant<Section, SectionProblem> found = SectionProblem::Missing;
  Section section;
  bool opened = false;  // the "{" line was the last one seen
  int depth = 0;
  ForEachLine(table, [&](std::string_view line) {
    const std::size_t start = static_cast<std::size_t>(line.data() - table.data());
    if (opened) section.begin = start;
    opened = false;
    const std::string_view trimmed = Trim(line);
    switch (looking) {
      case Looking::ForLabel:
        if (const auto named = SectionLabel(line, encoding);
            named && SameWordsFolded(*named, label, encoding))
          looking = Looking::ForOpening;
        return;
      case Looking::ForOpening:
        if (trimmed.empty() || IsComment(trimmed)) return;
        // The label's own lines are no section.
        if (trimmed != "{") {
          looking = Looking::Done;
          return;
        }
        opened = true;
        depth = 1;
        looking = Looking::ForClosing;
        found = SectionProblem::Unclosed;
        return;
      case Looking::ForClosing:
        // The next section: this one is open.
        if (SectionLabel(line, encoding)) looking = Looking::Done;
        if (trimmed == "{") ++depth;
        if (looking == Looking::ForClosing && trimmed == "}" && --depth == 0) {
          section.end = start;
          found = section;
          looking = Looking::Done;
        }
        return;
      case Looking::Done:
        return;
    }
  });
  return found;
}

}  // namespace droprate::droptable
