#pragma once

#include <optional>
#include <string>

#include "droptable/file_error.h"

namespace testing_support {

// The text of an error as the user reads it, or "(no error)".
inline std::string ErrorText(const std::optional<droptable::FileError>& error) {
  return error ? droptable::FormatFileError(*error) : "(no error)";
}

}  // namespace testing_support
