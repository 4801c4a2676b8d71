#pragma once
// Windows hands a program one command line; each argument is put in it so
// that the program's runtime splits it back out as it was.

#include <string>
#include <string_view>
#include <vector>

namespace droprate::droptable::win32 {

// The argument quoted, with the backslashes before a quote (and before the
// closing quote) doubled.
std::wstring QuotedArgument(const std::wstring& argument);

// The arguments of a command line as GetCommandLineW gives it, the program's
// name first, split by the runtime's rule: blanks part arguments outside
// quotes; 2n backslashes and a quote are n backslashes and a quote that opens
// or closes a quoted part, 2n+1 and a quote are n and a quote of the argument's
// own; "" inside a quoted part is one quote.
// But for a folder quoted with its closing backslash ("D:\drops\", as "copy as
// path" and Tab give it): where that rule leaves a quote open at the end of
// the line, or ends a word outside quotes with a quote a backslash made, a
// backslash and a quote with a blank or the end of the line after it are,
// outside an option, the folder's own backslash and the quote that closes it. No Windows name holds
// a quote, and by the runtime's rule the rest of the line (--factor 2, or the blanks that cmd
// leaves where it took "> log.txt") would end up inside the folder's name.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace droprate::droptable::win32
