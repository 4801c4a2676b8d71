#include <unistd.h>

#include <iostream>

#include "cli/cli.h"
#include "droptable/deleting_later.h"
#include "droptable/system_file_system.h"

int main(int argc, char** argv) {
  // Started again by itself to delete what a command set aside: its starter
  // is let go first (cli::Run, which tests call, deletes without that).
  if (argc >= 2 && droprate::droptable::RunStartedDeleteSetAside(
                       droprate::droptable::SystemFileSystem(), {argv + 1, argv + argc}))
    return 0;
  return droprate::cli::Run(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0,
                            droprate::droptable::StartThisProgramDetached);
}
