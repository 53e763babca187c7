#include "common/printable.h"

namespace host {

namespace {

void escape(unsigned char byte, std::string& shown) {
  static const char digits[] = "0123456789ABCDEF";
  shown += "\\x";
  shown += digits[byte >> 4];
  shown += digits[byte & 15];
}

// The length of the well-formed UTF-8 character at text[at] that is no C1
// control, or 0.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                       : lead >= 0xE0                 ? 3
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                                                      : 0;
  if (lead >= 0xF5) length = 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates, past U+10FFFF, and C1 (U+0080 to U+009F).
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  if (lead == 0xC2 && byte(1) < 0xA0) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f)
      shown += c;
    else
      escape(b, shown);
  }
  return shown;
}

std::string terminal_text(std::string_view text, bool utf8) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b == '\n' || (b >= 0x20 && b < 0x7f) || (b >= 0x80 && !utf8)) {
      shown += text[at++];
    } else if (const std::size_t length = b >= 0x80 ? utf8_length(text, at) : 0) {
      shown.append(text, at, length);
      at += length;
    } else {
      escape(b, shown);
      ++at;
    }
  }
  return shown;
}

bool is_terminal_safe(std::string_view text, bool utf8) {
  return terminal_text(text, utf8) == text;
}

}  // namespace host
