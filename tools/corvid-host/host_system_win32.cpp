// The system the check's remedies are written for, as Windows shows it; its
// twin is host_system_posix.cpp. A Windows program sees no Linux firewall,
// so it reports none, and tells Wine, whose remedies are also Linux's, from
// Windows itself.
#include <windows.h>

#include <fstream>

#include "host_system.h"

namespace host {

// Wine's own ntdll exports its version; Windows' has no such function.
Host_System describe_host_system() {
  Host_System system;
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  system.kind = wine ? System_Kind::Wine : System_Kind::Windows;
  // Wine's drive Z: is the Linux root, and its routes are the ones in force.
  if (wine) {
    std::ifstream routes("Z:\\proc\\net\\route");
    system.broadcast_route_device = broadcast_route_device(routes);
  }
  return system;
}

// The Linux host's firewall is out of a Windows program's sight, even under
// Wine.
std::vector<std::string> nftables_chains(const std::string&) { return {}; }

}  // namespace host
