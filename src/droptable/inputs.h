#pragma once
// The typed inputs of the bulk edits. Text becomes one of these once, when a
// command is prepared; the edits never see the typed text again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/encoding.h"

namespace droprate::droptable {

// A factor to multiply denominators by: a number above 0 and below 2^63. The
// factor 0 would make every chance 1/1, a drop from every kill; a larger one
// overflows every product, so it could change no entry.
class Factor {
 public:
  // The factor a field's text (in the files' code page) gives, if any.
  static std::optional<Factor> FromText(std::string_view text);
  explicit Factor(long double value) : value_(value) {}
  long double value() const { return value_; }

 private:
  long double value_;
};

// The denominator N of a 1/N entry to add or remove: one or more digits, not
// all zeros.
class Rate {
 public:
  static std::optional<Rate> FromText(std::string_view text);
  // The digits as typed: adding writes them unchanged.
  const std::string& typed() const { return typed_; }
  // Without leading zeros: removal compares whole numbers ("0100" is 100).
  std::string_view number() const { return std::string_view(typed_).substr(firstDigit_); }

 private:
  Rate(std::string typed, std::size_t firstDigit)
      : typed_(std::move(typed)), firstDigit_(firstDigit) {}
  std::string typed_;
  std::size_t firstDigit_;
};

// An item name, in the bytes of each encoding a drop file may have: an
// entry is compared with, and an entry written in, its file's own encoding.
class Item {
 public:
  // The same bytes in every encoding (an ASCII name, or bytes read from a file).
  explicit Item(std::string typed) : bytes_{typed, std::move(typed)} {}
  // A name typed in UTF-8, in each encoding that can hold it; with only, in
  // that encoding alone. Empty when none can.
  static std::optional<Item> FromTyped(std::string_view utf8,
                                       std::optional<FileEncoding> only = std::nullopt);

  bool HeldBy(FileEncoding encoding) const { return bytes_[Index(encoding)].has_value(); }
  // The bytes as typed, blanks included: adding writes them unchanged. Only
  // for an encoding that holds the name.
  const std::string& typed(FileEncoding encoding = FileEncoding::Gbk) const {
    return *bytes_[Index(encoding)];
  }
  // Trimmed: what an entry's words are compared with.
  std::string_view name(FileEncoding encoding = FileEncoding::Gbk) const;
  bool IsAscii() const;

 private:
  Item() = default;
  static std::size_t Index(FileEncoding encoding) { return encoding == FileEncoding::Utf8; }
  std::optional<std::string> bytes_[2];  // GBK, UTF-8
};

// A monster of the list, with the spellings its drop file may have in the
// folder (the name as typed, then in the files' code page), tried in order.
struct MonsterName {
  std::string shown;  // for summaries
  std::vector<std::string> spellings;
};

}  // namespace droprate::droptable
