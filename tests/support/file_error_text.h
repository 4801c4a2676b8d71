#pragma once

#include <string>

#include "droptable/drop_files.h"

namespace testing_support {

// The text of the FileError that action raises, or "(no error)".
template <class Action>
std::string FileErrorText(Action&& action) {
  try {
    action();
  } catch (const droptable::FileError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace testing_support
