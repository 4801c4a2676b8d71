/*
 * Builds and reads back one argument list, the command word, the journal folder, then the
 * set-aside names, so the code at both ends must change together.
 */
#include "droptable/deleting_later.h"

#include <cstdlib>

namespace droprate::droptable {

bool PruneInlineAsked() {
  const char* asked = std::getenv("DROPRATE_PRUNE_INLINE");
  // Unset, empty and "0" all mean no; any other value, even "no", asks for it.
  return asked && *asked && std::string_view(asked) != "0";
}

void DeleteLater(FileSystem& fs, const SetAsideFolders& setAside,
                 const StartDetached& startDetached) {
  if (setAside.empty()) return;
  if (startDetached && !PruneInlineAsked()) {
    std::vector<std::string> arguments{std::string(kDeleteSetAsideCommand), setAside.journalFolder};
    arguments.insert(arguments.end(), setAside.names.begin(), setAside.names.end());
    if (startDetached(arguments)) return;
  }
  DeleteSetAside(fs, setAside);
}

bool RunDeleteSetAside(FileSystem& fs, const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[0] != kDeleteSetAsideCommand) return false;
  DeleteSetAside(fs, {arguments[1], {arguments.begin() + 2, arguments.end()}});
  return true;
}

bool RunStartedDeleteSetAside(FileSystem& fs, const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[0] != kDeleteSetAsideCommand) return false;
  // Reached only once the arguments have matched, so an ordinary start of the program skips this
  // step.
  LetTheStarterGo();
  return RunDeleteSetAside(fs, arguments);
}

}  // namespace droprate::droptable
