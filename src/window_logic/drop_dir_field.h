#pragma once
// The folder field's rule: a text holding "/" or "\" anywhere names the drop
// directory (trimmed); any other text, the empty one included, means the
// program's own folder, which the field then shows.

#include <string>
#include <string_view>

namespace droprate::window_logic {

struct ResolvedDropDir {
  std::string dropDir;
  bool tookProgramFolder = false;  // the field is to show the program's folder
};

ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder);

}  // namespace droprate::window_logic
