// What a LAN check learns while it runs, and the facts it reads from it
// afterwards; each fact is defined in the file of the family of findings
// that rests on it (findings/), the outcome in findings/findings.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "check/outcome.h"
#include "check/system/host_system.h"
#include "check/system/network.h"
#include "load/library_mark.h"

namespace host {

struct Peer_Record {
  std::string node;                   // as its packets show it, hex
  std::string machine;                // its check's token: one per machine
  bool heard_by_broadcast = false;    // its hello reached this machine
  bool heard_directly = false;        // its reply to our hello did
  std::optional<long long> round_trip_ms;  // the fastest reply
  std::string sees_us_as;             // the node our hello came from, to it
  std::optional<long long> both_ways_at_ms;  // since the check started
};

// A machine that a greeting sent out of one of this machine's adapters, past
// corvid's route for broadcasts, found; or whose own greeting out of its
// adapters arrived. It tells which adapter a machine is on when corvid's
// broadcasts do not reach it.
//
// Only an answer counts as where a machine is: the call's number, which it
// echoes, is known only to machines that the call reached out of that
// adapter. A call merely received may come from anyone who writes a source
// address in the adapter's subnet.
struct Contact {
  std::string machine;    // its check's token
  std::string adapter;    // of the call it answered; none before it answers
  bool answered = false;  // it answered a greeting sent out of that adapter
};

struct Check_State {
  // What made the report and when, for a report that is passed around:
  // "corvid 1.2.0, 2026-12-25 14:30 UTC"; none in the tests' reports.
  std::string made;
  std::chrono::milliseconds limit{};
  int expected = 0;  // other machines to hear both ways; 0, any
  // The library checked, as it was named ("" in the tests' reports), and
  // whose its mark says it is.
  std::string library;
  Library_Mark library_mark{Library_Maker::Corvid, Corvid_Product_Name};
  Host_System system;
  std::vector<Interface> interfaces;
  std::optional<std::uint32_t> broadcast_source;
  bool bound = false;
  // When the library could not bind: why a bind of the tool's own failed.
  Port_Probe port;
  // The own hello's echo: back from this machine's node, or from its real
  // address when the library never learnt it.
  std::optional<long long> own_echo_ms;
  bool echo_from_self = false;
  std::map<std::uint32_t, Peer_Record> peers;  // by address
  std::map<std::uint32_t, Contact> contacts;   // by address
  // Data from other machines that began as a greeting but did not parse.
  std::size_t malformed_greetings = 0;
  // Addresses that the own hello came back from once the library had learnt
  // its own, which shows as 00 00 00 1F 76 1F: other copies of it.
  std::set<std::uint32_t> own_hello_from;
  // Read again at the end when there are such copies, for an address that
  // came up during the check.
  std::vector<Interface> interfaces_at_end;
  // When the own probe did not come back: the system's reason if it refused
  // the tool's own send to the port, which only a firewall does.
  std::optional<std::string> send_refused;
};

bool heard_both_ways(const Peer_Record& peer);
std::size_t peers_heard_both_ways(const Check_State& state);
bool fewer_than_expected(const Check_State& state);
// Told to expect N, N are heard both ways: the check is about those, as any
// machine that sees a hello can answer it, and a machine heard one way only
// besides them is named but not counted.
bool expected_heard(const Check_State& state);

// Machines that corvid's broadcasts do not reach are on another adapter
// than the one broadcasts leave by: the classic machine with several
// adapters, or a VPN's beside the LAN. Others may answer where broadcasts
// leave by all the same, and a game then reaches only those.
struct Misrouting {
  const Interface* leaving;
  const Interface* answering;  // where most of the machines not reached are
  std::vector<std::uint32_t> stranded;  // their addresses there
  bool others_on_leaving;      // some machine is on the adapter left by
};
std::optional<Misrouting> misrouting(const Check_State& state);
// A machine numbered as another network than the one it is on, so that what
// this machine sends it takes another way than its packets came and is
// lost: a site joined to a VPN at its router beside players whose homes use
// the site's subnet. Its address is in one adapter's subnet while it answers
// a call out of another, or answers none of the calls out of that adapter
// though its own arrive and broadcasts leave by another; or, its broadcasts
// arriving, its address is in none of this machine's subnets.
struct Subnet_Clash {
  std::uint32_t address;
  const Interface* subnet_of;  // the adapter whose subnet holds it, or none
  const Interface* answering;  // the adapter of the call it answered, or none
};
std::vector<Subnet_Clash> subnet_clashes(const Check_State& state);
// The machines heard by corvid's packets from more than one address, each
// as its addresses: a game would see each as two players.
std::vector<std::vector<std::uint32_t>> machines_at_two_addresses(const Check_State& state);
// The addresses of the machines heard one way only there, and neither at
// another address the other way nor on an adapter that broadcasts do not
// leave by: a machine at two addresses, or on another adapter, is told of
// as that.
std::set<std::uint32_t> one_way_addresses(const Check_State& state);
// Interfaces are up, but all of them are point-to-point links.
bool lacks_broadcast_address(const Check_State& state);
// Datagrams to port 8054 do not leave this machine, rather than not arrive:
// the system refused a send, or peers' broadcasts arrive while neither the
// own broadcasts come back nor any peer answers them.
bool outbound_dropped(const Check_State& state);
// The own probe came back, and every machine's hellos arrive but none of its
// replies: datagrams sent to this machine directly are dropped coming in.
bool inbound_directed_dropped(const Check_State& state);
const Interface* broadcast_interface(const Check_State& state);
// The adapter of that name, if it is still up.
const Interface* named_interface(const Check_State& state, const std::string& name);
// An address of this machine's own that its own hello came back from, other
// than the one the library learnt: a game would take it for another player.
struct Second_Address {
  const Interface* at;      // in interfaces, or else in interfaces_at_end
  bool came_during_check;   // found only at the end
};
std::vector<Second_Address> second_addresses(const Check_State& state);
Check_Outcome outcome_of(const Check_State& state);
// Some machine is heard one way only, and counts.
bool any_one_way(const Check_State& state);
// The addresses of the peers heard both ways, or else of those heard one
// way only.
std::vector<std::string> peers_heard(const Check_State& state, bool both_ways);
// The details' line for a port that cannot be bound.
std::string port_detail(const Check_State& state);
// The library's mark says it is another's: none of its calls is made.
bool not_corvids(const Check_State& state);
// It has no mark, and its listen failed while the port was free, which
// corvid's does only when another program takes the port for a moment.
bool likely_not_corvids(const Check_State& state);
// The details' line for a library that is not corvid's, or likely not; ""
// for any other.
std::string library_detail(const Check_State& state);

}  // namespace host
