#pragma once

#include <ostream>

namespace droprate::testing_support {

// Shows a table row by its name in test output, not as raw bytes.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

}  // namespace droprate::testing_support
