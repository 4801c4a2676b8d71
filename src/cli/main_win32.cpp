// droprate-cli on Windows: the arguments are split from the command line as
// Unicode (win32/command_line.h) and handed on in UTF-8; what the command line writes (UTF-8)
// leaves through WindowsOutput, which gives a console UTF-16 and a file or pipe the console's code
// page, as cmd and Windows' own tools do. The console's code page is never changed, so the programs
// run after this one in the same window still print right.
#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "droptable/platform/win32/command_line.h"
#include "droptable/platform/win32/utf16.h"

namespace {

using droprate::droptable::win32::Narrow;
using droprate::droptable::win32::SplitCommandLine;
using droprate::droptable::win32::WidenForDisplay;

// How many bytes at the end of text begin a UTF-8 character that has not
// arrived whole; they wait for the next write.
std::size_t UnfinishedTail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// One standard handle as a stream buffer. A console is written with
// WriteConsoleW; anything else gets the console's output code page, or the
// system's ANSI code page when there is no console, a character that code
// page lacks becoming "?", and line ends as CR LF.
class WindowsOutput final : public std::streambuf {
 public:
  explicit WindowsOutput(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ =
        handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
    codePage_ = ::GetConsoleOutputCP();
    if (codePage_ == 0) codePage_ = ::GetACP();
  }
  WindowsOutput(const WindowsOutput&) = delete;
  WindowsOutput& operator=(const WindowsOutput&) = delete;

  bool IsConsole() const { return console_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      pending_.push_back(traits_type::to_char_type(c));
    if (pending_.size() >= kFlushAt && !Flush()) return traits_type::eof();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    // A long diff streams to a pipe as it is made, not all at the end.
    if (pending_.size() >= kFlushAt && !Flush()) return 0;
    return count;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const std::size_t ready = pending_.size() - UnfinishedTail(pending_);
    if (ready == 0) return true;
    const std::wstring wide = WidenForDisplay(std::string_view(pending_).substr(0, ready));
    pending_.erase(0, ready);
    return console_ ? WriteConsole(wide) : WriteEncoded(wide);
  }

  bool WriteConsole(const std::wstring& wide) {
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      std::size_t chunk = left < 8192 ? left : 8192;
      // A character of two UTF-16 units goes out whole.
      if (chunk < left && IS_HIGH_SURROGATE(at[chunk - 1])) --chunk;
      if (!::WriteConsoleW(handle_, at, static_cast<DWORD>(chunk), &written, nullptr) ||
          written == 0)
        return false;
      at += written;
      left -= written;
    }
    return true;
  }

  bool WriteEncoded(const std::wstring& wide) {
    std::wstring lines;
    lines.reserve(wide.size());
    for (const wchar_t c : wide) {
      if (c == L'\n') lines.push_back(L'\r');
      lines.push_back(c);
    }
    const int length = static_cast<int>(lines.size());
    const int size =
        ::WideCharToMultiByte(codePage_, 0, lines.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage_, 0, lines.data(), length, bytes.data(), size, nullptr, nullptr);
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteFile(handle_, at, static_cast<DWORD>(left), &written, nullptr) || written == 0)
        return false;
      at += written;
      left -= written;
    }
    return true;
  }

  static constexpr std::size_t kFlushAt = 64 * 1024;

  HANDLE handle_;
  bool console_ = false;
  UINT codePage_ = 0;
  std::string pending_;
};

// Puts a WindowsOutput under a standard stream for as long as it lives.
class StreamRedirect {
 public:
  StreamRedirect(std::ostream& stream, WindowsOutput& output)
      : stream_(stream), saved_(stream.rdbuf(&output)) {}
  ~StreamRedirect() {
    stream_.flush();
    stream_.rdbuf(saved_);
  }
  StreamRedirect(const StreamRedirect&) = delete;
  StreamRedirect& operator=(const StreamRedirect&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* saved_;
};

}  // namespace

int wmain(int, wchar_t**) {
  WindowsOutput out(STD_OUTPUT_HANDLE);
  WindowsOutput err(STD_ERROR_HANDLE);
  const StreamRedirect outRedirect(std::cout, out);
  const StreamRedirect errRedirect(std::cerr, err);

  // Not the runtime's argv: a folder quoted with its closing backslash would
  // take the rest of the line with it.
  std::vector<std::string> arguments;
  for (const std::wstring& argument : SplitCommandLine(::GetCommandLineW())) {
    // Windows' own way of asking for help; no folder is named "/?".
    arguments.push_back(argument == L"/?" ? "--help" : Narrow(argument));
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  // The progress line is for a person at a console, not for a log.
  return droprate::cli::Run(static_cast<int>(pointers.size()), pointers.data(), std::cout,
                            std::cerr, err.IsConsole(),
                            droprate::droptable::StartThisProgramDetached);
}
