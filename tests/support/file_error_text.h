#pragma once

#include <optional>
#include <string>

#include "droptable/file_error.h"
#include "droptable/file_system.h"
#include "droptable/system_file_system.h"
#include "texts/texts.h"

namespace droprate::testing_support {

// The text of an error as the user reads it, or "(no error)".
inline std::string ErrorText(const std::optional<droptable::FileError>& error) {
  return error ? texts::FormatFileError(*error) : "(no error)";
}

// The code and message this platform's file system reports for a condition.
inline droptable::SystemError Expected(droptable::Condition condition) {
  return droptable::SystemFileSystem().ErrorFor(condition);
}
inline std::string Denied() { return Expected(droptable::Condition::AccessDenied).message; }

}  // namespace droprate::testing_support
