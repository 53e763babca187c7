#include "check/check.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check/findings/finding.h"
#include "check/greeting.h"
#include "check/hearing.h"
#include "check/report.h"
#include "check/state.h"
#include "common/packet.h"
#include "common/polling.h"
#include "common/runtime.h"

namespace host {

namespace {

constexpr int Check_Socket = 0x4000;
// Hellos repeat, so that a machine that starts its check a little later
// still gets one to answer.
constexpr std::chrono::milliseconds Hello_Interval{500};

struct Conversation {
  const Exports& exports;
  std::ostream& progress;
  Sent sent;
  Check_State state;
  // After the report, a hello goes only to a machine that greeted since
  // the last: a game running on another machine gets every hello as a
  // packet from this one.
  bool answering = false;
  bool greeted = false;  // another machine's hello came meanwhile
  std::size_t heard_later = 0;  // machines first heard both ways after the report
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

// A number that no machine can know but one the adapter hello reached, and
// no older check's count would take for one of its own.
std::size_t unpredictable_adapter_hello_number(const Sent& sent) {
  std::random_device device;
  for (;;) {
    const std::size_t number = device() & 0xFFFFFFFFu;
    if (!sent.adapter_hellos.count(number)) return number;
  }
}

void send_hello(Conversation& c) {
  const std::string text =
      greeting_text(greeting_of(Greeting_Kind::Hello, c.sent.token, c.sent.hellos.size()));
  c.sent.hellos.push_back(Clock::now());
  c.exports.broadcast_packet(text.data(), static_cast<int>(text.size()));
  for (const Interface& i : c.state.interfaces) {
    if (!has_broadcast_address(i)) continue;
    const std::size_t number = unpredictable_adapter_hello_number(c.sent);
    c.sent.adapter_hellos[number] = i.name;
    broadcast_out_of(
        i, greeting_text(greeting_of(Greeting_Kind::Adapter_Hello, c.sent.token, number)));
  }
}

void answer(Conversation& c, const Greeting& greeting, const unsigned char* source) {
  const std::string text =
      greeting_text(reply_to(greeting, to_hex(source, Node_Size), c.sent.token));
  c.exports.send_packet(0, text.data(), static_cast<int>(text.size()), 0, source);
}

void announce(Conversation& c, const unsigned char* source) {
  std::uint32_t address;
  std::memcpy(&address, source, sizeof address);
  announce_heard(address, c.state.peers.size(), c.progress);
}

// A machine heard both ways would have changed the report's verdict: the
// window that shows it says so beneath it.
void announce_later(Conversation& c, const unsigned char* source) {
  std::uint32_t address;
  std::memcpy(&address, source, sizeof address);
  announce_heard_later(address, c.state, c.heard_later, c.progress);
}

void handle(Conversation& c, const Buffer& buffer) {
  const unsigned char* source = buffer.data() + CORVID_SRC_NODE_AT;
  const Heard heard = take_datagram(c.state, c.sent, packet_data(buffer), source, Clock::now());
  if (heard.answer) answer(c, *heard.greeting, source);
  if (heard.answer && heard.greeting->kind == Greeting_Kind::Hello) c.greeted = true;
  if (heard.new_peer) announce(c, source);
  if (heard.new_both_ways && c.answering) announce_later(c, source);
}

// Every peer heard has answered both ways, as many as expected, the last of
// them long enough ago that a machine started just after it would have been
// heard too. Told how many to expect, a machine heard one way only besides
// them keeps nobody waiting: any machine can greet.
bool settled(const Conversation& c, Clock::time_point shortest_end) {
  const auto& peers = c.state.peers;
  if (peers.empty() || Clock::now() < shortest_end || fewer_than_expected(c.state))
    return false;
  long long last_ms = 0;
  for (const auto& [address, peer] : peers) {
    if (!peer.both_ways_at_ms && !c.state.expected) return false;
    if (peer.both_ways_at_ms) last_ms = std::max(last_ms, *peer.both_ways_at_ms);
  }
  return ms_since(c.sent.started) >= last_ms + std::chrono::milliseconds(Check_Settle).count();
}

// The hello when it is due, then what arrives until the next one or until.
void greet_and_hear(Conversation& c, Clock::time_point& next_hello, Clock::time_point until) {
  if (Clock::now() >= next_hello && (!c.answering || c.greeted)) {
    send_hello(c);
    c.greeted = false;
    next_hello = c.answering ? Clock::now() + Hello_Interval : next_hello + Hello_Interval;
  }
  // Answering, no hello is due until another machine greets.
  const auto wake = c.answering && !c.greeted ? until : std::min(until, next_hello);
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
  Buffer buffer{};
  if (poll_for(c.exports, buffer, std::max(wait, std::chrono::milliseconds{0})) == 1)
    handle(c, buffer);
}

void converse(Conversation& c, std::chrono::milliseconds limit) {
  const auto end = c.sent.started + limit;
  const auto shortest_end = c.sent.started + std::min<Clock::duration>(limit, Shortest_Check);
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
// reports are theirs to give, and this one's verdict and exit code stand, so
// what is heard now is only announced.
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
  c.answering = true;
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

Check_Outcome run_check(const Exports& exports, const Checked_Library& library,
                        std::chrono::milliseconds limit, std::ostream& out,
                        std::ostream& progress, std::istream* cue, int expected,
                        std::chrono::seconds answer_for) {
  Conversation c{exports, progress, {random_token(), Clock::now(), {}, {}}, {}};
  c.state.made = made_now();
  c.state.limit = limit;
  c.state.expected = expected;
  c.state.library = library.path;
  c.state.library_mark = library.mark;
  c.state.system = describe_host_system();
  c.state.interfaces = ipv4_interfaces();
  c.state.broadcast_source = broadcast_source();
  // Another driver's calls do what that driver does, which need not be
  // harmless here: none is made.
  if (not_corvids(c.state)) {
    const Check_Outcome outcome = write_report(c.state, ms_since(c.sent.started), out);
    out.flush();
    return outcome;
  }
  exports.open_socket(Check_Socket);
  c.state.bound = exports.start_listening() == 1;
  // At once, before whatever held the port can let it go.
  if (!c.state.bound) c.state.port = probe_port_bind();
  if (cue) {
    wait_for_cue(*cue, progress);
    c.sent.started = Clock::now();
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
  const Check_Outcome outcome = write_report(c.state, ms_since(c.sent.started), out);
  out.flush();
  if (answering) answer_after_report(c, answer_for);
  return outcome;
}

}  // namespace host
