// Loading, saving and loading again gives the same lines.
#include <cstdint>
#include <cstdlib>

#include "support/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto lines = droprate::testing_support::SplitLines(bytes);
  if (droprate::testing_support::SplitLines(droprate::testing_support::JoinLines(lines)) != lines)
    std::abort();
  std::size_t kept = 0;
  for (const auto& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    kept += line.size();
  }
  std::size_t breaks = 0;
  for (char c : bytes) breaks += c == '\r' || c == '\n';
  if (kept + breaks != size) std::abort();  // nothing but line breaks is dropped
  return 0;
}
