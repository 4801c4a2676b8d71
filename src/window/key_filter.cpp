#include "window/key_filter.h"

#include "texts/texts.h"

namespace droprate::window {

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kFullWidthZero = u'０';
constexpr char16_t kFullWidthNine = u'９';
constexpr char16_t kFullWidthPoint = u'．';

// The characters the editing shortcuts type: Ctrl+A, C, V, X and Z.
bool IsShortcut(char16_t c) { return c == 1 || c == 3 || c == 22 || c == 24 || c == 26; }

// Blanks and line breaks a copied number may carry around it.
bool IsTrimmed(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}

}  // namespace

std::optional<NumberField> NumberFieldOf(Role role) {
  switch (role) {
    case Role::GlobalFactor:
    case Role::ItemFactor:
      return NumberField::Factor;
    case Role::ListedRate:
    case Role::AllRate:
      return NumberField::Rate;
    default:
      return std::nullopt;
  }
}

KeyVerdict FilterNumberCharacter(NumberField field, char16_t c) {
  if ((c >= u'0' && c <= u'9') || c == kBackspace || IsShortcut(c)) return {};
  if (c >= kFullWidthZero && c <= kFullWidthNine)
    return {KeyVerdict::Replace, static_cast<char16_t>(u'0' + (c - kFullWidthZero))};
  if (field == NumberField::Factor) {
    if (c == kEnter || c == u' ' || c == u'.') return {};
    if (c == kFullWidthPoint) return {KeyVerdict::Replace, u'.'};
  }
  // Control characters are keys, not text: nothing to tell the operator.
  return {c < 0x20 || c == 0x7F ? KeyVerdict::Swallow : KeyVerdict::Refuse};
}

std::optional<std::u16string> FilterPastedNumber(NumberField field, std::u16string_view pasted) {
  while (!pasted.empty() && IsTrimmed(pasted.front())) pasted.remove_prefix(1);
  while (!pasted.empty() && IsTrimmed(pasted.back())) pasted.remove_suffix(1);
  if (pasted.empty()) return std::nullopt;
  std::u16string taken;
  for (const char16_t c : pasted) {
    // Only what a key would type: no backspace, Enter or shortcut.
    if (c < 0x20) return std::nullopt;
    const KeyVerdict verdict = FilterNumberCharacter(field, c);
    if (verdict.action == KeyVerdict::Pass)
      taken.push_back(c);
    else if (verdict.action == KeyVerdict::Replace)
      taken.push_back(verdict.replacement);
    else
      return std::nullopt;
  }
  return taken;
}

std::string_view RefusedHint(NumberField field) {
  return field == NumberField::Factor ? texts::kOnlyDigitsAndPoint : texts::kOnlyDigits;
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
