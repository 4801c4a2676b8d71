/*
 * Resolves the folder field without touching the disk; trimming applies to a typed directory,
 * while the program's folder is returned as given.
 */
#include "window_logic/drop_dir_field.h"

#include "droptable/text_rules.h"

namespace droprate::window_logic {

ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder) {
  if (fieldText.find_first_of("/\\") == std::string_view::npos)
    return {std::string(programFolder), true};
  return {std::string(droptable::Trim(fieldText)), false};
}

}  // namespace droprate::window_logic
