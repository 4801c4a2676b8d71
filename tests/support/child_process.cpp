/*
 * Starts a program with its output and error streams sent to the null device, and hands back an
 * object that can kill it and wait for it. Start() picks WindowsChild or PosixChild at compile
 * time; both turn the way the child ended into one int. Kill() only asks for the end, so Wait()
 * has to follow it before a test relies on the child being gone.
 */
#include "support/child_process.h"

#ifdef _WIN32
#include <windows.h>

#include "droptable/platform/win32/command_line.h"
#include "droptable/platform/win32/utf16.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace droprate::testing_support {

namespace {

#ifdef _WIN32

using droptable::win32::QuotedArgument;
using droptable::win32::Widen;

// Owns the process handle. Closing it neither ends the child nor waits for it.
class WindowsChild final : public ChildProcess {
 public:
  explicit WindowsChild(HANDLE process) : process_(process) {}
  ~WindowsChild() override { ::CloseHandle(process_); }
  void Kill() override { ::TerminateProcess(process_, kKilled); }
  int Wait() override {
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    // A child that ended by itself before Kill() keeps its own code, and that code is returned.
    return code == kKilled ? -1 : static_cast<int>(code);
  }

 private:
  // Kill() gives this as the exit code and Wait() looks for it, so a child that exits with the
  // same value counts as killed.
  static constexpr UINT kKilled = 0xDEAD;
  HANDLE process_;
};

#else

// The pid stays the child's until Wait() collects it; after that the system may reuse the number,
// so Kill() must not follow Wait().
class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  void Kill() override { ::kill(pid_, SIGKILL); }
  int Wait() override {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A child that exits with 3 gives 3; one ended by any signal, a crash included, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
};

#endif

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& arguments) {
#ifdef _WIN32
  // CreateProcessW gets no separate program name and takes it from the start of this line, so the
  // quoting keeps a path with spaces in one piece.
  std::wstring commandLine = QuotedArgument(Widen(program));
  for (const std::string& argument : arguments)
    commandLine += L" " + QuotedArgument(Widen(argument));
  // TRUE makes the handle inheritable. The child receives its own copy, which is why nul can be
  // closed right after the start.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  // No console: a console host started for the child can outlive a killed
  // child and hold the test's own output open, so that the run never ends.
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
  ::CloseHandle(nul);
  if (!started) return nullptr;
  ::CloseHandle(process.hThread);
  return std::make_unique<WindowsChild>(process.hProcess);
#else
  // The pointers lead into the caller's strings, which outlive the spawn call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens run in the child, so the test's own streams 1 and 2 stay as they are.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // The error comes back as the result, not in errno. The program is taken as a path, without a
  // search through PATH.
  const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return nullptr;
  return std::make_unique<PosixChild>(pid);
#endif
}

}  // namespace droprate::testing_support
