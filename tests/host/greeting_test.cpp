// The check's greetings as they cross between machines: what each kind is
// written as, and which data from another machine is taken for one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "check/greeting.h"

namespace {

using host::Greeting;
using host::Greeting_Kind;

// Gives the table below a way to write its input as plain text, while the parser takes raw bytes
// as they would arrive from another machine.
std::optional<Greeting> parsed(const std::string& text) {
  // The range runs to the string's own length, so control characters and bytes past ASCII reach
  // the parser unchanged, no terminating zero is added, and an empty string becomes empty data.
  return host::parse_greeting(host::Bytes(text.begin(), text.end()));
}

// Pins the exact text, since machines have to agree on it word for word: program, kind, token and
// number, and in a reply also the node and the replier's own token.
TEST(Greeting, IsWrittenAsEachKindAndItsReply) {
  const Greeting hello = host::greeting_of(Greeting_Kind::Hello, "4711", 3);
  const Greeting adapter_hello = host::greeting_of(Greeting_Kind::Adapter_Hello, "4711", 9);
  EXPECT_EQ(host::greeting_text(hello), "corvid-check hello 4711 3");
  EXPECT_EQ(host::greeting_text(adapter_hello), "corvid-check adapter-hello 4711 9");
  // A reply repeats the token and number of the greeting it answers, here 4711 and 3, so they come
  // from the first argument. The other two arguments are appended in order, node first and then
  // 815.
  EXPECT_EQ(host::greeting_text(host::reply_to(hello, "0A42000B761F", "815")),
            "corvid-check reply 4711 3 0A42000B761F 815");
  // The kind of reply follows from the kind answered: the same call on an adapter hello writes
  // adapter-reply instead of reply.
  EXPECT_EQ(host::greeting_text(host::reply_to(adapter_hello, "0A5A000B761F", "815")),
            "corvid-check adapter-reply 4711 9 0A5A000B761F 815");
}

// Runs one table through the parser. Rejected rows differ from a well-formed greeting mostly in
// one detail, so a failure points at the rule concerned.
TEST(Greeting, TakesAGreetingOfEachKindAndNothingElse) {
  const struct {
    const char* what;
    // A std::string rather than a literal pointer, because the last row builds its text by
    // appending 120 spaces.
    std::string text;
    std::optional<Greeting_Kind> kind;  // none: not a greeting
    // For a hello this is its own token, 4711; for a reply it is the last word, 815, or empty
    // where the reply carries none.
    const char* sender;
    // Set by replies alone, as twelve hex digits; a hello leaves it empty.
    const char* seen_node;
  } cases[] = {
      {"hello", "corvid-check hello 4711 3", Greeting_Kind::Hello, "4711", ""},
      {"adapter hello", "corvid-check adapter-hello 4711 9", Greeting_Kind::Adapter_Hello,
       "4711", ""},
      {"reply", "corvid-check reply 4711 3 0A42000B761F 815", Greeting_Kind::Reply, "815",
       "0A42000B761F"},
      {"reply of a check without a token", "corvid-check reply 4711 3 0A42000B761F",
       Greeting_Kind::Reply, "", "0A42000B761F"},
      {"adapter hello's reply", "corvid-check adapter-reply 4711 9 0A5A000B761F 815",
       Greeting_Kind::Adapter_Reply, "815", "0A5A000B761F"},
      {"a game's data", "hello", std::nullopt, "", ""},
      {"another program", "other-check hello 4711 3", std::nullopt, "", ""},
      {"unknown kind", "corvid-check goodbye 4711 3", std::nullopt, "", ""},
      {"a number that is none", "corvid-check hello 4711 three", std::nullopt, "", ""},
      // Each kind a word short, whose missing word must not be read: another
      // machine chooses how many words it sends.
      {"program alone", "corvid-check", std::nullopt, "", ""},
      {"no token", "corvid-check hello", std::nullopt, "", ""},
      {"no number", "corvid-check hello 4711", std::nullopt, "", ""},
      {"adapter hello without its number", "corvid-check adapter-hello 4711", std::nullopt, "",
       ""},
      {"reply without its number", "corvid-check reply 4711", std::nullopt, "", ""},
      {"reply without its node", "corvid-check reply 4711 3", std::nullopt, "", ""},
      {"adapter hello's reply without its number", "corvid-check adapter-reply 4711",
       std::nullopt, "", ""},
      {"adapter hello's reply without its node", "corvid-check adapter-reply 4711 9",
       std::nullopt, "", ""},
      {"reply whose node is empty", "corvid-check reply 4711 3 ", std::nullopt, "", ""},
      {"empty", "", std::nullopt, "", ""},
      // What a hostile machine may send, each of which a check once took.
      {"node of no hex digits", "corvid-check reply 4711 3 ZZZZZZZZZZZZ 815", std::nullopt, "",
       ""},
      {"node with escapes", "corvid-check reply 4711 3 \x1b[2J\x1b[H\x1b[1m 815", std::nullopt,
       "", ""},
      {"node too short", "corvid-check reply 4711 3 0A42000B 815", std::nullopt, "", ""},
      {"token of letters", "corvid-check hello abc 3", std::nullopt, "", ""},
      {"token too long", "corvid-check hello 123456789012345678901 3", std::nullopt, "", ""},
      {"number past 32 bits", "corvid-check hello 4711 4294967296", std::nullopt, "", ""},
      {"number of 32 bits", "corvid-check adapter-hello 4711 4294967295",
       Greeting_Kind::Adapter_Hello, "4711", ""},
      {"negative number", "corvid-check hello 4711 -1", std::nullopt, "", ""},
      {"a tab for a space", "corvid-check\thello 4711 3", std::nullopt, "", ""},
      {"two spaces", "corvid-check hello  4711 3", std::nullopt, "", ""},
      {"a word too many", "corvid-check hello 4711 3 more", std::nullopt, "", ""},
      {"a reply's word too many", "corvid-check reply 4711 3 0A42000B761F 815 more",
       std::nullopt, "", ""},
      {"sender of letters",
       "corvid-check reply 4711 3 0A42000B761F \x07"
       "bell",
       std::nullopt, "", ""},
      {"a byte past ASCII", "corvid-check hello 4711 3\xc2\x9b", std::nullopt, "", ""},
      {"too long", "corvid-check hello 4711 3" + std::string(120, ' '), std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // Every row fails at the same source lines, so the row's name is added to the failure message.
    SCOPED_TRACE(c.what);
    const std::optional<Greeting> greeting = parsed(c.text);
    // Must be an ASSERT: the kind is dereferenced below, which is only valid once both sides are
    // known to agree. A mismatch ends the test, leaving later rows unchecked.
    ASSERT_EQ(greeting.has_value(), c.kind.has_value());
    if (!greeting) continue;
    EXPECT_EQ(greeting->kind, *c.kind);
    // The token is fixed here instead of being a column, so a new row that is to be accepted must
    // use 4711.
    EXPECT_EQ(greeting->token, "4711");
    EXPECT_EQ(greeting->sender, c.sender);
    EXPECT_EQ(greeting->seen_node, c.seen_node);
  }
}

// Whether data that failed is counted as a malformed greeting.
TEST(Greeting, TellsMalformedGreetingsFromOtherData) {
  const auto looks = [](const std::string& text) {
    return host::looks_like_greeting(host::Bytes(text.begin(), text.end()));
  };
  // The table above has this same text refused by the parser for its node, yet it still counts as
  // a greeting by its opening word.
  EXPECT_TRUE(looks("corvid-check reply 4711 3 ZZZZZZZZZZZZ 815"));
  // Begins with the same twelve characters as the program's word, so comparing a bare prefix would
  // wrongly match; the whole word has to agree.
  EXPECT_FALSE(looks("corvid-checker hello"));
  EXPECT_FALSE(looks("a game's own data"));
}

}  // namespace
