// What the check's remedies depend on besides the interfaces: the system the
// tool runs on and the firewall tools found there. One implementation per
// platform: host_system_linux.cpp, host_system_win32.cpp.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Wine runs the Windows build with the Linux host's interfaces, routes and
// firewall, so remedies there are those of both systems.
enum class System_Kind { Linux, Windows, Wine };

struct Host_System {
  System_Kind kind = System_Kind::Linux;
  bool has_ufw = false;        // their programs are installed, whether or
  bool has_firewalld = false;  // not they run
  // nftables base chains on the IPv4 input and output hooks as "FAMILY
  // TABLE CHAIN"; listed only when asked for, and only root can list them.
  std::vector<std::string> input_chains;
  std::vector<std::string> output_chains;
  // The device of a 255.255.255.255/32 route that was there before the
  // check, which the route fix's undo puts back; read on Linux and under Wine.
  std::optional<std::string> broadcast_route_device;
  // Windows XP or Server 2003: netsh has no ipv4 context and no advfirewall,
  // and the interface metric does not pick the adapter for broadcasts.
  bool before_vista = false;
  // On Windows, whether this account is in the Administrators group, which
  // alone Windows asks about a program the firewall does not know yet.
  std::optional<bool> administrator = std::nullopt;
  // On Linux, whether the check runs as root, without which no chain can be
  // listed: a fix then names the usual table, which may not be this one's.
  bool root = false;
};

// That device, from the text of /proc/net/route (host_system.cpp, for both
// platforms).
std::optional<std::string> broadcast_route_device(std::istream& route_table);

// Everything but the chains.
Host_System describe_host_system();

// The base chains on hook ("input", "output"). For Linux; empty elsewhere,
// or when nftables cannot be asked.
std::vector<std::string> nftables_chains(const std::string& hook);

}  // namespace host
