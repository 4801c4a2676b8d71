/*
 * Words a file error as one line, naming the path for failed opens and creates but giving failed
 * writes one fixed text.
 */
#include "droptable/file_error.h"

namespace droptable {

std::string FormatFileError(const FileError& error) {
  switch (error.kind) {
    case FileErrorKind::Open:
      return "Cannot open file \"" + error.path + "\". " + error.message;
    case FileErrorKind::Create:
      return "Cannot create file \"" + error.path + "\". " + error.message;
    case FileErrorKind::Write:
      return "Stream write error";
  }
  return error.message;
}

}  // namespace droptable
