#pragma once
// The program's icon as PNG images at the usual sizes, made by the build from
// resources/droprate.svg.

#include <cstddef>
#include <vector>

namespace droprate {

struct IconImage {
  const unsigned char* png;
  std::size_t size;
};

std::vector<IconImage> AppIconImages();

}  // namespace droprate
