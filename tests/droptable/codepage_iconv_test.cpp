// GBK is decoded from a table that iconv fills: whatever the bytes, the text
// must come out as iconv itself makes it, each byte that begins no character
// shown as U+FFFD.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

#include "droptable/codepage.h"

namespace droprate::droptable {
namespace {

// iconv over the whole text, as one conversion.
std::string IconvDecode(const std::string& bytes) {
  const iconv_t handle = ::iconv_open("UTF-8", "GBK");
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char buffer[256];
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t result = ::iconv(handle, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    out.append("\xEF\xBF\xBD");
    ++in;
    --inLeft;
    ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(handle);
  return out;
}

TEST(GbkDecoding, EveryPairAndAnyBytesComeOutAsIconvMakesThem) {
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail), 'x'};
      ASSERT_EQ(DecodeText(bytes), IconvDecode(bytes)) << std::hex << lead << " " << trail;
    }
  }
  // Mostly bytes beyond ASCII, so that leads meet every kind of neighbour.
  std::mt19937 random(1);
  std::uniform_int_distribution<int> byte(0, 0x17F), length(1, 40);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) {
      const int b = byte(random);
      bytes.push_back(static_cast<char>(b < 0x100 ? b : b - 0x100 + 0x81));
    }
    ASSERT_EQ(DecodeText(bytes), IconvDecode(bytes)) << i;
  }
}

}  // namespace
}  // namespace droprate::droptable
