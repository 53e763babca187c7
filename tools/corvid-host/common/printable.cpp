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

// The characters that draw nothing where they stand, or reorder the line:
// Unicode's format characters (general category Cf) and its default
// ignorable code points (variation selectors, Hangul fillers, the tag block,
// ...), as ICU 72 lists them for Unicode 15.0 (Python 3.11's unicodedata is
// at 14.0, without U+13439 to U+1343F), with the line and paragraph
// separators, U+2028 and U+2029, at which a terminal may break the line. An
// adapter named eth0 and U+200B reads as eth0, and U+202E reverses the rest
// of its line. The few format characters that do show, such as U+0600, cost
// a name nothing by being escaped too.
constexpr struct {
  char32_t first, last;
} Hidden[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

// The character that the well-formed UTF-8 of length bytes at text[at]
// encodes.
char32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  static const unsigned char lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(text[at]) & lead_bits[length];
  for (std::size_t i = 1; i < length; ++i)
    c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return c;
}

bool hidden(char32_t c) {
  for (const auto& range : Hidden)
    if (c >= range.first && c <= range.last) return true;
  return false;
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

// A console whose code page is UTF-8 (65001) hides the invisible characters
// as a UTF-8 terminal does, and the Windows build's adapter names are then
// UTF-8; in another page the same bytes spell unlikely letters (U+200B's
// read as a circumflex a, a euro sign and an angle quote in 1252), which an
// escape costs little.
std::string terminal_text(std::string_view text, bool utf8) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t length = b >= 0x80 ? utf8_length(text, at) : 0;
    if (length && hidden(code_point(text, at, length))) {
      for (const std::size_t end = at + length; at < end; ++at)
        escape(static_cast<unsigned char>(text[at]), shown);
    } else if (b == '\n' || (b >= 0x20 && b < 0x7f) || (b >= 0x80 && !utf8)) {
      shown += text[at++];
    } else if (length) {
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
