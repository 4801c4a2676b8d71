#include "window/drop_dir_field.h"

#include "droptable/text_rules.h"

namespace droprate::window {

ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder) {
  if (fieldText.find_first_of("/\\") == std::string_view::npos)
    return {std::string(programFolder), true};
  return {std::string(droptable::Trim(fieldText)), false};
}

namespace {

// Where installed programs live; running as root, a command there would write
// into them.
bool IsSystemFolder(std::string_view folder) {
  for (const std::string_view system : {"/usr/", "/bin/", "/sbin/", "/lib/", "/snap/"})
    if (folder.substr(0, system.size()) == system) return true;
  return false;
}

}  // namespace

std::string DefaultDropFolder(std::string_view programFolder, std::string_view startFolder,
                              bool programFolderWritable) {
  if (programFolderWritable && !IsSystemFolder(programFolder)) return std::string(programFolder);
  return std::string(startFolder);
}

}  // namespace droprate::window
