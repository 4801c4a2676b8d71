#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

extern char** environ;

namespace {

// This program again, in a session of its own, reading and writing nowhere:
// it outlives this one, and no terminal or pipe waits for it.
bool StartDetached(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("droprate-cli")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Nor does a pipe this program was handed wait for it.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int result =
      ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

}  // namespace

int main(int argc, char** argv) {
  return droprate::cli::Run(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0,
                            StartDetached);
}
