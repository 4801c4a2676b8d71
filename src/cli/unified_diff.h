#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace droprate::cli {

// The change from before to after as a unified diff with three lines of
// context, each line passed through display first. The lines are those of a
// bulk edit, so same-length lists are compared line by line and others by
// walking along both; either way the result applies cleanly.
std::string UnifiedDiff(std::string_view label, const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::function<std::string(std::string_view)>& display);

}  // namespace droprate::cli
