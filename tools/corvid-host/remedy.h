// The commands that mend what the check finds, for the system it runs on and
// the adapters it found: each ready to paste, with what it changes and how
// to undo it. Under Wine, the Windows command and the Linux one, since the
// Linux host's routes and firewall are what take effect there.
#pragma once

#include <ostream>
#include <vector>

#include "host_system.h"
#include "network.h"

namespace host {

// A /31 or /32 address is a point-to-point link's, with no broadcast address
// of its own.
bool has_broadcast_address(const Interface& interface);

// Broadcasts leave by another adapter than the LAN's.
void write_route_fix(const Host_System& system,
                     const std::vector<Interface>& interfaces,
                     const Interface& lan, std::ostream& out);
// UDP 8054 is dropped on its way in, or on its way out.
void write_inbound_firewall_fix(const Host_System& system, std::ostream& out);
void write_outbound_firewall_fix(const Host_System& system, std::ostream& out);
// Another program holds port 8054.
void write_port_fix(const Host_System& system, std::ostream& out);
// The system refuses port 8054 to this program, though no other holds it.
void write_refused_port_fix(const Host_System& system, std::ostream& out);
// The own hello comes back from second, another of this machine's
// addresses, among the interfaces found.
void write_second_address_fix(const Host_System& system,
                              const std::vector<Interface>& interfaces,
                              const Interface& second, std::ostream& out);
// No interface is up with a broadcast address.
void write_no_lan_fix(const Host_System& system, std::ostream& out);

}  // namespace host
