// The errors the fault tests inject on Windows.
#include <windows.h>

#include "support/faulty_file_system.h"

namespace droprate::testing_support {

InjectedError DiskFull() { return {"ERROR_DISK_FULL", ERROR_DISK_FULL}; }
InjectedError AccessDenied() { return {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED}; }
InjectedError DeviceError() { return {"ERROR_IO_DEVICE", ERROR_IO_DEVICE}; }
InjectedError ReadOnlyDisk() { return {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT}; }
// The same code as AccessDenied, so on Windows a file system under test cannot tell the two apart.
InjectedError CannotLink() { return {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED}; }
// A sharing violation takes the place DeviceError has in the POSIX list, so the same loop injects
// different conditions here.
std::vector<InjectedError> EveryInjectedError() {
  return {DiskFull(), {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION}, AccessDenied()};
}

}  // namespace droprate::testing_support
