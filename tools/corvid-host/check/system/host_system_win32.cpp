// The system the check's remedies are written for, as Windows shows it; its
// twin is host_system_linux.cpp. A Windows program cannot ask the Linux
// firewall for its chains, even under Wine, but there it sees which firewall
// programs the Linux system has; and it tells Wine, whose remedies are also
// Linux's, from Windows itself.
#include <windows.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "check/system/administrators_win32.h"
#include "check/system/host_system.h"

namespace host {

namespace {

// Wine's drive Z: is the Linux root.
bool linux_program(const std::string& program) {
  for (const char* folder : {"Z:\\usr\\sbin\\", "Z:\\sbin\\", "Z:\\usr\\bin\\", "Z:\\bin\\",
                             "Z:\\usr\\local\\sbin\\"})
    if (GetFileAttributesA((folder + program).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return false;
}

std::optional<bool> process_in_administrators() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  const std::optional<bool> member = in_administrators(token);
  CloseHandle(token);
  return member;
}

}  // namespace

// Wine's own ntdll exports its version; Windows' has no such function.
Host_System describe_host_system() {
  Host_System system;
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  system.kind = wine ? System_Kind::Wine : System_Kind::Windows;
  // Later systems may report an older version than their own to a program
  // without a manifest, never one before Vista's 6.
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  system.before_vista = GetVersionExA(&version) && version.dwMajorVersion < 6;
  system.administrator = process_in_administrators();
  // The Linux system's routes and firewall are the ones in force.
  if (wine) {
    system.has_ufw = linux_program("ufw");
    system.has_firewalld = linux_program("firewall-cmd");
    std::ifstream routes("Z:\\proc\\net\\route");
    system.broadcast_route_device = broadcast_route_device(routes);
  }
  return system;
}

// The Linux host's firewall is out of a Windows program's sight, even under
// Wine.
std::vector<std::string> nftables_chains(const std::string&) { return {}; }

}  // namespace host
