// Code-page conversion through iconv.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "droptable/codepage.h"

namespace droprate::droptable {

namespace {

class Converter {
 public:
  Converter(std::string_view to, std::string_view from)
      : handle_(::iconv_open(std::string(to).c_str(), std::string(from).c_str())) {
    if (handle_ == reinterpret_cast<iconv_t>(-1))
      throw std::invalid_argument("unknown encoding: " + std::string(from) + " or " +
                                  std::string(to));
  }
  ~Converter() { ::iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of input; onInvalid decides what an unconvertible byte
  // becomes (returns false to give up).
  template <class OnInvalid>
  bool Convert(std::string_view input, std::string& output, OnInvalid&& onInvalid) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // from the initial state
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
      output.append(buffer, static_cast<std::size_t>(out - buffer));
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // An invalid or incomplete sequence: the first byte is the culprit.
      if (!onInvalid(output)) return false;
      ++in;
      --inLeft;
      ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(handle_, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

// Opening a conversion costs more than converting a line: each thread keeps
// the ones it opened. A conversion ends in its initial state, so the next
// one starts afresh.
Converter& ConverterFor(std::string_view to, std::string_view from) {
  struct Opened {
    std::string to, from;
    std::unique_ptr<Converter> converter;
  };
  thread_local std::vector<Opened> opened;
  for (Opened& each : opened)
    if (each.to == to && each.from == from) return *each.converter;
  auto converter = std::make_unique<Converter>(to, from);
  opened.push_back({std::string(to), std::string(from), std::move(converter)});
  return *opened.back().converter;
}

// GBK decoded from tables iconv fills, a lead byte's row when it is first
// met: a diff's line costs a few lookups, not a conversion of its own, and
// each character comes out as iconv makes it. GBK keeps no state between
// characters, and a byte beyond ASCII is a character of its own (0x80, the
// euro sign) or the lead of two, so that is exact.
class GbkTable {
 public:
  // What DecodeText gives: U+FFFD for each byte that begins no character.
  void Decode(std::string_view bytes, std::string& out) {
    for (std::size_t i = 0; i < bytes.size();) {
      // A run of ASCII at once.
      std::size_t ascii = i;
      while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
      out.append(bytes.data() + i, ascii - i);
      i = ascii;
      if (i == bytes.size()) break;
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const Pair& single = Single(lead);
      if (single.valid) {
        out.append(single.utf8);
        ++i;
        continue;
      }
      if (i + 1 < bytes.size()) {
        const Pair& pair = RowOf(lead)[static_cast<unsigned char>(bytes[i + 1])];
        if (pair.valid) {
          out.append(pair.utf8);
          i += 2;
          continue;
        }
      }
      out.append(kReplacement);
      ++i;
    }
  }

 private:
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  struct Pair {
    bool valid = false;
    std::string utf8;
  };
  using Row = std::array<Pair, 256>;

  static bool Decoded(std::string_view bytes, std::string& utf8) {
    Converter& converter = ConverterFor("UTF-8", kDropFileEncoding);
    const bool valid = converter.Convert(bytes, utf8, [](std::string&) { return false; });
    if (!valid) utf8.clear();
    return valid;
  }

  const Pair& Single(unsigned char byte) {
    if (!singles_) {
      singles_ = std::make_unique<std::array<Pair, 128>>();
      for (int b = 0x80; b < 0x100; ++b) {
        Pair& single = (*singles_)[static_cast<std::size_t>(b - 0x80)];
        const char one = static_cast<char>(b);
        single.valid = Decoded(std::string_view(&one, 1), single.utf8);
      }
    }
    return (*singles_)[byte - 0x80];
  }

  const Row& RowOf(unsigned char lead) {
    std::unique_ptr<Row>& row = rows_[lead - 0x80];
    if (row) return *row;
    row = std::make_unique<Row>();
    for (int trail = 0; trail < 256; ++trail) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      Pair& pair = (*row)[static_cast<std::size_t>(trail)];
      pair.valid = Decoded(std::string_view(bytes, 2), pair.utf8);
    }
    return *row;
  }

  std::unique_ptr<std::array<Pair, 128>> singles_;
  std::array<std::unique_ptr<Row>, 128> rows_;
};

}  // namespace

std::optional<std::string> EncodeText(std::string_view utf8, std::string_view encoding) {
  Converter& converter = ConverterFor(encoding, "UTF-8");
  std::string encoded;
  encoded.reserve(utf8.size());
  if (!converter.Convert(utf8, encoded, [](std::string&) { return false; })) return std::nullopt;
  return encoded;
}

std::string DecodeText(std::string_view bytes, std::string_view encoding) {
  if (encoding == kDropFileEncoding) {
    thread_local GbkTable table;
    std::string decoded;
    decoded.reserve(bytes.size() * 3 / 2);
    table.Decode(bytes, decoded);
    return decoded;
  }
  Converter& converter = ConverterFor("UTF-8", encoding);
  std::string decoded;
  decoded.reserve(bytes.size() * 3 / 2);
  converter.Convert(bytes, decoded, [](std::string& output) {
    output.append("\xEF\xBF\xBD");
    return true;
  });
  return decoded;
}

}  // namespace droprate::droptable
