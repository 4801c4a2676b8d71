/*
 * Settles which folder the window works on from the texts alone, without touching the disk:
 * whether a path is a folder or can be written to is told by the caller.
 */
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
  // Each prefix closes with a slash, so "/usr/bin/" matches while "/usrdata/" does not.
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

std::string DroppedFolderField(std::string_view path, bool isFolder, std::string_view separators) {
  if (path.empty() || separators.empty()) return {};
  std::string folder(path);
  if (!isFolder) {
    // The separator stays: "/a/b.txt" gives "/a/", and "b.txt", having none, gives the empty
    // answer.
    const std::size_t last = folder.find_last_of(separators);
    if (last == std::string::npos) return {};
    folder.resize(last + 1);
  }
  // back() needs a character to look at; the empty path has returned above and the cut keeps at
  // least the separator.
  if (separators.find(folder.back()) == std::string_view::npos) folder += separators.front();
  return folder;
}

}  // namespace droprate::window
