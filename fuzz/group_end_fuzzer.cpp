// Whether a file ends inside a #CHILD group, decided from any part of its
// end that decides it, is what the whole file says.
// The input's first byte says where the part begins; the rest is the file.
#include <cstdint>
#include <cstdlib>

#include "droptable/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using droprate::droptable::GroupAtEnd;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  const GroupAtEnd whole = droprate::droptable::GroupOpenAtEnd(file, true);
  if (whole == GroupAtEnd::Unknown) std::abort();
  const std::size_t cut = file.empty() ? 0 : data[0] % (file.size() + 1);
  const GroupAtEnd part = droprate::droptable::GroupOpenAtEnd(file.substr(cut), false);
  if (part != GroupAtEnd::Unknown && part != whole) std::abort();
  return 0;
}
