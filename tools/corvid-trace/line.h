// A log line built in place on the caller's stack: nothing is allocated, and
// text beyond the capacity is dropped rather than written past the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

// Room for the longest call line, a delivered packet, and for a long path.
constexpr std::size_t Line_Capacity = 1024;
// Kept free at the end for the platform's line end.
constexpr std::size_t Line_End_Room = 2;

struct Line {
  char text[Line_Capacity];
  std::size_t size = 0;
};

void put_char(Line& line, char c);
void put_text(Line& line, const char* text);
void put_decimal(Line& line, long long value);
// value in decimal with leading zeros to at least digits digits.
void put_padded(Line& line, unsigned value, int digits);
// value in hex after 0x, with leading zeros to at least digits digits.
void put_hex_number(Line& line, std::uint32_t value, int digits);
// Upper-case hex without separators, two digits a byte, in their order.
void put_hex_bytes(Line& line, const unsigned char* bytes, std::size_t count);

}  // namespace trace
