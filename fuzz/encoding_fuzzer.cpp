// Whatever a drop file holds, its lines shown for a person are valid UTF-8 in
// either encoding, and a byte-order mark always means UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "droptable/codepage.h"
#include "droptable/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using droprate::droptable::FileEncoding;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto whole = droprate::droptable::DetectEncoding(bytes);
  // A head that decides says what the whole file says, unless the rest
  // holds what only GBK can be.
  const auto head = droprate::droptable::DetectEncoding(bytes.substr(0, size / 2), false);
  if (head == FileEncoding::Gbk && whole != FileEncoding::Gbk) std::abort();
  if (whole == FileEncoding::Gbk && droprate::droptable::BomLength(bytes) > 0) std::abort();
  if (droprate::droptable::DetectEncoding(std::string(droprate::droptable::kUtf8Bom) +
                                          std::string(bytes)) != FileEncoding::Utf8)
    std::abort();
  for (const FileEncoding encoding : {FileEncoding::Gbk, FileEncoding::Utf8})
    if (!droprate::droptable::IsValidUtf8(droprate::droptable::DecodeForDisplay(bytes, encoding)))
      std::abort();
  return 0;
}
