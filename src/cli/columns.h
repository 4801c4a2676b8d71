#pragma once
// How wide UTF-8 text is on a terminal: a Chinese character takes two
// columns, ASCII one.

#include <cstddef>
#include <string_view>

namespace droprate::cli {

inline std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    columns += byte < 0x80 ? 1 : byte >= 0xE0 ? 2 : 0;
  }
  return columns;
}

}  // namespace droprate::cli
