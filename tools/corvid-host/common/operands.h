// Splitting a command line into its words and numbers.
#pragma once

#include <optional>
#include <string_view>

namespace host {

// The next word of rest, which loses it and the blanks before it.
std::string_view next_word(std::string_view& rest);
std::string_view trim(std::string_view text);
// Decimal, or hex after 0x; an optional minus sign in front.
std::optional<long long> parse_number(std::string_view word);

}  // namespace host
