#include <chrono>
#include <bitset>

#include "check_state.h"
#include "remedy.h"

namespace host {

namespace {

// A contiguous mask's length is its count of one bits, in either byte order.
std::size_t prefix_length(std::uint32_t netmask) {
  return std::bitset<32>(netmask).count();
}

std::string named(const Interface* i) {
  return i ? i->name + " (" + dotted(i->address) + ")" : "an unknown interface";
}

void write_interfaces(const Check_State& state, std::ostream& out) {
  out << "interfaces:";
  if (state.interfaces.empty()) out << " none up";
  out << "\n";
  for (const Interface& i : state.interfaces)
    out << "  " << i.name << " " << dotted(i.address) << "/"
        << prefix_length(i.netmask) << " broadcast " << dotted(i.broadcast)
        << (i.metric ? " metric " + std::to_string(*i.metric) : "") << "\n";
  if (state.broadcast_source)
    out << "broadcasts leave by: " << named(broadcast_interface(state)) << "\n";
  else if (!state.interfaces.empty())
    out << "broadcasts leave by: each interface above (no route for "
           "255.255.255.255, so corvid sends out of each)\n";
  else
    out << "broadcasts leave by: none (no interface is up)\n";
  if (lacks_broadcast_address(state)) {
    out << "warning: no interface has a broadcast address: only point-to-point "
           "links (a VPN's, say), which carry no broadcasts to other machines\n";
    write_no_lan_fix(state.system, out);
  }
}

// Without a route for broadcasts the echo comes back from the interface it
// left by, which is certain only when there is one.
std::string learnt_address(const Check_State& state) {
  if (state.broadcast_source) return dotted(*state.broadcast_source);
  if (state.interfaces.size() == 1) return dotted(state.interfaces[0].address);
  return "the address of one of the interfaces";
}

void write_dropped_inbound(const Check_State& state, std::ostream& out) {
  out << "  likely: a firewall on this machine drops inbound UDP port 8054\n";
  write_inbound_firewall_fix(state.system, out);
  if (const Interface* leaving = broadcast_interface(state))
    out << "  or: broadcasts leave by " << named(leaving)
        << ", which carries no broadcasts (a VPN, say); run the check on two "
           "machines at once, and a warning names the adapter that peers answer on\n";
}

void write_dropped_outbound(const Check_State& state, std::ostream& out) {
  out << "  likely: a firewall on this machine drops outbound UDP port 8054: ";
  if (state.send_refused)
    out << "the system refused to send a datagram to it, saying: " << *state.send_refused
        << "\n";
  else
    out << "other machines' broadcasts arrive, but our own never came back and "
           "no machine answered them\n";
  write_outbound_firewall_fix(state.system, out);
}

void write_own_probe(const Check_State& state, std::ostream& out) {
  // The library learns the sender address of its probe's echo, which is the
  // source the system picks for broadcasts.
  if (state.echo_from_self) {
    out << "own probe: came back; own address learnt: "
        << learnt_address(state)
        << " (own broadcasts return in " << *state.own_echo_ms << " ms)\n";
    return;
  }
  out << "own probe: did not come back; own address not learnt\n";
  if (state.interfaces.empty()) {
    out << "  likely: no interface is up with an IPv4 address\n";
    write_no_lan_fix(state.system, out);
  } else if (state.own_echo_ms)
    out << "  likely: the probe was lost, yet a later broadcast came back; "
           "run the check again\n";
  else if (outbound_dropped(state))
    write_dropped_outbound(state, out);
  else
    write_dropped_inbound(state, out);
}

std::string how_heard(const Peer_Record& peer) {
  if (peer.heard_by_broadcast && peer.heard_directly)
    return "heard by broadcast and directly";
  if (peer.heard_by_broadcast)
    return "heard only by broadcast: our hellos or its replies do not get through";
  return "heard only directly: its broadcasts do not reach this machine";
}

void write_peers(const Check_State& state, std::ostream& out) {
  out << "peers: " << state.peers.size() << "\n";
  if (state.peers.empty())
    out << "  none heard: start the check on the other machines at the same time; "
           "it waits up to "
        << std::chrono::duration_cast<std::chrono::seconds>(state.limit).count()
        << " s for them (--seconds N sets how long)\n";
  for (const auto& [address, peer] : state.peers) {
    out << "  " << dotted(address) << " node " << peer.node;
    if (peer.round_trip_ms) out << " round trip " << *peer.round_trip_ms << " ms";
    if (!peer.sees_us_as.empty()) out << " sees us as " << peer.sees_us_as;
    out << ", " << how_heard(peer);
    if (peer.both_ways_at_ms) out << " from " << *peer.both_ways_at_ms << " ms on";
    out << "\n";
  }
}

// Whoever sent the copy, it is this machine that a game would see twice.
void write_second_addresses(const Check_State& state, std::ostream& out) {
  for (const Second_Address& second : second_addresses(state)) {
    const std::string address = dotted(second.at->address);
    out << "warning: this machine hears its own hello from " << address
        << ", another of its own addresses (on " << second.at->name
        << "), so a game would take this machine for a second player: a machine on "
           "two adapters of one LAN, an address that changed, or a copy looped back "
           "by another adapter; the other machines are not at fault\n";
    if (second.came_during_check)
      out << "  fix: " << address << " came up during the check: run the check again, "
             "and leave the network game and join it again, so that corvid learns the "
             "address this machine has now\n";
    else
      write_second_address_fix(state.system, state.interfaces, *second.at, out);
  }
}

void write_warnings(const Check_State& state, std::ostream& out) {
  write_second_addresses(state, out);
  const std::optional<Misrouting> found = misrouting(state);
  if (!found) return;
  out << "warning: broadcasts leave by " << named(found->leaving)
      << ", where no peer answered, but peers answered on " << named(found->answering)
      << "\n";
  write_route_fix(state.system, state.interfaces, *found->answering, out);
}

// The library's listen tells only that it failed; the tool's own bind why.
void write_unbound(const Check_State& state, std::ostream& out) {
  const Port_Probe& port = state.port;
  switch (port.outcome) {
    case Port_Bind::Held:
      out << "port 8054: cannot bind; another program on this machine holds it\n";
      write_port_fix(state.system, out);
      return;
    case Port_Bind::Refused:
      out << "port 8054: cannot bind; the system refused it, saying: " << port.reason
          << "; the port is refused, not taken: no other program holds it\n";
      write_refused_port_fix(state.system, out);
      return;
    case Port_Bind::Failed:
      out << "port 8054: cannot bind; the system said: " << port.reason << "\n";
      return;
    case Port_Bind::Free:
      out << "port 8054: the library could not bind it, yet it was free a moment "
             "later: another program may have let it go meanwhile; run the check again\n";
      return;
  }
}

}  // namespace

void write_report(const Check_State& state, long long duration_ms,
                  std::ostream& out) {
  out << "corvid LAN check, " << duration_ms << " ms\n";
  write_interfaces(state, out);
  if (!state.bound) {
    write_unbound(state, out);
    return;
  }
  out << "port 8054: bound\n";
  write_own_probe(state, out);
  write_peers(state, out);
  write_warnings(state, out);
}

}  // namespace host
