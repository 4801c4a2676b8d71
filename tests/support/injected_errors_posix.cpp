// The errors the fault tests inject on POSIX.
#include <cerrno>

#include "support/faulty_file_system.h"

namespace droprate::testing_support {

InjectedError DiskFull() { return {"ENOSPC", ENOSPC}; }
InjectedError AccessDenied() { return {"EACCES", EACCES}; }
InjectedError DeviceError() { return {"EIO", EIO}; }
InjectedError ReadOnlyDisk() { return {"EROFS", EROFS}; }
InjectedError CannotLink() { return {"EPERM", EPERM}; }
// Three of the five errors above. A test that loops over this list does not meet EROFS or EPERM
// and has to name those two itself.
std::vector<InjectedError> EveryInjectedError() {
  return {DiskFull(), DeviceError(), AccessDenied()};
}

}  // namespace droprate::testing_support
