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

// The Windows versions as far as their commands differ: XP and Server 2003
// (5.x) have netsh firewall and netsh's ip context, but no advfirewall, no
// ipv4 context and no dual-stack socket; Vista and 7 (6.0, 6.1) lack the
// PowerShell cmdlets of the firewall, which came with 8 (6.2).
enum class Windows_Version { XP, Vista_Or_7, Eight_Or_Later };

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
  // The Windows the fixes are written for: the one this is, by the functions
  // it has, where it reports an older one (compatibility mode); under Wine
  // the one it reports, as its Version setting (winecfg) makes it act so.
  Windows_Version windows = Windows_Version::Eight_Or_Later;
  // On Windows, whether this account is in the Administrators group, which
  // alone Windows asks about a program the firewall does not know yet.
  std::optional<bool> administrator = std::nullopt;
  // On Linux, whether the check runs as root, without which no chain can be
  // listed: a fix then names the usual table, which may not be this one's.
  bool root = false;
  // Windows reports XP though it has what Vista added: compatibility mode set
  // on corvid-host.exe or, under Wine, its Windows version set to XP.
  bool reports_xp = false;
};

// XP or Server 2003, whose commands differ most, and where no interface
// metric picks the adapter for broadcasts.
inline bool before_vista(const Host_System& system) {
  return system.windows == Windows_Version::XP;
}

// What the fixes are written for on kind (Windows or Wine), from the version
// that GetVersionEx reports and whether kernel32 exports GetTickCount64, which
// Vista added (host_system.cpp, for both platforms' tests).
void read_windows_version(Host_System& system, unsigned long major, unsigned long minor,
                          bool has_vista_functions);

// That device, from the text of /proc/net/route (host_system.cpp, for both
// platforms).
std::optional<std::string> broadcast_route_device(std::istream& route_table);

// Everything but the chains.
Host_System describe_host_system();

// The base chains on hook ("input", "output"). For Linux; empty elsewhere,
// or when nftables cannot be asked.
std::vector<std::string> nftables_chains(const std::string& hook);

}  // namespace host
