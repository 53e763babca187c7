#include "check/greeting.h"

#include <algorithm>
#include <vector>

#include "common/packet.h"

namespace host {

namespace {

const std::string Program = "corvid-check";

const char* word_of(Greeting_Kind kind) {
  switch (kind) {
    case Greeting_Kind::Hello: return "hello";
    case Greeting_Kind::Reply: return "reply";
    case Greeting_Kind::Adapter_Hello: return "adapter-hello";
    case Greeting_Kind::Adapter_Reply: return "adapter-reply";
  }
  return "";
}

std::optional<Greeting_Kind> kind_of(const std::string& word) {
  for (Greeting_Kind kind : {Greeting_Kind::Hello, Greeting_Kind::Reply,
                             Greeting_Kind::Adapter_Hello, Greeting_Kind::Adapter_Reply})
    if (word == word_of(kind)) return kind;
  return std::nullopt;
}

// A run's token is the decimal of a random number; a greeting's number
// fits the 32 bits of an older check's count on Windows.
constexpr std::size_t Longest_Token = 20;
constexpr std::size_t Longest_Number = 10;
constexpr unsigned long long Largest_Number = 0xFFFFFFFFull;

bool all_digits(const std::string& word, std::size_t longest) {
  return !word.empty() && word.size() <= longest &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_token(const std::string& word) { return all_digits(word, Longest_Token); }

std::optional<std::size_t> number_of(const std::string& word) {
  if (!all_digits(word, Longest_Number)) return std::nullopt;
  unsigned long long value = 0;
  for (const char c : word) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > Largest_Number) return std::nullopt;
  return static_cast<std::size_t>(value);
}

bool is_node(const std::string& word) {
  const std::optional<Bytes> bytes = parse_hex(word);
  return bytes && bytes->size() == Node_Size;
}

}  // namespace

bool is_reply(Greeting_Kind kind) {
  return kind == Greeting_Kind::Reply || kind == Greeting_Kind::Adapter_Reply;
}

Greeting greeting_of(Greeting_Kind kind, const std::string& token, std::size_t number) {
  return {kind, token, number, "", token};
}

Greeting reply_to(const Greeting& greeting, const std::string& seen_node,
                  const std::string& token) {
  const Greeting_Kind kind = greeting.kind == Greeting_Kind::Hello
                                 ? Greeting_Kind::Reply
                                 : Greeting_Kind::Adapter_Reply;
  return {kind, greeting.token, greeting.number, seen_node, token};
}

std::string greeting_text(const Greeting& greeting) {
  std::string text = Program + " " + word_of(greeting.kind) + " " + greeting.token + " " +
                     std::to_string(greeting.number);
  if (!is_reply(greeting.kind)) return text;
  text += " " + greeting.seen_node;
  if (!greeting.sender.empty()) text += " " + greeting.sender;
  return text;
}

bool looks_like_greeting(const Bytes& data) {
  const std::string start = Program + " ";
  return data.size() >= start.size() && std::equal(start.begin(), start.end(), data.begin());
}

// Every field is checked for its alphabet and length before it is taken, so
// that nothing another machine sends reaches the report but what a check
// writes: ASCII words split by one space, a token and a number of digits,
// a node of hex digits.
std::optional<Greeting> parse_greeting(const Bytes& data) {
  if (data.size() > Longest_Greeting) return std::nullopt;
  std::vector<std::string> words(1);
  for (const unsigned char c : data) {
    if (c == ' ')
      words.emplace_back();
    else if (c > ' ' && c < 0x7f)
      words.back() += static_cast<char>(c);
    else
      return std::nullopt;
  }
  if (words.size() < 4 || words[0] != Program) return std::nullopt;
  const std::optional<Greeting_Kind> kind = kind_of(words[1]);
  const std::optional<std::size_t> number = number_of(words[3]);
  if (!kind || !is_token(words[2]) || !number) return std::nullopt;
  Greeting greeting{*kind, words[2], *number, "", words[2]};
  if (!is_reply(greeting.kind)) {
    if (words.size() != 4) return std::nullopt;
    return greeting;
  }
  // A check that predates the sender's token sends none.
  if (words.size() > 6 || words.size() < 5 || !is_node(words[4])) return std::nullopt;
  greeting.seen_node = words[4];
  greeting.sender = words.size() == 6 ? words[5] : "";
  if (words.size() == 6 && !is_token(greeting.sender)) return std::nullopt;
  return greeting;
}

}  // namespace host
