// Code-page conversion through iconv.
#include <iconv.h>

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

}  // namespace

std::optional<std::string> EncodeText(std::string_view utf8, std::string_view encoding) {
  Converter& converter = ConverterFor(encoding, "UTF-8");
  std::string encoded;
  encoded.reserve(utf8.size());
  if (!converter.Convert(utf8, encoded, [](std::string&) { return false; })) return std::nullopt;
  return encoded;
}

std::string DecodeText(std::string_view bytes, std::string_view encoding) {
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
