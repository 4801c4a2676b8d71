#include "droptable/text_rules.h"

#include <cmath>

namespace droprate::droptable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The exponent's digits stop being read once their value reaches this.
constexpr int kExponentLimit = 500;

}  // namespace

// Where char is signed, GBK bytes from 0x80 up are negative and would pass as blanks without the
// cast.
bool IsBlank(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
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

// Hand-written, not std::from_chars: the servers' own reading (spaces, a
// sign, an exponent whose digits stop counting at kExponentLimit, an empty
// exponent) is not the standard's, and the digits are gathered and scaled
// by one exact power of ten so that every short decimal comes out the same
// on both systems, where MinGW's from_chars for long double has only a
// double's precision.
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
  // Nothing numeric was read, as in an empty text, "+" or "e5".
  if (mantissaBytes == 0) return std::nullopt;

  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    // The limit keeps exponent from overflowing. Digits left unread make the end check below
    // refuse the text: "1e5000" stops at 500 with a "0" left over, whatever the exponent's sign.
    for (; i < n && IsDigit(text[i]) && exponent < kExponentLimit; ++i)
      exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n || std::isinf(digits)) return std::nullopt;

  // Scaling the gathered digits by one power of ten keeps short decimals exact.
  const long scale = exponent - fractionDigits;
  long double value = scale >= 0 ? digits * PowerOfTen(scale) : digits / PowerOfTen(-scale);
  // Where long double is no wider than double, 10^400 is infinite: "1e400" is then an infinity,
  // and "0e400" is 0 times infinity, a NaN.
  if (std::isinf(value) || std::isnan(value)) return std::nullopt;
  return negative ? -value : value;
}

std::string FormatDenominator(std::int64_t value) { return std::to_string(value); }

std::string MakeDropEntry(std::string_view rateText, std::string_view itemText) {
  std::string entry;
  entry.reserve(3 + rateText.size() + itemText.size());
  entry.append("1/").append(rateText).append(" ").append(itemText);
  return entry;
}

// In "1/ 100 Axe 3" the slash is at 1, start moves to 3 and end to 6, which gives "1", "100" and
// "Axe 3".
std::optional<EntryParts> SplitEntry(std::string_view line) {
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::size_t start = slash + 1;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  // Reaching the end of the line means no blank closed the denominator, so a bare "1/100" is no
  // entry.
  if (end == start || end == line.size()) return std::nullopt;
  // The loop needs no bound, because the slash found above is not a blank and stops it. For "/100
  // Axe" the prefix is empty.
  std::size_t first = 0;
  while (IsBlank(line[first])) ++first;
  return EntryParts{line.substr(first, slash - first), line.substr(start, end - start),
                    Trim(line.substr(end))};
}

char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithFolded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  // Only text is folded, so a lower-case letter in word would match nothing.
  for (std::size_t i = 0; i < word.size(); ++i)
    if (FoldAsciiLetter(text[i]) != word[i]) return false;
  return true;
}

std::size_t CharLength(std::string_view bytes, std::size_t i, FileEncoding encoding) {
  const auto byte = static_cast<unsigned char>(bytes[i]);
  return encoding == FileEncoding::Gbk && byte >= 0x81 && byte <= 0xFE && i + 1 < bytes.size() ? 2
                                                                                               : 1;
}

bool SameNameFolded(std::string_view a, std::string_view b, FileEncoding encoding) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    const std::size_t length = CharLength(a, i, encoding);
    if (length != CharLength(b, i, encoding)) return false;
    if (length == 1 ? FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])
                    : a.substr(i, length) != b.substr(i, length))
      return false;
    i += length;
  }
  return true;
}

bool SameWordsFolded(std::string_view a, std::string_view b, FileEncoding encoding) {
  // Each text must begin with the other, which leaves no room for extra words. Two blank texts are
  // not the same, as BeginsWithWords refuses an empty item.
  return BeginsWithWords(a, b, encoding) && BeginsWithWords(b, a, encoding);
}

bool BeginsWithWords(std::string_view rest, std::string_view item, FileEncoding encoding) {
  rest = Trim(rest);
  item = Trim(item);
  // Without this a blank item would match a blank rest.
  if (item.empty()) return false;
  std::size_t r = 0;
  for (std::size_t i = 0; i < item.size();) {
    if (IsBlank(item[i])) {
      if (r >= rest.size() || !IsBlank(rest[r])) return false;
      while (i < item.size() && IsBlank(item[i])) ++i;
      while (r < rest.size() && IsBlank(rest[r])) ++r;
      continue;
    }
    if (r >= rest.size()) return false;
    const std::size_t length = CharLength(item, i, encoding);
    // One side has a GBK pair where the other has a single byte, so they differ here, and moving
    // on would leave one side in the middle of a character.
    if (length != CharLength(rest, r, encoding)) return false;
    if (length == 1) {
      if (FoldAsciiLetter(rest[r]) != FoldAsciiLetter(item[i])) return false;
    } else if (rest.substr(r, length) != item.substr(i, length)) {
      return false;
    }
    i += length, r += length;
  }
  // The last word ends where the item's does.
  return r == rest.size() || IsBlank(rest[r]);
}

bool IsGroupHeader(std::string_view line) {
  constexpr std::string_view kHeader = "#CHILD";
  const std::string_view trimmed = Trim(line);
  // The size test comes first because it makes the index after it valid. It also refuses a bare
  // "#CHILD", and the blank test refuses "#CHILDREN".
  return trimmed.size() > kHeader.size() && IsBlank(trimmed[kHeader.size()]) &&
         StartsWithFolded(trimmed, kHeader);
}

bool OpensGroup(std::string_view line) { return Trim(line) == "("; }
bool ClosesGroup(std::string_view line) { return Trim(line) == ")"; }

// Going backwards, each ")" waits for a "(" above it. With the lines "(", "(", ")" the last makes
// closes 1, the middle one brings it back to 0, and the first finds nothing left to match, so the
// group is open.
GroupAtEnd GroupOpenAtEnd(std::string_view tail, bool whole) {
  bool content = false;    // a line neither blank nor a comment came after
  std::size_t closes = 0;  // ")" lines after, not yet matched by a "(" before them
  std::size_t end = tail.size();
  while (end > 0) {
    // The line that ends at end: back to the break before it.
    std::size_t start = end;
    while (start > 0 && tail[start - 1] != '\r' && tail[start - 1] != '\n') --start;
    // The first line of a tail that is not the whole file may be cut.
    if (start == 0 && !whole) return GroupAtEnd::Unknown;
    const std::string_view line = tail.substr(start, end - start);
    if (IsGroupHeader(line)) {
      if (!content && closes == 0) return GroupAtEnd::Open;
    } else if (ClosesGroup(line)) {
      ++closes;
    } else if (OpensGroup(line)) {
      // A "(" that no later ")" closes: the group runs to the end.
      if (closes == 0) return GroupAtEnd::Open;
      --closes;
    }
    // Set after the tests above, so that a header is judged by the lines below it and not by
    // itself. Brackets count as content too.
    if (!Trim(line).empty() && !IsComment(line)) content = true;
    // Steps over a whole run of breaks, so "\r\n" does not yield an empty line in between.
    end = start;
    while (end > 0 && (tail[end - 1] == '\r' || tail[end - 1] == '\n')) --end;
  }
  // Every group closed (a ")" with no "(" before it is an ordinary line):
  // known only once the whole file was read.
  return whole ? GroupAtEnd::Closed : GroupAtEnd::Unknown;
}

bool LooksLikeEntry(std::string_view line) {
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) return false;
  if (slash > 0 && IsDigit(line[slash - 1])) return true;
  std::size_t after = slash + 1;
  while (after < line.size() && IsBlank(line[after])) ++after;
  return after < line.size() && IsDigit(line[after]);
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

// Compares the digits as text and converts nothing, so numbers too long for an integer type work
// too. A text of zeros only is stripped to nothing, which makes "0" equal "000".
bool SameWholeNumber(std::string_view digitsA, std::string_view digitsB) {
  const auto stripZeros = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
  };
  return stripZeros(digitsA) == stripZeros(digitsB);
}

}  // namespace droprate::droptable
