#include "check/greeting.h"

#include <sstream>

namespace host {

namespace {

const std::string Program = "corvid-check";

const char* word_of(Greeting_Kind kind) {
  switch (kind) {
    case Greeting_Kind::Hello: return "hello";
    case Greeting_Kind::Reply: return "reply";
    case Greeting_Kind::Call: return "adapter-hello";
    case Greeting_Kind::Call_Reply: return "adapter-reply";
  }
  return "";
}

std::optional<Greeting_Kind> kind_of(const std::string& word) {
  for (Greeting_Kind kind : {Greeting_Kind::Hello, Greeting_Kind::Reply, Greeting_Kind::Call,
                             Greeting_Kind::Call_Reply})
    if (word == word_of(kind)) return kind;
  return std::nullopt;
}

}  // namespace

bool is_reply(Greeting_Kind kind) {
  return kind == Greeting_Kind::Reply || kind == Greeting_Kind::Call_Reply;
}

Greeting greeting_of(Greeting_Kind kind, const std::string& token, std::size_t number) {
  return {kind, token, number, "", token};
}

Greeting reply_to(const Greeting& greeting, const std::string& seen_node,
                  const std::string& token) {
  const Greeting_Kind kind =
      greeting.kind == Greeting_Kind::Hello ? Greeting_Kind::Reply : Greeting_Kind::Call_Reply;
  return {kind, greeting.token, greeting.number, seen_node, token};
}

std::string greeting_text(const Greeting& greeting) {
  std::string text = Program + " " + word_of(greeting.kind) + " " + greeting.token + " " +
                     std::to_string(greeting.number);
  if (is_reply(greeting.kind)) text += " " + greeting.seen_node + " " + greeting.sender;
  return text;
}

std::optional<Greeting> parse_greeting(const Bytes& data) {
  std::istringstream words(std::string(data.begin(), data.end()));
  std::string program, kind;
  Greeting greeting;
  words >> program >> kind >> greeting.token >> greeting.number;
  const std::optional<Greeting_Kind> known = kind_of(kind);
  if (!words || program != Program || !known) return std::nullopt;
  greeting.kind = *known;
  if (!is_reply(greeting.kind)) {
    greeting.sender = greeting.token;
    return greeting;
  }
  words >> greeting.seen_node >> greeting.sender;
  if (greeting.seen_node.empty()) return std::nullopt;
  return greeting;
}

}  // namespace host
