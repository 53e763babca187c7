// What stands between this machine and a game on the LAN, and each
// finding's words: every line the report writes of it, and the outcome it
// comes to; and the facts of the state that the findings rest on. The
// words and the facts of each family of findings are in the family's file
// beside this one (library.cpp, port.cpp, firewall.cpp, adapters.cpp,
// addresses.cpp, peers.cpp); findings.cpp holds only their order, the
// check's outcome from them, and the switch from a finding to its words.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/fix.h"
#include "check/outcome.h"
#include "check/state.h"

namespace host {

enum class Finding {
  Not_Corvid,           // the library's mark says it is another's
  Likely_Not_Corvid,    // it has none, and its listen failed with the port free
  Port_Held,            // another program holds port 8054
  Port_Refused,         // the system refuses it, though nobody holds it
  Port_Failed,          // the bind failed otherwise
  Port_Let_Go,          // the library could not bind it, the tool could
  No_Interface,         // no interface up has an IPv4 address
  No_Broadcast,         // only point-to-point links
  Probe_Lost,           // the own probe was lost, a later broadcast came back
  Outbound_Dropped,     // the own probe did not come back: dropped going out
  Inbound_Dropped,      // or, likely, coming in; or only those sent directly
  Misrouted,            // broadcasts leave by an adapter where nobody answered
  Other_Adapter,        // some machines answer only on another adapter
  Subnet_Clash,         // a machine numbered as another network than it is on
  Two_Addresses,        // a machine is heard from two addresses
  Second_Address,       // the own hello came back from another own address
  Fewer_Than_Expected,  // fewer machines than --expect heard both ways
  One_Way,              // a machine heard one way only
  Alone,                // no other machine heard
};

// All that the report says of a finding, and what the exit code tells of
// it. Each place of the report lists its findings' lines in their order.
struct Words {
  // The verdict, longest first: the report tells the first that fits.
  std::vector<std::string> verdicts;
  // In the details, each a "warning: " line, after every finding's
  // own_warnings.
  std::vector<std::string> warnings;
  Fixes fixes;
  // Said on the first screen after the fixes' steps, when it is not certain.
  std::string unless;
  // The exit code tells the most urgent of the findings' outcomes.
  Check_Outcome outcome = Check_Outcome::Partly_Heard;
  // It keeps the others' packets from this check, or this one's from them,
  // so what they would show is not yet known, and another fix may follow
  // once it is mended: a firewall hides everything behind it.
  bool hides_others = false;
  // On the first screen, under the machines heard: what it tells of some of
  // them, and then, after every finding's such lines, the machines it finds
  // elsewhere than where this machine's packets go.
  std::vector<std::string> among_heard = {};
  std::vector<std::string> elsewhere = {};
  // In the details, beneath the own address: what likely lies behind it,
  // as a "likely: " line.
  std::string likely = "";
  // In the details, each a "warning: " line before the others: what is
  // amiss in this machine's own set-up.
  std::vector<std::string> own_warnings = {};
};

// A finding with its words for the state.
struct Found {
  Finding finding;
  Words words;
};

// What the check found and what it comes to, from the same findings: the
// one that matters most first, none when every machine heard hears this one
// both ways; and the outcome, the most urgent of theirs. The one-way
// machines and hearing nobody, or fewer than expected, count only once the
// own address is learnt, as they follow from each finding before; where a
// finding before explains them the report leaves them out, but they still
// count in the outcome.
struct Verdict {
  std::vector<Found> found;
  Check_Outcome outcome;
};
Verdict verdict_of(const Check_State& state);
Check_Outcome outcome_of(const Check_State& state);
Words words_of(const Check_State& state, Finding finding);

// library.cpp
Words not_corvid_words(const Check_State& state);
Words likely_not_corvid_words(const Check_State& state);
// port.cpp
Words port_held_words(const Check_State& state);
Words port_refused_words(const Check_State& state);
Words port_failed_words(const Check_State& state);
Words port_let_go_words(const Check_State& state);
// adapters.cpp
Words no_interface_words(const Check_State& state);
Words no_broadcast_words(const Check_State& state);
Words misrouted_words(const Check_State& state);
Words other_adapter_words(const Check_State& state);
// firewall.cpp
Words probe_lost_words(const Check_State& state);
Words outbound_dropped_words(const Check_State& state);
Words inbound_dropped_words(const Check_State& state);
// addresses.cpp
Words subnet_clash_words(const Check_State& state);
Words two_addresses_words(const Check_State& state);
Words second_address_words(const Check_State& state);
// peers.cpp
Words fewer_than_expected_words(const Check_State& state);
Words one_way_words(const Check_State& state);
Words alone_words(const Check_State& state);

// Each family's fixes by themselves, as their tests and the other families
// take them.
// Broadcasts leave by another adapter than the LAN's.
Fixes route_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                  const Interface& lan);
// No interface is up with a broadcast address.
Fixes no_lan_fixes(const Host_System& system);
// UDP 8054 is dropped on its way in, or on its way out.
Fixes inbound_firewall_fixes(const Host_System& system);
Fixes outbound_firewall_fixes(const Host_System& system);
// Another program holds port 8054.
Fixes port_fixes(const Host_System& system);
// The system refuses port 8054 to this program, though no other holds it.
Fixes refused_port_fixes(const Host_System& system);
// The own hello comes back from second, another of this machine's
// addresses, among the interfaces found.
Fixes second_address_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                           const Interface& second);

// The facts, by the family that defines them.

// library.cpp
// The library's mark says it is another's: none of its calls is made.
bool not_corvids(const Check_State& state);
// It has no mark, and its listen failed while the port was free, which
// corvid's does only when another program takes the port for a moment.
bool likely_not_corvids(const Check_State& state);
// The details' line for a library that is not corvid's, or likely not; ""
// for any other.
std::string library_detail(const Check_State& state);

// port.cpp
// The details' line for a port that cannot be bound.
std::string port_detail(const Check_State& state);

// adapters.cpp
const Interface* broadcast_interface(const Check_State& state);
// The adapter of that name, if it is still up.
const Interface* named_interface(const Check_State& state, const std::string& name);
// Interfaces are up, but all of them are point-to-point links.
bool lacks_broadcast_address(const Check_State& state);
// Machines that corvid's broadcasts do not reach are on another adapter
// than the one broadcasts leave by: the classic machine with several
// adapters, or a VPN's beside the LAN. Others may answer where broadcasts
// leave by all the same, and a game then reaches only those.
struct Misrouting {
  const Interface* leaving;
  const Interface* answering;           // where most of the machines not reached are
  std::vector<std::uint32_t> stranded;  // their addresses there
  bool others_on_leaving;               // some machine is on the adapter left by
};
std::optional<Misrouting> misrouting(const Check_State& state);

// firewall.cpp
// Datagrams to port 8054 do not leave this machine, rather than not arrive:
// the system refused a send, or peers' broadcasts arrive while neither the
// own broadcasts come back nor any peer answers them.
bool outbound_dropped(const Check_State& state);
// The own probe came back, and every machine's hellos arrive but none of its
// replies: datagrams sent to this machine directly are dropped coming in.
bool inbound_directed_dropped(const Check_State& state);

// addresses.cpp
// A machine numbered as another network than the one it is on, so that what
// this machine sends it takes another way than its packets came and is lost: a
// site joined to a VPN at its router beside players whose homes use the site's
// subnet. Its address is in one adapter's subnet while it answers the adapter
// hello out of another, or answers none of the adapter hellos out of that
// adapter though its own arrive and broadcasts leave by another; or, its
// broadcasts arriving, its address is in none of this machine's subnets.
struct Subnet_Clash {
  std::uint32_t address;
  const Interface* subnet_of;  // the adapter whose subnet holds it, or none
  const Interface* answering;  // of the adapter hello it answered, or none
};
std::vector<Subnet_Clash> subnet_clashes(const Check_State& state);
// The machines heard by corvid's packets from more than one address, each
// as its addresses: a game would see each as two players.
std::vector<std::vector<std::uint32_t>> machines_at_two_addresses(const Check_State& state);
// An address of this machine's own that its own hello came back from, other
// than the one the library learnt: a game would take it for another player.
struct Second_Address {
  const Interface* at;     // in interfaces, or else in interfaces_at_end
  bool came_during_check;  // found only at the end
};
std::vector<Second_Address> second_addresses(const Check_State& state);

// peers.cpp
bool heard_both_ways(const Peer_Record& peer);
std::size_t peers_heard_both_ways(const Check_State& state);
bool fewer_than_expected(const Check_State& state);
// Told to expect N, N are heard both ways: the check is about those, as any
// machine that sees a hello can answer it, and a machine heard one way only
// besides them is named but not counted.
bool expected_heard(const Check_State& state);
// The addresses of the machines heard one way only there, and neither at
// another address the other way nor on an adapter that broadcasts do not
// leave by: a machine at two addresses, or on another adapter, is told of
// as that.
std::set<std::uint32_t> one_way_addresses(const Check_State& state);
// Some machine is heard one way only, and counts.
bool any_one_way(const Check_State& state);
// The addresses of the peers heard both ways, or else of those heard one
// way only.
std::vector<std::string> peers_heard(const Check_State& state, bool both_ways);

}  // namespace host
