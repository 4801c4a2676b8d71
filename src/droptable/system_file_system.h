#pragma once
// The machine's own file system, for the front ends and the tests to hand to
// the core. The core itself never picks one.

#include "droptable/file_system.h"

namespace droprate::droptable {

FileSystem& SystemFileSystem();

}  // namespace droprate::droptable
