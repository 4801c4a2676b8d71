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

}  // namespace droprate::window
