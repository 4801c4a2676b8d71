#include "droptable/text_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace droptable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The exponent's digits stop being read once their value reaches this.
constexpr int kExponentLimit = 500;

}  // namespace

bool IsBlank(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::size_t Position(std::string_view part, std::string_view text) {
  if (part.empty() || text.empty()) return 0;
  const std::size_t found = text.find(part);
  return found == std::string_view::npos ? 0 : found + 1;
}

bool Contains(std::string_view text, std::string_view part) { return Position(part, text) != 0; }

std::string_view TextBetween(std::string_view text, std::string_view startMark,
                             std::string_view endMark) {
  const std::size_t p = Position(startMark, text);
  if (p == 0) return {};
  // The search for the end mark skips the byte right after the start mark.
  const std::size_t skipped = p + startMark.size();
  const std::string_view rest = skipped < text.size() ? text.substr(skipped) : std::string_view{};
  const std::size_t q = Position(endMark, rest);
  if (q == 0) return {};
  return text.substr(p - 1 + startMark.size(), q);
}

namespace {

// 10^n, exact wherever extended precision holds it exactly (n up to 27), so
// that every platform's library gives the same short decimals.
long double PowerOfTen(long n) {
  if (n > 27) return std::pow(10.0L, static_cast<long double>(n));
  long double power = 1;
  for (long i = 0; i < n; ++i) power *= 10;
  return power;
}

}  // namespace

std::optional<long double> ParseNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  long double digits = 0;
  std::size_t mantissaBytes = 0;
  long fractionDigits = 0;
  for (; i < n && IsDigit(text[i]); ++i, ++mantissaBytes) digits = digits * 10 + (text[i] - '0');
  if (i < n && text[i] == '.') {
    ++i;
    ++mantissaBytes;
    for (; i < n && IsDigit(text[i]); ++i, ++mantissaBytes, ++fractionDigits)
      digits = digits * 10 + (text[i] - '0');
  }
  if (mantissaBytes == 0) return std::nullopt;

  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (; i < n && IsDigit(text[i]) && exponent < kExponentLimit; ++i)
      exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n || std::isinf(digits)) return std::nullopt;

  // Scaling the gathered digits by one power of ten keeps short decimals exact.
  const long scale = exponent - fractionDigits;
  long double value = scale >= 0 ? digits * PowerOfTen(scale) : digits / PowerOfTen(-scale);
  if (std::isinf(value) || std::isnan(value)) return std::nullopt;
  return negative ? -value : value;
}

std::string FormatDenominator(std::int64_t value) {
  constexpr std::int64_t kPlainLimit = 1'000'000'000'000'000;  // 10^15
  if (value > -kPlainLimit && value < kPlainLimit) return std::to_string(value);

  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14Le", static_cast<long double>(value));
  std::string_view formatted(buffer);
  const std::size_t e = formatted.find('e');
  std::string mantissa(formatted.substr(0, e));
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  const int exponent = std::atoi(buffer + e + 1);
  return mantissa + "E" + std::to_string(exponent);
}

std::string MakeDropEntry(std::string_view rateText, std::string_view itemText) {
  std::string entry;
  entry.reserve(3 + rateText.size() + itemText.size());
  entry.append("1/").append(rateText).append(" ").append(itemText);
  return entry;
}

std::optional<EntryParts> SplitEntry(std::string_view line) {
  const std::string_view denominator = TextBetween(line, "/", " ");
  if (denominator.empty()) return std::nullopt;
  // The denominator is cut from the untrimmed line, everything else from the
  // trimmed one; the first "/" is the same in both since it is not a blank.
  const std::string_view trimmed = Trim(line);
  const std::size_t slash = Position("/", trimmed);
  const std::size_t cut = slash + denominator.size();
  const std::string_view rest = cut < trimmed.size() ? trimmed.substr(cut) : std::string_view{};
  return EntryParts{trimmed.substr(0, slash - 1), denominator, Trim(rest)};
}

std::string_view ItemNameOf(const EntryParts& entry) {
  std::size_t end = 0;
  while (end < entry.rest.size() && !IsBlank(entry.rest[end])) ++end;
  return entry.rest.substr(0, end);
}

bool IsComment(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  return !trimmed.empty() && trimmed.front() == ';';
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool SameWholeNumber(std::string_view digitsA, std::string_view digitsB) {
  const auto stripZeros = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
  };
  return stripZeros(digitsA) == stripZeros(digitsB);
}

}  // namespace droptable
