#include "check/report.h"

#include <cstring>
#include <optional>
#include <set>
#include <sstream>

#include "check/findings/finding.h"
#include "check/wording.h"
#include "common/packet.h"
#include "common/printable.h"

namespace host {

namespace {

// A node's first four bytes are the address it stands for; a node that is
// no node's hex, as another machine may send, is shown as it came.
std::string address_in(const std::string& node) {
  const std::optional<Bytes> bytes = parse_hex(node);
  if (!bytes || bytes->size() != Node_Size) return node;
  std::uint32_t address;
  std::memcpy(&address, bytes->data(), sizeof address);
  return dotted(address);
}

std::string fitted(const std::vector<std::string>& candidates, const std::string& before,
                   const std::string& after) {
  for (const std::string& text : candidates)
    if (before.size() + text.size() + after.size() <= Longest_Line)
      return before + text + after;
  return before + candidates.back() + after;
}

void write_verdict(const Check_State& state, const std::vector<Found>& found,
                   std::ostream& out) {
  if (found.empty()) {
    const std::size_t others = peers_heard_both_ways(state);
    out << "OK: this machine and " << others << (others == 1 ? " other" : " others")
        << " hear each other both ways\n";
    return;
  }
  const std::size_t more = found.size() - 1;
  out << fitted(found[0].words.verdicts,
                "PROBLEM: ", more ? " (and " + std::to_string(more) + " more below)" : "")
      << "\n";
}

std::string this_machine(const Check_State& state) {
  if (const Interface* leaving = broadcast_interface(state))
    return dotted(leaving->address) + " (" + leaving->name + ")";
  std::vector<std::string> all;
  for (const Interface& i : state.interfaces)
    all.push_back(dotted(i.address) + " (" + i.name + ")");
  return all.empty() ? "no IPv4 address" : joined(all);
}

// Told to expect N and N heard both ways, those are what the verdict is
// about; a machine heard one way only besides them may still be a player
// whose firewall drops what is sent to it.
std::string one_way_line(const Check_State& state, const std::vector<std::string>& one) {
  if (!expected_heard(state)) return "heard one way only: " + joined_at_most(one);
  return "heard one way only, not counted: " + joined_at_most(one) +
         (one.size() == 1 ? "; if it is a player's machine, the check on it tells why"
                          : "; if one is a player's machine, the check on it tells why");
}

// Each finding's lines of one kind, in the findings' order.
void write_each(const std::vector<Found>& found, std::vector<std::string> Words::*lines,
                std::ostream& out) {
  for (const Found& f : found)
    for (const std::string& line : f.words.*lines) write_wrapped(line, out, "  ");
}

// The first screen names a few of each; the details name every one.
void write_machines(const Check_State& state, const std::vector<Found>& found,
                    std::ostream& out) {
  write_wrapped("this machine: " + this_machine(state), out, "  ");
  const std::string version = reported_version_note(state.system);
  if (!version.empty()) write_wrapped(version, out, "  ");
  if (!state.bound) return;
  const std::vector<std::string> both = peers_heard(state, true);
  const std::vector<std::string> one = peers_heard(state, false);
  if (!both.empty()) write_wrapped("heard both ways: " + joined_at_most(both), out, "  ");
  if (!one.empty()) write_wrapped(one_way_line(state, one), out, "  ");
  write_each(found, &Words::among_heard, out);
  write_each(found, &Words::elsewhere, out);
  if (state.peers.empty() && !misrouting(state)) out << "  no other machine heard\n";
}

void write_fixes(const std::vector<Found>& found, std::ostream& out) {
  bool commands = false;
  bool hiding = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Words& words = found[i].words;
    if (i > 0) out << fitted(words.verdicts, "also: ", "") << "\n";
    write_fix_steps(words.fixes, out);
    if (!words.unless.empty()) write_wrapped(words.unless, out);
    for (const Fix& fix : words.fixes)
      commands = commands || (!fix.details_only && !fix.commands.empty());
    hiding = hiding || words.hides_others;
  }
  if (commands)
    out << "Then run the check again, here and on another machine at the same time.\n";
  if (commands && hiding)
    out << "Another fix may appear then, which this one kept the check from seeing.\n";
}

void write_interfaces(const Check_State& state, std::ostream& out) {
  out << "interfaces:";
  if (state.interfaces.empty()) out << " none up";
  out << "\n";
  // A /31 or /32 has no broadcast address: its own would be listed.
  for (const Interface& i : state.interfaces)
    out << "  " << i.name << " " << dotted(i.address) << "/" << prefix_length(i.netmask)
        << (has_broadcast_address(i) ? " broadcast " + dotted(i.broadcast)
                                     : " point-to-point, no broadcast")
        << (i.metric ? " metric " + std::to_string(*i.metric) : "")
        << (i.tun_or_tap ? " tun/tap" : "") << "\n";
  if (state.broadcast_source)
    out << "broadcasts leave by: " << named(broadcast_interface(state)) << "\n";
  else if (!state.interfaces.empty())
    out << "broadcasts leave by: each interface above (no route for "
           "255.255.255.255, so corvid sends out of each)\n";
  else
    out << "broadcasts leave by: none (no interface is up)\n";
}

// Without a route for broadcasts the echo comes back from the interface it
// left by, which is certain only when there is one.
std::string learnt_address(const Check_State& state) {
  if (state.broadcast_source) return dotted(*state.broadcast_source);
  if (state.interfaces.size() == 1) return dotted(state.interfaces[0].address);
  return "the address of one of the interfaces";
}

// The library learns the sender address of its probe's echo, which is the
// source the system picks for broadcasts.
void write_own_address(const Check_State& state, const std::vector<Found>& found,
                       std::ostream& out) {
  if (state.echo_from_self)
    out << "own address learnt: " << learnt_address(state)
        << " (this machine's own test packet came back; its broadcasts return in "
        << *state.own_echo_ms << " ms)\n";
  else
    out << "own address not learnt: this machine's own test packet did not come back\n";
  for (const Found& f : found)
    if (!f.words.likely.empty()) out << "  likely: " << f.words.likely << "\n";
}

std::string how_heard(const Peer_Record& peer) {
  if (peer.heard_by_broadcast && peer.heard_directly) return "heard by broadcast and directly";
  if (peer.heard_by_broadcast)
    return "heard only by broadcast: its greetings arrive, but ours or its answers to "
           "them do not get through";
  return "heard only directly: it answers our greetings, but its own broadcasts do not "
         "reach this machine";
}

// The checks that answered an adapter hello out of one of this machine's
// adapters, by their tokens, and the addresses those answers came from.
struct Answering {
  std::set<std::string> machines;
  std::set<std::uint32_t> addresses;
};

Answering answering(const Check_State& state) {
  Answering found;
  for (const auto& [address, hello] : state.adapter_hellos) {
    if (!hello.answered) continue;
    found.addresses.insert(address);
    if (!hello.machine.empty()) found.machines.insert(hello.machine);
  }
  return found;
}

void write_peers(const Check_State& state, std::ostream& out) {
  out << "peers (other machines heard): " << state.peers.size() << "\n";
  const Answering answered = answering(state);
  for (const auto& [address, peer] : state.peers) {
    out << "  " << dotted(address) << " node " << peer.node << ", " << how_heard(peer);
    if (peer.both_ways_at_ms) out << " from " << *peer.both_ways_at_ms << " ms on";
    if (peer.round_trip_ms) out << "; answers in " << *peer.round_trip_ms << " ms";
    if (!peer.sees_us_as.empty())
      out << "; hears us as " << address_in(peer.sees_us_as) << " (node " << peer.sees_us_as
          << ")";
    // Nothing else it sent shows which adapter it is on.
    if (!answered.addresses.count(address) && !answered.machines.count(peer.machine))
      out << "; answers no adapter greeting (an older check?)";
    out << "\n";
  }
  if (state.malformed_greetings)
    out << "greetings from other machines ignored as malformed: " << state.malformed_greetings
        << "\n";
  if (state.adapter_hellos.empty()) return;
  out << "machines found by greetings sent out of each adapter, past corvid's route:\n";
  for (const auto& [address, hello] : state.adapter_hellos) {
    const std::string on = hello.adapter.empty() ? "an unknown adapter" : hello.adapter;
    out << "  " << dotted(address) << " on " << on
        << (hello.answered ? ", answers the greeting sent out of " + on
                           : ", its greeting sent out of its adapters arrives, but it "
                             "answered none of ours, which alone would show its adapter")
        << "\n";
  }
}

// From the machine's own set-up to the others'.
void write_warnings(const std::vector<Found>& found, std::ostream& out) {
  for (std::vector<std::string> Words::*lines : {&Words::own_warnings, &Words::warnings})
    for (const Found& f : found)
      for (const std::string& warning : f.words.*lines) out << "warning: " << warning << "\n";
}

void write_details(const Check_State& state, const std::vector<Found>& found,
                   long long duration_ms, std::ostream& out) {
  out << "details (corvid LAN check, " << duration_ms << " ms"
      << (state.made.empty() ? "" : ", " + state.made) << "):\n";
  write_interfaces(state, out);
  if (state.bound) {
    out << "port 8054: bound\n";
    write_own_address(state, found, out);
    write_peers(state, out);
  } else if (!not_corvids(state)) {
    out << port_detail(state) << "\n";
  }
  const std::string library = library_detail(state);
  if (!library.empty()) out << library << "\n";
  write_warnings(found, out);
  for (const Found& f : found) write_fix_notes(f.words.fixes, out);
}

}  // namespace

// Nothing that another machine sent or an adapter's name holds reaches the
// terminal as a control: whatever else, the whole text goes through
// terminal_text, which a Windows console reads in its code page.
Check_Outcome write_report(const Check_State& state, long long duration_ms, std::ostream& out) {
  const Verdict verdict = verdict_of(state);
  const std::vector<Found>& found = verdict.found;
  std::ostringstream text;
  write_verdict(state, found, text);
  write_machines(state, found, text);
  if (!found.empty()) {
    text << "\n";
    write_fixes(found, text);
  }
  text << "\n";
  write_details(state, found, duration_ms, text);
  if (!found.empty()) text << "The verdict and what to do are at the top of this report.\n";
  const Check_Outcome outcome = verdict.outcome;
  const Exit_Code& code = exit_code(exit_code_of(outcome));
  // A pass though a machine is heard one way only: one not counted, besides
  // those expected.
  const bool uncounted = outcome == Check_Outcome::Passed && !one_way_addresses(state).empty();
  text << "exit code " << code.code << ": "
       << (uncounted ? "as many machines as expected hear this one both ways" : code.meaning)
       << "\n";
  out << terminal_text(text.str(), state.system.kind != System_Kind::Windows);
  return outcome;
}

}  // namespace host
