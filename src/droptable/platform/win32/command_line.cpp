#include "droptable/platform/win32/command_line.h"

namespace droprate::droptable::win32 {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring QuotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote gives 1 * 2 + 1 = 3: two for the backslash, one to escape the
    // quote.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

namespace {

// Split by the runtime's rule; with folderRule, a backslash and a quote
// before a blank or the line's end close a folder's quoted name (outside an
// option). folderLike: the rule's reading leaves a quote open at the line's
// end, or ends a word (not an option's) with a quote a backslash made.
std::vector<std::wstring> Split(std::wstring_view line, bool folderRule, bool& folderLike) {
  std::vector<std::wstring> arguments;
  std::size_t at = 0;
  folderLike = false;
  // The program's name knows no backslash rule: it is quoted whole or not at all.
  std::wstring program;
  if (at < line.size() && line[at] == L'"') {
    const std::size_t end = line.find(L'"', at + 1);
    program = line.substr(at + 1, end == std::wstring_view::npos ? end : end - at - 1);
    at = end == std::wstring_view::npos ? line.size() : end + 1;
  }
  while (at < line.size() && !IsBlank(line[at])) program.push_back(line[at++]);
  arguments.push_back(std::move(program));

  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::wstring argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      const wchar_t c = line[at];
      if (c != L'\\' && c != L'"') {
        argument.push_back(c);
        ++at;
        continue;
      }
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') ++backslashes, ++at;
      if (at == line.size() || line[at] != L'"') {
        argument.append(backslashes, L'\\');
        continue;
      }
      const bool ending = at + 1 == line.size() || IsBlank(line[at + 1]);
      const bool option = !argument.empty() && argument.front() == L'-';
      if (folderRule && backslashes % 2 == 1 && ending && !option) {
        argument.append(backslashes, L'\\');
        quoted = false;
      } else if (backslashes % 2 == 1) {
        argument.append(backslashes / 2, L'\\');
        argument.push_back(L'"');
        if (ending && !quoted && !option) folderLike = true;
      } else {
        argument.append(backslashes / 2, L'\\');
        if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
          argument.push_back(L'"');
          ++at;
        } else {
          quoted = !quoted;
        }
      }
      ++at;
    }
    if (quoted) folderLike = true;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  // The runtime's rule, unless it leaves a quote open at the end of the line
  // or ends a word with one: then a folder's closing backslash took the rest
  // of the line in, or its quote.
  bool folderLike = false;
  std::vector<std::wstring> arguments = Split(line, false, folderLike);
  if (!folderLike) return arguments;
  return Split(line, true, folderLike);
}

}  // namespace droprate::droptable::win32
