#pragma once
// A program started for a test, which the test may kill outright at any moment:
// SIGKILL on POSIX, TerminateProcess on Windows.

#include <memory>
#include <string>
#include <vector>

namespace droprate::testing_support {

class ChildProcess {
 public:
  // Starts program with arguments, its output thrown away; nothing on failure.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& arguments);
  virtual ~ChildProcess() = default;
  virtual void Kill() = 0;
  // Waits for the end; the exit status, or -1 when it was killed.
  virtual int Wait() = 0;
};

}  // namespace droprate::testing_support
