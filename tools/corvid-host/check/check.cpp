#include "check/check.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/state.h"
#include "common/packet.h"
#include "common/polling.h"
#include "check/fix.h"
#include "common/runtime.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Check_Socket = 0x4000;
// Hellos repeat, so that a machine that starts its check a little later
// still gets one to answer.
constexpr std::chrono::milliseconds Hello_Interval{500};
const std::string Program = "corvid-check";
const unsigned char Self_Node[Node_Size] = CORVID_SELF_NODE;

// A hello goes by corvid's broadcast, as a game's would; a call out of each
// adapter that can broadcast, past corvid, to find machines that corvid's
// broadcasts do not reach. Each is answered by its reply.
const std::string Hello = "hello", Reply = "reply";
const std::string Call = "adapter-hello", Call_Reply = "adapter-reply";


struct Conversation {
  const Exports& exports;
  std::ostream& progress;
  std::string token;  // tells this run's hellos from any other's
  Clock::time_point started;
  std::vector<Clock::time_point> hellos_sent;
  std::vector<std::string> calls_sent;  // the adapter each left by
  Check_State state;
};

long long ms_since(Clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then)
      .count();
}

// UTC, so that reports from players in several time zones compare.
std::string made_now() {
  const std::time_t now = std::time(nullptr);
  char date[32] = "";
  if (const std::tm* utc = std::gmtime(&now))
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", utc);
  return std::string("corvid ") + CORVID_VERSION + ", " + date;
}

std::string random_token() {
  std::random_device device;
  return std::to_string(device());
}

std::string greeting(const std::string& kind, const std::string& token, std::size_t number) {
  return Program + " " + kind + " " + token + " " + std::to_string(number);
}

void send_hello(Conversation& c) {
  const std::string text = greeting(Hello, c.token, c.hellos_sent.size());
  c.hellos_sent.push_back(Clock::now());
  c.exports.broadcast_packet(text.data(), static_cast<int>(text.size()));
  for (const Interface& i : c.state.interfaces) {
    if (!has_broadcast_address(i)) continue;
    const std::string call = greeting(Call, c.token, c.calls_sent.size());
    c.calls_sent.push_back(i.name);
    broadcast_out_of(i, call);
  }
}

// A greeting: its kind word, the token of the run that sent the hello or
// call, its number, and for a reply the node that it came from and the
// token of the run that replies.
struct Message {
  std::string kind, token, seen_node, sender;
  std::size_t number = 0;
};

bool is_reply(const std::string& kind) { return kind == Reply || kind == Call_Reply; }

bool parse(const Bytes& data, Message& m) {
  std::istringstream words(std::string(data.begin(), data.end()));
  std::string program;
  words >> program >> m.kind >> m.token >> m.number;
  if (!words || program != Program) return false;
  if (!is_reply(m.kind)) {
    m.sender = m.token;
    return m.kind == Hello || m.kind == Call;
  }
  // A check that predates the sender's token sends none.
  words >> m.seen_node >> m.sender;
  return !m.seen_node.empty();
}

void answer(Conversation& c, const Message& hello, const unsigned char* source) {
  const std::string text =
      greeting(hello.kind == Hello ? Reply : Call_Reply, hello.token, hello.number) + " " +
      to_hex(source, Node_Size) + " " + c.token;
  c.exports.send_packet(0, text.data(), static_cast<int>(text.size()), 0, source);
}

void announce(Conversation& c, std::uint32_t address) {
  const std::size_t heard = c.state.peers.size();
  c.progress << "corvid-host: heard " << dotted(address) << ", " << heard
             << (heard == 1 ? " machine" : " machines") << " so far" << std::endl;
}

std::uint32_t address_of(const unsigned char* node) {
  std::uint32_t address;
  std::memcpy(&address, node, sizeof address);
  return address;
}

// The adapter whose subnet holds address: the one a datagram from it came by.
std::string adapter_for(const Check_State& state, std::uint32_t address) {
  for (const Interface& i : state.interfaces)
    if (has_broadcast_address(i) && (i.address & i.netmask) == (address & i.netmask))
      return i.name;
  return "";
}

// What one peer's hello or reply tells; the peer is new to the check
// when it has no record yet.
void hear_peer(Conversation& c, const Message& m, bool ours, long long round_trip,
               const unsigned char* source) {
  const std::uint32_t address = address_of(source);
  const bool known = c.state.peers.count(address) != 0;
  Peer_Record& peer = c.state.peers[address];
  peer.node = to_hex(source, Node_Size);
  if (!m.sender.empty()) peer.machine = m.sender;
  if (m.kind == Hello) {
    peer.heard_by_broadcast = true;
    answer(c, m, source);
  } else if (ours) {
    peer.heard_directly = true;
    peer.sees_us_as = m.seen_node;
    if (!peer.round_trip_ms || round_trip < *peer.round_trip_ms)
      peer.round_trip_ms = round_trip;
  }
  if (!known) announce(c, address);
  if (!peer.both_ways_at_ms && heard_both_ways(peer)) peer.both_ways_at_ms = ms_since(c.started);
}

// A call or its reply: only where the machine is, as a game would not send
// either.
void hear_contact(Conversation& c, const Message& m, bool ours, const unsigned char* source) {
  const std::uint32_t address = address_of(source);
  Contact& contact = c.state.contacts[address];
  if (!m.sender.empty()) contact.machine = m.sender;
  if (m.kind == Call) {
    if (contact.adapter.empty()) contact.adapter = adapter_for(c.state, address);
    answer(c, m, source);
  } else if (ours && !contact.answered) {
    contact.answered = true;
    contact.adapter = c.calls_sent[m.number];
  }
}

void handle(Conversation& c, const Buffer& buffer) {
  Message m;
  if (!parse(packet_data(buffer), m)) return;
  const unsigned char* source = buffer.data() + CORVID_SRC_NODE_AT;
  const std::size_t sent = m.kind == Hello || m.kind == Reply ? c.hellos_sent.size()
                                                              : c.calls_sent.size();
  const bool ours = m.token == c.token && m.number < sent;
  // The own calls come back from each adapter they left by; the hello is
  // the library's, and tells what it learnt.
  if (m.kind == Call && ours) return;
  if (m.kind == Hello && ours) {
    if (!c.state.own_echo_ms) c.state.own_echo_ms = ms_since(c.hellos_sent[m.number]);
    // Before the library learns its address, its echo shows that address;
    // after, any other source is a second copy of the hello.
    if (std::memcmp(source, Self_Node, Node_Size) == 0)
      c.state.echo_from_self = true;
    else if (c.state.echo_from_self)
      c.state.own_hello_from.insert(address_of(source));
    return;
  }
  // A reply to another run's greeting tells nothing about this one.
  if (is_reply(m.kind) && !ours) return;
  if (std::memcmp(source, Self_Node, Node_Size) == 0) return;
  if (m.kind == Hello || m.kind == Reply)
    hear_peer(c, m, ours, ours && m.kind == Reply ? ms_since(c.hellos_sent[m.number]) : 0,
              source);
  else
    hear_contact(c, m, ours, source);
}

// Every peer heard has answered both ways, as many as expected, the last of
// them long enough ago that a machine started just after it would have been
// heard too.
bool settled(const Conversation& c, Clock::time_point shortest_end) {
  const auto& peers = c.state.peers;
  if (peers.empty() || Clock::now() < shortest_end || fewer_than_expected(c.state))
    return false;
  long long last_ms = 0;
  for (const auto& [address, peer] : peers) {
    if (!peer.both_ways_at_ms) return false;
    last_ms = std::max(last_ms, *peer.both_ways_at_ms);
  }
  return ms_since(c.started) >= last_ms + std::chrono::milliseconds(Check_Settle).count();
}

// The hello when it is due, then what arrives until the next one or until.
void greet_and_hear(Conversation& c, Clock::time_point& next_hello, Clock::time_point until) {
  if (Clock::now() >= next_hello) {
    send_hello(c);
    next_hello += Hello_Interval;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::min(until, next_hello) - Clock::now());
  Buffer buffer{};
  if (poll_for(c.exports, buffer, std::max(wait, std::chrono::milliseconds{0})) == 1)
    handle(c, buffer);
}

void converse(Conversation& c, std::chrono::milliseconds limit) {
  const auto end = c.started + limit;
  const auto shortest_end = c.started + std::min<Clock::duration>(limit, Shortest_Check);
  c.progress << "corvid-host: checking for up to "
             << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
             << " s";
  if (c.state.expected)
    c.progress << " for " << c.state.expected
               << (c.state.expected == 1 ? " other machine" : " other machines");
  c.progress << "; start the check on the other machines now" << std::endl;
  auto next_hello = Clock::now();
  while (Clock::now() < end && !settled(c, shortest_end)) greet_and_hear(c, next_hello, end);
}

// After the report, until the time is up or a line comes: the others'
// reports are theirs to give, so what is heard now is only announced.
void answer_after_report(Conversation& c, std::chrono::seconds answer_for) {
  c.progress << "corvid-host: still answering the other machines' checks for up to "
             << answer_for.count() << " s, so that a friend who starts late hears this "
                "one; press Enter before you start the game, to free port 8054 for it"
             << std::endl;
  watch_for_a_line();
  const auto end = Clock::now() + answer_for;
  // Short polls, so that Enter is taken at once.
  constexpr std::chrono::milliseconds Slice{100};
  auto next_hello = Clock::now();
  while (Clock::now() < end && !line_arrived())
    greet_and_hear(c, next_hello, std::min(end, Clock::now() + Slice));
  c.exports.close_socket(Check_Socket);
  c.progress << "corvid-host: port 8054 is free: start the game now" << std::endl;
}

// Datagrams that arrive meanwhile wait in the socket.
void wait_for_cue(std::istream& cue, std::ostream& progress) {
  progress << "corvid-host: ready; the check starts at the next line on standard input"
           << std::endl;
  std::string line;
  std::getline(cue, line);
}

}  // namespace

Check_Outcome run_check(const Exports& exports, std::chrono::milliseconds limit,
                        std::ostream& out, std::ostream& progress, std::istream* cue,
                        int expected, std::chrono::seconds answer_for) {
  Conversation c{exports, progress, random_token(), Clock::now(), {}, {}, {}};
  c.state.made = made_now();
  c.state.limit = limit;
  c.state.expected = expected;
  c.state.system = describe_host_system();
  c.state.interfaces = ipv4_interfaces();
  c.state.broadcast_source = broadcast_source();
  exports.open_socket(Check_Socket);
  c.state.bound = exports.start_listening() == 1;
  // At once, before whatever held the port can let it go.
  if (!c.state.bound) c.state.port = probe_port_bind();
  if (cue) {
    wait_for_cue(*cue, progress);
    c.started = Clock::now();
  }
  if (c.state.bound) converse(c, limit);
  const bool answering = c.state.bound && answer_for.count() > 0;
  if (!answering) exports.close_socket(Check_Socket);
  if (!c.state.own_hello_from.empty()) c.state.interfaces_at_end = ipv4_interfaces();
  // To tell which way datagrams are lost, and for the firewall's remedy,
  // which names the chains.
  if (c.state.bound && !c.state.echo_from_self) c.state.send_refused = refused_send();
  if (c.state.bound && (!c.state.echo_from_self || inbound_directed_dropped(c.state))) {
    c.state.system.input_chains = nftables_chains("input");
    c.state.system.output_chains = nftables_chains("output");
  }
  write_report(c.state, ms_since(c.started), out);
  out.flush();
  const Check_Outcome outcome = outcome_of(c.state);
  if (answering) answer_after_report(c, answer_for);
  return outcome;
}

}  // namespace host
