// What stands between this machine and a game on the LAN, and each
// finding's words: its verdict, its warning in the details, and its fixes.
// The words of each family of findings are in the family's file beside this
// one (library.cpp, port.cpp, firewall.cpp, adapters.cpp, addresses.cpp,
// peers.cpp), with the facts of the state they rest on; findings.cpp holds
// only their order, the check's outcome, and the switch from a finding to
// its words.
#pragma once

#include <string>
#include <vector>

#include "check/fix.h"
#include "check/state.h"

namespace host {

enum class Finding {
  Not_Corvid,           // the library's mark says it is another's
  Likely_Not_Corvid,    // it has none, and its listen failed with the port free
  Port_Held,            // another program holds port 8054
  Port_Refused,         // the system refuses it, though nobody holds it
  Port_Failed,          // the bind failed otherwise
  Port_Let_Go,          // the library could not bind it, the tool could
  No_Interface,         // no interface is up with an IPv4 address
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

struct Words {
  // The verdict, longest first: the report tells the first that fits.
  std::vector<std::string> verdicts;
  // In the details, each a "warning: " line.
  std::vector<std::string> warnings;
  Fixes fixes;
  // Said on the first screen after the fixes' steps, when it is not certain.
  std::string unless;
};

// What the check found, the one that matters most first; none when every
// machine heard hears this one both ways. The one-way machines and
// hearing nobody, or fewer than expected, count only once the own address
// is learnt, as they follow from each finding before.
std::vector<Finding> findings(const Check_State& state);
Words words_of(const Check_State& state, Finding finding);
// What it stops the check from seeing, so that another fix may follow once
// it is mended: a firewall hides everything behind it.
bool hides_others(Finding finding);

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

}  // namespace host
