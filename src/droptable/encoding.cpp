#include "droptable/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "droptable/codepage.h"
#include "droptable/drop_files.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

struct Utf8Char {
  std::size_t length = 0;  // 0: not a valid sequence here
  char32_t code = 0;
  bool cut = false;  // a valid start that the bytes end inside
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The UTF-8 character at bytes[i], which is not ASCII. Overlong forms,
// surrogates and values above U+10FFFF are not valid.
Utf8Char Utf8At(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length;
  char32_t code;
  char32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return {0, 0, true};
    const auto byte = static_cast<unsigned char>(bytes[i + k]);
    if (!IsContinuation(byte)) return {};
    code = (code << 6) | (byte & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {length, code, false};
}

bool IsCjk(char32_t code) {
  return (code >= 0x2E80 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFF00 && code <= 0xFFEF);
}

}  // namespace

std::string_view EncodingName(FileEncoding encoding) {
  return encoding == FileEncoding::Utf8 ? "UTF-8" : "GBK";
}

std::size_t BomLength(std::string_view bytes) {
  return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::optional<FileEncoding> DetectEncoding(std::string_view bytes, bool complete) {
  if (BomLength(bytes) > 0) return FileEncoding::Utf8;
  bool nonAscii = false, cjk = false, invalid = false;
  ForEachLine(bytes, [&](std::string_view line) {
    // Comments do not decide: real UTF-8 files carry comments in other code pages.
    if (invalid || IsComment(line)) return;
    for (std::size_t i = 0; i < line.size();) {
      if (static_cast<unsigned char>(line[i]) < 0x80) {
        ++i;
        continue;
      }
      nonAscii = true;
      const Utf8Char c = Utf8At(line, i);
      if (c.length == 0) {
        // A character cut by the end of a head is not evidence either way.
        const bool cutAtEnd =
            c.cut && !complete && line.data() + line.size() == bytes.data() + bytes.size();
        if (!cutAtEnd) invalid = true;
        return;
      }
      cjk |= IsCjk(c.code);
      i += c.length;
    }
  });
  if (invalid) return FileEncoding::Gbk;
  if (cjk) return FileEncoding::Utf8;
  if (nonAscii && complete) return FileEncoding::Gbk;
  return std::nullopt;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void AppendEscaped(std::string& out, char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto value = static_cast<unsigned char>(byte);
  out.append("\\x").append(1, kHex[value >> 4]).append(1, kHex[value & 0xF]);
}

bool IsShownEscaped(char byte, bool keepLineBreaks) {
  const auto value = static_cast<unsigned char>(byte);
  return (value < 0x20 && byte != '\t' && !(keepLineBreaks && byte == '\n')) || value == 0x7F;
}

// An ASCII byte that shows as it is.
bool IsShownAsIs(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value >= 0x20 && value < 0x7F) || byte == '\t' || byte == '\n';
}

// An ASCII byte of a text being shown: a control other than a tab or a line
// break escaped.
void AppendShownAscii(std::string& out, char byte) {
  if (IsShownEscaped(byte, true))
    AppendEscaped(out, byte);
  else
    out.push_back(byte);
}

// What each GBK character shows as, found by decoding it alone the first
// time it is met: a lead byte's row at a time, so that showing a large file
// costs a lookup per character, not a conversion. GBK keeps no state between
// characters, so a character decodes alone as it does among others.
class GbkCharacters {
 public:
  struct Shown {
    std::uint8_t length = 0;  // 0: the bytes begin no character
    char utf8[4] = {};
    std::string_view view() const { return {utf8, length}; }
  };

  // A byte beyond ASCII that is a character by itself.
  const Shown& Single(unsigned char byte) {
    if (!singles_) {
      singles_ = std::make_unique<std::array<Shown, 128>>();
      for (int b = 0x80; b < 0x100; ++b) {
        const char one = static_cast<char>(b);
        (*singles_)[static_cast<std::size_t>(b - 0x80)] = Decoded(std::string_view(&one, 1));
      }
    }
    return (*singles_)[byte - 0x80];
  }
  const Shown& Pair(unsigned char lead, unsigned char trail) {
    std::unique_ptr<Row>& row = rows_[lead - 0x80];
    if (!row) {
      row = std::make_unique<Row>();
      for (int t = 0; t < 256; ++t) {
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(t)};
        (*row)[static_cast<std::size_t>(t)] = Decoded(std::string_view(bytes, 2));
      }
    }
    return (*row)[trail];
  }

 private:
  using Row = std::array<Shown, 256>;
  static Shown Decoded(std::string_view bytes) {
    const std::string utf8 = DecodeText(bytes, EncodingName(FileEncoding::Gbk));
    Shown shown;
    if (utf8.empty() || utf8.size() > sizeof shown.utf8 ||
        utf8.find(kReplacement) != std::string::npos)
      return shown;
    std::copy(utf8.begin(), utf8.end(), shown.utf8);
    shown.length = static_cast<std::uint8_t>(utf8.size());
    return shown;
  }
  std::unique_ptr<std::array<Shown, 128>> singles_;
  std::array<std::unique_ptr<Row>, 128> rows_;
};

GbkCharacters& GbkTable() {
  thread_local GbkCharacters table;
  return table;
}

// GBK text in which some byte does not decode: each character on its own,
// and each byte that begins none escaped.
void AppendGbkByCharacter(std::string& out, std::string_view bytes) {
  GbkCharacters& table = GbkTable();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      AppendShownAscii(out, bytes[i++]);
      continue;
    }
    if (lead >= 0x81 && lead <= 0xFE && i + 1 < bytes.size()) {
      const auto& shown = table.Pair(lead, static_cast<unsigned char>(bytes[i + 1]));
      if (shown.length > 0) {
        out.append(shown.view());
        i += 2;
        continue;
      }
    }
    AppendEscaped(out, bytes[i++]);
  }
}

// One line of GBK (with its LF, if any), as a whole text shows it: false,
// with nothing appended, where some byte of it does not decode.
bool AppendGbkLine(std::string& out, std::string_view line) {
  GbkCharacters& table = GbkTable();
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) {
      // A run of ASCII that shows as it is, at once.
      std::size_t end = i;
      while (end < line.size() && IsShownAsIs(line[end])) ++end;
      if (end == i)
        AppendShownAscii(out, line[end++]);
      else
        out.append(line.data() + i, end - i);
      i = end;
      continue;
    }
    const auto& single = table.Single(lead);
    if (single.length > 0) {
      out.append(single.view());
      ++i;
      continue;
    }
    if (i + 1 < line.size()) {
      const auto& pair = table.Pair(lead, static_cast<unsigned char>(line[i + 1]));
      if (pair.length > 0) {
        out.append(pair.view());
        i += 2;
        continue;
      }
    }
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace

std::string EscapeControls(std::string text, bool keepLineBreaks) {
  if (std::none_of(text.begin(), text.end(),
                   [&](char c) { return IsShownEscaped(c, keepLineBreaks); }))
    return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    if (IsShownEscaped(c, keepLineBreaks))
      AppendEscaped(out, c);
    else
      out.push_back(c);
  }
  return out;
}

namespace {

// The text as a person is shown it: decoded, controls but tabs and line
// breaks escaped, and each byte that begins no character.
std::string DecodeShown(std::string_view bytes, FileEncoding encoding) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  if (encoding == FileEncoding::Utf8) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        AppendShownAscii(out, bytes[i++]);
        continue;
      }
      const Utf8Char c = Utf8At(bytes, i);
      if (c.length == 0) {
        AppendEscaped(out, bytes[i++]);
      } else {
        out.append(bytes.substr(i, c.length));
        i += c.length;
      }
    }
    return out;
  }
  // GBK: each line as a whole text shows it; a line with a byte that
  // does not decode character by character. A line break never ends inside
  // a character, so the lines that decode show as the whole text would.
  if (IsAscii(bytes)) return EscapeControls(std::string(bytes), true);
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size() - 1) + 1;
    const std::string_view line = bytes.substr(start, end - start);
    start = end;
    if (!AppendGbkLine(out, line)) AppendGbkByCharacter(out, line);
  }
  return out;
}

}  // namespace

std::string DecodeForDisplay(std::string_view bytes, FileEncoding encoding) {
  return DecodeShown(bytes, encoding);
}

}  // namespace droprate::droptable
