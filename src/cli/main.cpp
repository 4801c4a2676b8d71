/*
 * Hands the arguments on unchanged, with progress shown only when stderr is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  return droprate::cli::Run(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0,
                            droprate::droptable::StartThisProgramDetached);
}
