#pragma once
// The folder field's rule: a text holding "/" or "\" anywhere names the drop
// directory (trimmed); any other text, the empty one included, means the
// program's own folder, which the field then shows.

#include <string>
#include <string_view>

namespace droprate::window {

struct ResolvedDropDir {
  std::string dropDir;
  bool tookProgramFolder = false;  // the field is to show the program's folder
};

ResolvedDropDir ResolveDropDir(std::string_view fieldText, std::string_view programFolder);

// The folder the folder field starts at, and falls back to: the program's own
// folder (a copy kept in the drop folder), except for an installed program,
// whose system folder is no drop folder: then the folder it was started from.
// Both folders end in their separator.
std::string DefaultDropFolder(std::string_view programFolder, std::string_view startFolder,
                              bool programFolderWritable);

// What the folder field shows when something is dropped on the window from
// the file manager: a folder with its closing separator (the first of
// separators, the system's), and for a file, the folder that holds it.
// Empty for a path that names neither.
std::string DroppedFolderField(std::string_view path, bool isFolder, std::string_view separators);

}  // namespace droprate::window
