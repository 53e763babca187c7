#include "check/hearing.h"

#include <algorithm>
#include <cstring>

#include "check/findings/finding.h"
#include "check/wording.h"
#include "common/packet.h"

namespace host {

namespace {

const unsigned char Self_Node[Node_Size] = CORVID_SELF_NODE;

long long ms_between(Clock::time_point then, Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
}

std::uint32_t address_of(const unsigned char* node) {
  std::uint32_t address;
  std::memcpy(&address, node, sizeof address);
  return address;
}

bool is_self(const unsigned char* node) { return std::memcmp(node, Self_Node, Node_Size) == 0; }

// What one peer's hello or reply tells; the peer is new to the check
// when it has no record yet.
Heard hear_peer(Check_State& state, const Sent& sent, const Greeting& g, bool ours,
                const unsigned char* source, Clock::time_point now) {
  const std::uint32_t address = address_of(source);
  Heard heard{g, g.kind == Greeting_Kind::Hello, state.peers.count(address) == 0};
  Peer_Record& peer = state.peers[address];
  peer.node = to_hex(source, Node_Size);
  if (!g.sender.empty()) peer.machine = g.sender;
  if (g.kind == Greeting_Kind::Hello) {
    peer.heard_by_broadcast = true;
  } else if (ours) {
    const long long round_trip = ms_between(sent.hellos[g.number], now);
    peer.heard_directly = true;
    peer.sees_us_as = g.seen_node;
    if (!peer.round_trip_ms || round_trip < *peer.round_trip_ms)
      peer.round_trip_ms = round_trip;
  }
  if (!peer.both_ways_at_ms && heard_both_ways(peer)) {
    peer.both_ways_at_ms = ms_between(sent.started, now);
    heard.new_both_ways = true;
  }
  return heard;
}

// An adapter hello or its reply: only where the machine is, as a game would
// not send either. An adapter hello merely received tells no adapter,
// whatever its source says.
Heard hear_adapter_hello(Check_State& state, const Sent& sent, const Greeting& g, bool ours,
                         const unsigned char* source) {
  Adapter_Hello_Record& hello = state.adapter_hellos[address_of(source)];
  if (!g.sender.empty()) hello.machine = g.sender;
  if (g.kind == Greeting_Kind::Adapter_Hello) return {g, true, false};
  if (ours && !hello.answered) {
    hello.answered = true;
    hello.adapter = sent.adapter_hellos.at(g.number);
  }
  return {g, false, false};
}

}  // namespace

Heard take_datagram(Check_State& state, const Sent& sent, const Bytes& data,
                    const unsigned char* source, Clock::time_point now) {
  const std::optional<Greeting> parsed = parse_greeting(data);
  if (!parsed) {
    if (looks_like_greeting(data)) ++state.malformed_greetings;
    return {};
  }
  const Greeting& g = *parsed;
  const bool of_hellos = g.kind == Greeting_Kind::Hello || g.kind == Greeting_Kind::Reply;
  const bool ours =
      g.token == sent.token &&
      (of_hellos ? g.number < sent.hellos.size() : sent.adapter_hellos.count(g.number) > 0);
  // The own adapter hellos come back from each adapter they left by; the hello
  // is the library's, and tells what it learnt.
  if (g.kind == Greeting_Kind::Adapter_Hello && ours) return {g, false, false};
  if (g.kind == Greeting_Kind::Hello && ours) {
    if (!state.own_echo_ms) state.own_echo_ms = ms_between(sent.hellos[g.number], now);
    // Before the library learns its address, its echo shows that address;
    // after, any other source is a second copy of the hello.
    if (is_self(source))
      state.echo_from_self = true;
    else if (state.echo_from_self)
      state.own_hello_from.insert(address_of(source));
    return {g, false, false};
  }
  // A reply to another run's greeting tells nothing about this one.
  if ((is_reply(g.kind) && !ours) || is_self(source)) return {g, false, false};
  return of_hellos ? hear_peer(state, sent, g, ours, source, now)
                   : hear_adapter_hello(state, sent, g, ours, source);
}

void announce_heard(std::uint32_t address, std::size_t heard, std::ostream& progress) {
  if (heard > Most_Named + 1) return;
  progress << "corvid-host: heard " << dotted(address) << ", " << heard
           << (heard == 1 ? " machine" : " machines") << " so far"
           << (heard > Most_Named ? "; any more are named in the report alone" : "")
           << std::endl;
}

void announce_heard_later(std::uint32_t address, const Check_State& state,
                          std::size_t& heard_later, std::ostream& progress) {
  const std::size_t later = ++heard_later;
  const std::size_t expected = static_cast<std::size_t>(state.expected);
  // Past both no line follows, so forged machines are not counted again each.
  if (later > std::max(Most_Named, expected)) return;
  const std::size_t both_ways = peers_heard_both_ways(state);
  if (later > Most_Named && both_ways != expected) return;
  progress << "later: " << dotted(address) << " heard both ways";
  if (expected > both_ways)
    progress << "; " << expected - both_ways << " more expected";
  else if (expected)
    progress << "; every machine expected is heard";
  progress << std::endl;
}

}  // namespace host
