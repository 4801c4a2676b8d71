// The denominator is the text right after the first "/", ending before a blank.
#include <cstdint>
#include <cstdlib>

#include "droptable/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view between = droptable::TextBetween(text, "/", " ");
  if (between.empty()) return 0;
  const std::size_t start = text.find('/') + 1;
  const std::size_t end = start + between.size();
  if (text.substr(start, between.size()) != between || end >= size || text[end] != ' ')
    std::abort();
  // The blank that ends it is the first one from the second byte after the "/".
  if (between.size() > 1 && between.substr(1).find(' ') != std::string_view::npos) std::abort();
  return 0;
}
