// The check's greetings as they go on the wire, in the data of corvid's
// datagrams, between checks on several machines: "corvid-check KIND TOKEN
// NUMBER", where TOKEN tells one run of the check from any other and NUMBER
// counts that run's greetings of the kind; a reply adds the node that the
// greeting came from, as the replier saw it, and the replier's own token.
// A hello goes by corvid's broadcast, as a game's would; an adapter hello
// out of each adapter that can broadcast, past corvid, to find machines that
// corvid's broadcasts do not reach. Each is answered by its reply, directly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/hex.h"

namespace host {

enum class Greeting_Kind { Hello, Reply, Adapter_Hello, Adapter_Reply };

struct Greeting {
  Greeting_Kind kind = Greeting_Kind::Hello;
  std::string token;  // of the run that sent the hello or adapter hello
  std::size_t number = 0;
  std::string seen_node;  // a reply's: the hello's source node, hex
  std::string sender;     // the token of the run that sent this greeting
};

bool is_reply(Greeting_Kind kind);
// A hello or adapter hello of a run, its number-th of the kind.
Greeting greeting_of(Greeting_Kind kind, const std::string& token, std::size_t number);
// The reply to a hello or adapter hello, which came from seen_node, by the
// run token.
Greeting reply_to(const Greeting& greeting, const std::string& seen_node,
                  const std::string& token);

std::string greeting_text(const Greeting& greeting);
// The longest a check writes, with room to spare: longer data is none.
constexpr std::size_t Longest_Greeting = 128;

// None for data that is no check's greeting, or one malformed: a field of
// another alphabet or length, a word too many or too few. A check that
// predates the sender's token sends replies without it.
std::optional<Greeting> parse_greeting(const Bytes& data);
// Data that starts as a check's greeting does, whether it parses or not.
bool looks_like_greeting(const Bytes& data);

}  // namespace host
