#include "window/key_filter.h"

namespace droprate::window {

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kFullWidthZero = u'０';
constexpr char16_t kFullWidthNine = u'９';
constexpr char16_t kFullWidthPoint = u'．';

}  // namespace

KeyVerdict FilterNumberCharacter(NumberField field, char16_t c) {
  if ((c >= u'0' && c <= u'9') || c == kBackspace) return {};
  if (c >= kFullWidthZero && c <= kFullWidthNine)
    return {KeyVerdict::Replace, static_cast<char16_t>(u'0' + (c - kFullWidthZero))};
  if (field == NumberField::Rate) return {KeyVerdict::Swallow};
  if (c == kEnter || c == u' ' || c == u'.') return {};
  if (c == kFullWidthPoint) return {KeyVerdict::Replace, u'.'};
  return {KeyVerdict::Swallow};
}

std::string AsciiNumberText(std::string_view text) {
  // U+FF10 to U+FF19 and U+FF0E are EF BC 90 to EF BC 99 and EF BC 8E in UTF-8.
  std::string ascii;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xBC') {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x90 && last <= 0x99) {
        ascii.push_back(static_cast<char>('0' + (last - 0x90)));
        i += 2;
        continue;
      }
      if (last == 0x8E) {
        ascii.push_back('.');
        i += 2;
        continue;
      }
    }
    ascii.push_back(text[i]);
  }
  return ascii;
}

}  // namespace droprate::window
