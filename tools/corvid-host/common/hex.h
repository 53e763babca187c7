// Bytes as upper-case hex digits without separators, both ways.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using Bytes = std::vector<unsigned char>;

std::string to_hex(const unsigned char* bytes, std::size_t length);
// Either case; none for an odd count or a non-hex character.
std::optional<Bytes> parse_hex(std::string_view digits);

}  // namespace host
