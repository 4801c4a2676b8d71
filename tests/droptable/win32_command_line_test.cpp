// How droprate-cli.exe splits its command line: as the system does, but for a
// folder quoted with its closing backslash.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "droptable/platform/win32/command_line.h"

namespace droprate::droptable::win32 {
namespace {

using Arguments = std::vector<std::wstring>;

Arguments SystemSplit(const std::wstring& line) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(line.c_str(), &count);
  Arguments arguments(wide, wide + count);
  ::LocalFree(wide);
  return arguments;
}

struct Line {
  const char* name;
  std::wstring line;
  Arguments arguments;
};

// Lines the system's rule splits the same way.
const Line kOrdinary[] = {
    {"blanks part",
     L"droprate-cli.exe scale --factor 2 D:\\drops",
     {L"droprate-cli.exe", L"scale", L"--factor", L"2", L"D:\\drops"}},
    {"tabs and runs of blanks part",
     L"p\tscale  \t--factor   2 ",
     {L"p", L"scale", L"--factor", L"2"}},
    {"a quoted program and folder",
     L"\"C:\\Program Files\\droprate-cli.exe\" scale \"D:\\游戏 服务器\\MonItems\"",
     {L"C:\\Program Files\\droprate-cli.exe", L"scale", L"D:\\游戏 服务器\\MonItems"}},
    {"backslashes before no quote stay",
     L"p \\\\server\\share\\drops\\ x",
     {L"p", L"\\\\server\\share\\drops\\", L"x"}},
    {"a doubled closing backslash",
     L"p \"D:\\drops\\\\\" --factor 2",
     {L"p", L"D:\\drops\\", L"--factor", L"2"}},
    {"an escaped quote inside a word",
     L"p --item \"a\\\"b\" a\\\\\\\"b",
     {L"p", L"--item", L"a\"b", L"a\\\"b"}},
    {"a quoted part inside a word", L"p --item=\"金 创药\"x", {L"p", L"--item=金 创药x"}},
    {"an empty argument", L"p \"\" x", {L"p", L"", L"x"}},
    // A quote of an item's own before a blank, as PowerShell writes one:
    // the line's quotes all close, so no folder took the rest in.
    {"an escaped quote before a blank in a value",
     L"p add --rate 10 --item \"a\\\" b\" --monster Boss D:\\d",
     {L"p", L"add", L"--rate", L"10", L"--item", L"a\" b", L"--monster", L"Boss", L"D:\\d"}},
    {"escaped quotes around a word in a value",
     L"p find --item \"say \\\"hi\\\" now\" D:\\drops",
     {L"p", L"find", L"--item", L"say \"hi\" now", L"D:\\drops"}},
};

TEST(SplitCommandLine, SplitsAsTheSystemDoes) {
  for (const Line& row : kOrdinary) {
    EXPECT_EQ(SplitCommandLine(row.line), row.arguments) << row.name;
    EXPECT_EQ(SystemSplit(row.line), row.arguments) << row.name << ": the case is not ordinary";
  }
}

// What an operator types at cmd: the folder ends where the quote after its
// backslash does, and the rest of the line is split as it would be without it.
const Line kClosingBackslash[] = {
    {"the options after the folder",
     L"droprate-cli.exe scale \"C:\\drops\\\" --factor 2",
     {L"droprate-cli.exe", L"scale", L"C:\\drops\\", L"--factor", L"2"}},
    {"the blanks cmd leaves for > log.txt 2>&1",
     L"droprate-cli.exe scale \"C:\\drops\\\"  ",
     {L"droprate-cli.exe", L"scale", L"C:\\drops\\"}},
    {"the end of the line",
     L"droprate-cli.exe scale --factor 2 \"C:\\drops\\\"",
     {L"droprate-cli.exe", L"scale", L"--factor", L"2", L"C:\\drops\\"}},
    {"a blank in the folder, a quoted item after",
     L"p --dry-run scale \"D:\\游戏 服务器\\MonItems\\\"\t--item \"金 创药\" --factor 2",
     {L"p", L"--dry-run", L"scale", L"D:\\游戏 服务器\\MonItems\\", L"--item", L"金 创药",
      L"--factor", L"2"}},
    {"a quote that is not the last of the word",
     L"p --item \"say \\\"hi\\\"!\"",
     {L"p", L"--item", L"say \"hi\"!"}},
    {"a closing backslash without an opening quote",
     L"p C:\\drops\\\" --factor 2",
     {L"p", L"C:\\drops\\", L"--factor", L"2"}},
    {"an option keeps the system's rule", L"p \"--item=a\\\" b\" x", {L"p", L"--item=a\" b", L"x"}},
};

TEST(SplitCommandLine, AFolderQuotedWithItsClosingBackslashEndsAtTheQuote) {
  for (const Line& row : kClosingBackslash)
    EXPECT_EQ(SplitCommandLine(row.line), row.arguments) << row.name;
}

// The programs start each other through QuotedArgument: whatever it quotes
// comes back as it was, a quote with a blank after it only excepted.
TEST(SplitCommandLine, TakesBackWhatQuotedArgumentQuoted) {
  const Arguments arguments{L"C:\\Program Files\\p.exe",
                            L"D:\\drops\\",
                            L"a\"b",
                            L"\\\\x\\\"",
                            L"",
                            L"金 创药",
                            L"-x\" y"};
  std::wstring line;
  for (const std::wstring& argument : arguments)
    line += (line.empty() ? L"" : L" ") +
            (argument == arguments[0] ? L"\"" + argument + L"\"" : QuotedArgument(argument));
  EXPECT_EQ(SplitCommandLine(line), arguments);
}

}  // namespace
}  // namespace droprate::droptable::win32
