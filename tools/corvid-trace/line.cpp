#include "line.h"

namespace trace {

namespace {

constexpr char Hex_Digits[] = "0123456789ABCDEF";

// Digits of value in base, least significant first; returns how many.
int digits_of(unsigned long long value, unsigned base, char* out) {
  int count = 0;
  do {
    out[count++] = Hex_Digits[value % base];
    value /= base;
  } while (value != 0);
  return count;
}

void put_number(Line& line, unsigned long long value, unsigned base,
                int at_least) {
  char digits[24];
  const int count = digits_of(value, base, digits);
  for (int i = count; i < at_least; ++i) put_char(line, '0');
  for (int i = count - 1; i >= 0; --i) put_char(line, digits[i]);
}

}  // namespace

void put_char(Line& line, char c) {
  if (line.size < Line_Capacity - Line_End_Room) line.text[line.size++] = c;
}

void put_text(Line& line, const char* text) {
  while (*text != '\0') put_char(line, *text++);
}

void put_decimal(Line& line, long long value) {
  if (value < 0) put_char(line, '-');
  // Negated as unsigned, so that the most negative value survives.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  put_number(line, magnitude, 10, 1);
}

void put_padded(Line& line, unsigned value, int digits) {
  put_number(line, value, 10, digits);
}

void put_hex_number(Line& line, std::uint32_t value, int digits) {
  put_text(line, "0x");
  put_number(line, value, 16, digits);
}

void put_hex_bytes(Line& line, const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    put_char(line, Hex_Digits[bytes[i] >> 4]);
    put_char(line, Hex_Digits[bytes[i] & 0x0F]);
  }
}

}  // namespace trace
