// What both platforms read alike of the host system.
#include "check/system/host_system.h"

#include <sstream>

namespace host {

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", addresses in
// hex as the kernel stores them, so all ones in either byte order.
std::optional<std::string> broadcast_route_device(std::istream& route_table) {
  std::string line;
  std::getline(route_table, line);
  while (std::getline(route_table, line)) {
    std::istringstream fields(line);
    std::string device, destination, skip, mask;
    if (!(fields >> device >> destination >> skip >> skip >> skip >> skip >> skip >> mask))
      continue;
    if (destination == "FFFFFFFF" && mask == "FFFFFFFF") return device;
  }
  return std::nullopt;
}

// Compatibility mode changes the version Windows reports ("GetVersionEx
// reports the operating system that is selected for application
// compatibility", its reference page), not the functions it has: one with
// GetTickCount64 ("Minimum supported client: Windows Vista") is Vista or
// later, and Vista's and 7's commands serve every such one. Wine has every
// function whatever it reports, and acts as the version it is set to.
void read_windows_version(Host_System& system, unsigned long major, unsigned long minor,
                          bool has_vista_functions) {
  const Windows_Version reported = major < 6                 ? Windows_Version::XP
                                   : major == 6 && minor < 2 ? Windows_Version::Vista_Or_7
                                                             : Windows_Version::Eight_Or_Later;
  system.reports_xp = reported == Windows_Version::XP && has_vista_functions;
  system.windows = system.reports_xp && system.kind == System_Kind::Windows
                       ? Windows_Version::Vista_Or_7
                       : reported;
}

}  // namespace host
