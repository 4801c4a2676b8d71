// This program started again, detached, on POSIX.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "droptable/deleting_later.h"

extern char** environ;

namespace droprate::droptable {

// In a session of its own, its standard streams on /dev/null and nothing
// else open: no terminal or pipe this program was handed waits for it. The
// started process goes on in a child of its own and ends at once
// (LetTheStarterGo), so that it is waited for here without a wait and
// leaves nothing behind; the starter, a window with many threads, forks
// nothing itself.
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("droprate")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int result =
      ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

bool StartThisProgramDetached(const std::vector<std::string>& arguments) {
  return StartProgramDetached("/proc/self/exe", arguments);
}

void LetTheStarterGo() {
  // Only a process started so (in a session of its own) has a starter
  // waiting; one run by hand or by a test goes on as it is.
  if (::getsid(0) != ::getpid()) return;
  // Where no child can be made, nothing is deleted now, so that the starter
  // never waits for the deleting: a later command deletes what is left.
  if (::fork() != 0) ::_exit(0);
}

}  // namespace droprate::droptable
