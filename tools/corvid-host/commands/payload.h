// The data operand of send and broadcast:
//   -            no bytes
//   48656C6C6F   hex digits, two a byte
//   "Hello"      the text between the quotes, as it stands
//   pattern:N    N bytes counting 00 01 .. FF 00 ..
#pragma once

#include <string>
#include <string_view>

#include "common/hex.h"

namespace host {

// Room for lengths the library must refuse, and no more.
constexpr std::size_t Max_Pattern = 65535;

// The bytes, or none with the reason in error.
std::optional<Bytes> parse_payload(std::string_view operand,
                                   std::string& error);

Bytes pattern_bytes(std::size_t count);

}  // namespace host
