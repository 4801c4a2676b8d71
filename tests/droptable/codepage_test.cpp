/*
 * Checks conversion between UTF-8 and GBK: encoding refuses what it cannot represent, while
 * decoding always yields text, with U+FFFD for bytes that do not decode.
 */
#include "droptable/codepage.h"

#include <gtest/gtest.h>

namespace droprate::droptable {
namespace {

TEST(Codepage, EncodesTypedTextAsGbk) {
  EXPECT_EQ(EncodeText("斧头 1/100"), "\xb8\xab\xcd\xb7 1/100");
  EXPECT_EQ(EncodeText("€"), "\x80");
  EXPECT_EQ(EncodeText("Axe", "UTF-8"), "Axe");
}

TEST(Codepage, RefusesWhatTheEncodingCannotHold) {
  EXPECT_FALSE(EncodeText("😀").has_value());
  EXPECT_FALSE(EncodeText("\xff").has_value()) << "not UTF-8 to begin with";
  EXPECT_THROW(EncodeText("a", "NO-SUCH-CODE-PAGE"), std::invalid_argument);
}

TEST(Codepage, DecodingReplacesWhatDoesNotDecode) {
  EXPECT_EQ(DecodeText("\xb8\xab\xcd\xb7"), "斧头");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xff
  // escape.
  EXPECT_EQ(DecodeText("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(DecodeText("a\xb8"), "a\xEF\xBF\xBD") << "a lead byte at the very end";
}

TEST(Codepage, DisplayNameKeepsUtf8AndDecodesGbk) {
  EXPECT_EQ(DisplayName("/srv/drops/鸡.txt"), "/srv/drops/鸡.txt");
  // These bytes are not valid UTF-8, so the name is decoded as GBK.
  EXPECT_EQ(DisplayName("/srv/drops/\xbc\xa6.txt"), "/srv/drops/鸡.txt");
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80")) << "a surrogate";
  // C0 AF would spell the slash, 0x2F, in two bytes where one is enough.
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf")) << "an overlong form";
}

}  // namespace
}  // namespace droprate::droptable
