#include "droptable/encoding.h"

#include <algorithm>
#include <cstdint>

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

// GBK text in which some byte does not decode: each character on its own.
void AppendGbkByCharacter(std::string& out, std::string_view bytes, std::string_view encoding) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    if (lead >= 0x81 && lead <= 0xFE && i + 1 < bytes.size()) {
      const std::string one = DecodeText(bytes.substr(i, 2), encoding);
      if (one.find(kReplacement) == std::string::npos) {
        out.append(one);
        i += 2;
        continue;
      }
    }
    AppendEscaped(out, bytes[i++]);
  }
}

}  // namespace

namespace {

bool IsShownEscaped(char byte, bool keepLineBreaks) {
  const auto value = static_cast<unsigned char>(byte);
  return (value < 0x20 && byte != '\t' && !(keepLineBreaks && byte == '\n')) || value == 0x7F;
}

std::string DecodeWithControls(std::string_view bytes, FileEncoding encoding);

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

std::string DecodeForDisplay(std::string_view bytes, FileEncoding encoding) {
  return EscapeControls(DecodeWithControls(bytes, encoding), true);
}

namespace {

std::string DecodeWithControls(std::string_view bytes, FileEncoding encoding) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  if (encoding == FileEncoding::Utf8) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        out.push_back(bytes[i++]);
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
  // GBK: all at once when it decodes cleanly (GBK has no U+FFFD of its own,
  // so one in the result marks a byte that did not decode); else each line
  // that does, and character by character the lines that do not. A line
  // break never ends inside a character, so the result is the same.
  if (IsAscii(bytes)) return std::string(bytes);
  const std::string_view name = EncodingName(encoding);
  std::string whole = DecodeText(bytes, name);
  if (whole.find(kReplacement) == std::string::npos) return whole;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size() - 1) + 1;
    const std::string_view line = bytes.substr(start, end - start);
    start = end;
    if (IsAscii(line)) {
      out.append(line);
      continue;
    }
    const std::string decoded = DecodeText(line, name);
    if (decoded.find(kReplacement) == std::string::npos)
      out.append(decoded);
    else
      AppendGbkByCharacter(out, line, name);
  }
  return out;
}

}  // namespace

}  // namespace droprate::droptable
