#include "commands/payload.h"

#include <charconv>

namespace host {

namespace {

constexpr std::string_view Pattern_Prefix = "pattern:";
constexpr std::string_view Hex_Digits = "0123456789abcdefABCDEF";

std::optional<Bytes> parse_text(std::string_view operand, std::string& error) {
  if (operand.size() < 2 || operand.back() != '"') {
    error = "text data must end with a quote";
    return std::nullopt;
  }
  return Bytes(operand.begin() + 1, operand.end() - 1);
}

std::optional<Bytes> parse_pattern(std::string_view count_text,
                                   std::string& error) {
  std::size_t count = 0;
  const auto [end, failure] = std::from_chars(
      count_text.data(), count_text.data() + count_text.size(), count);
  if (failure != std::errc() || end != count_text.data() + count_text.size() ||
      count > Max_Pattern) {
    error = "pattern needs a byte count from 0 to " +
            std::to_string(Max_Pattern);
    return std::nullopt;
  }
  return pattern_bytes(count);
}

}  // namespace

Bytes pattern_bytes(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<unsigned char>(i & 0xFF);
  return bytes;
}

std::optional<Bytes> parse_payload(std::string_view operand,
                                   std::string& error) {
  if (operand.empty()) {
    error = "data missing (use - for none)";
    return std::nullopt;
  }
  if (operand == "-") return Bytes{};
  if (operand.front() == '"') return parse_text(operand, error);
  if (operand.substr(0, Pattern_Prefix.size()) == Pattern_Prefix)
    return parse_pattern(operand.substr(Pattern_Prefix.size()), error);
  std::optional<Bytes> bytes = parse_hex(operand);
  if (bytes) return bytes;
  if (operand.find_first_not_of(Hex_Digits) != std::string_view::npos)
    error = std::string(operand) + " is not hex digits; text goes in double quotes: \"" +
            std::string(operand) + "\"";
  else
    error = "an odd number of hex digits; a byte takes two";
  return std::nullopt;
}

}  // namespace host
