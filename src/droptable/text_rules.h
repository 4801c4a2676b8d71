#pragma once
// Byte-level rules for the text of drop entries. Every function works on the
// raw bytes of the drop files (GBK); nothing here decodes or converts text.
// Positions are 1-based byte positions, as the entry rules count them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace droptable {

// A blank is any byte of value 0x20 or less: space, tab and other control bytes.
bool IsBlank(char byte);

std::string_view Trim(std::string_view text);

// 1-based position of the first occurrence of part in text; 0 when there is
// none, or when either is empty.
std::size_t Position(std::string_view part, std::string_view text);

bool Contains(std::string_view text, std::string_view part);

// The text after the first startMark up to the next endMark, where the search
// for endMark begins one byte past the byte that follows startMark. With "/"
// and " " that is the denominator of an entry such as "1/100 Axe".
std::string_view TextBetween(std::string_view text, std::string_view startMark,
                             std::string_view endMark);

// Parses a decimal number: optional spaces, sign, digits with an optional
// "." and fraction, an optional exponent, optional spaces. Empty when the text
// is not such a number or its value overflows.
std::optional<long double> ParseNumber(std::string_view text);

// Writes a denominator: plain digits below 10^15, otherwise 15 significant
// digits with an exponent ("1.23456789012346E18").
std::string FormatDenominator(std::int64_t value);

// "1/" + rateText + " " + itemText, both exactly as typed.
std::string MakeDropEntry(std::string_view rateText, std::string_view itemText);

// The parts of a drop entry, cut from the line as the scaling rules cut it.
struct EntryParts {
  std::string_view prefix;       // what stands before the first "/" of the trimmed line
  std::string_view denominator;  // the untrimmed text between "/" and the blank
  std::string_view rest;         // everything after the denominator, trimmed
};

// Cuts a line into its entry parts; empty when the line has no "/", no blank,
// or nothing between them.
std::optional<EntryParts> SplitEntry(std::string_view line);

// The entry's item name: the first run of non-blank bytes after the denominator.
std::string_view ItemNameOf(const EntryParts& entry);

// A comment is a line whose trimmed text starts with ";".
bool IsComment(std::string_view line);

// True when the text is one or more ASCII digits and nothing else.
bool IsDigits(std::string_view text);

// Compares two digit strings as whole numbers ("0100" equals "100").
bool SameWholeNumber(std::string_view digitsA, std::string_view digitsB);

}  // namespace droptable
