#pragma once
// Byte-level rules for the text of drop entries. Every function works on the
// raw bytes of the drop files (GBK); nothing here decodes or converts text.
// Positions are 1-based byte positions, as the entry rules count them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "droptable/encoding.h"

namespace droprate::droptable {

// A blank is any byte of value 0x20 or less: space, tab and other control bytes.
bool IsBlank(char byte);

std::string_view Trim(std::string_view text);

// Parses a decimal number: optional spaces, sign, digits with an optional
// "." and fraction, an optional exponent, optional spaces. Empty when the text
// is not such a number or its value overflows.
std::optional<long double> ParseNumber(std::string_view text);

// Writes a denominator as its whole number in plain digits.
std::string FormatDenominator(std::int64_t value);

// "1/" + rateText + " " + itemText, both exactly as typed.
std::string MakeDropEntry(std::string_view rateText, std::string_view itemText);

// The parts of a drop entry, "1/100 Axe 3". The denominator is the text
// after the first "/", blanks directly after the "/" skipped, up to the next
// blank (a tab as much as a space); a line where no blank ends it is no entry.
struct EntryParts {
  std::string_view prefix;       // what stands before the first "/", leading blanks dropped
  std::string_view denominator;  // never empty, holds no blank
  std::string_view rest;         // everything after the denominator, trimmed
};

// Cuts a line into its entry parts; empty when the line has no "/", or no
// blank-ended text after it.
std::optional<EntryParts> SplitEntry(std::string_view line);

// True when the words of rest begin with the words of item: each run of
// blanks (tabs included) counts as one, and words compare as the servers
// compare item names: ASCII letters in either case, every other character
// byte for byte. "金币 900" begins with "金币" and with "金币 900", not with
// "金币 90"; "SunPotion" begins with "sunpotion". In GBK a lead byte takes
// the next byte with it, so a trail byte that is a letter's code never folds.
bool BeginsWithWords(std::string_view rest, std::string_view item, FileEncoding encoding);
// Whether two texts are the same as BeginsWithWords compares them, whole.
bool SameWordsFolded(std::string_view a, std::string_view b, FileEncoding encoding);

// An ASCII letter in upper case; every other byte as it is.
char FoldAsciiLetter(char c);
// Whether two names are the same but for ASCII letter case; in GBK a lead
// byte takes the next byte with it, which never folds.
bool SameNameFolded(std::string_view a, std::string_view b, FileEncoding encoding);

// Whether text begins with word, an upper-case ASCII keyword such as
// "#CHILD", its letters in any case.
bool StartsWithFolded(std::string_view text, std::string_view word);

// The length of the character at bytes[i]: 2 for a GBK lead byte with a byte
// after it, 1 otherwise. UTF-8 needs no walking: none of its multi-byte
// characters holds a byte below 0x80, so none is taken for an ASCII sign.
std::size_t CharLength(std::string_view bytes, std::size_t i, FileEncoding encoding);

// A group header such as "#CHILD 1/300 RANDOM": its chance is the group's.
bool IsGroupHeader(std::string_view line);
// The lines that open and close a group: "(" and ")", blanks around allowed.
bool OpensGroup(std::string_view line);
bool ClosesGroup(std::string_view line);

// Whether a line added after the last byte of a file would be read as one
// of a #CHILD group's entries: a group is still open at the file's end (a
// "(" that no later ")" closes, at any depth), or its last line that is
// neither blank nor a comment is a group header still waiting for its "(".
// Read back from the end of tail, which is the file's end, or all of it with
// whole: an open group may show in a part; that all are closed, only in the
// whole file. Unknown: tail was not enough.
enum class GroupAtEnd { Closed, Open, Unknown };
GroupAtEnd GroupOpenAtEnd(std::string_view tail, bool whole);

// A line that holds a chance the rules may fail to read: its first "/" has a
// digit right before it or, blanks skipped, right after it ("1/abc", "1/1.5.0 X").
bool LooksLikeEntry(std::string_view line);

// A comment is a line whose trimmed text starts with ";".
bool IsComment(std::string_view line);

// True when the text is one or more ASCII digits and nothing else.
bool IsDigits(std::string_view text);

// Compares two digit strings as whole numbers ("0100" equals "100").
bool SameWholeNumber(std::string_view digitsA, std::string_view digitsB);

}  // namespace droprate::droptable
