// The system the check's remedies are written for, as Windows shows it; its
// twin is host_system_linux.cpp. A Windows program cannot ask the Linux
// firewall for its chains, even under Wine, but there it sees which firewall
// programs the Linux system has; and it tells Wine, whose remedies are also
// Linux's, from Windows itself, and a Windows in compatibility mode from the
// older one it reports.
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
  // Without a manifest 8.1 and later report 8's 6.2; compatibility mode
  // reports the version it is set to, which the functions belie.
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Left as 8's should the call fail, which it does only for a wrong size.
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 2;
  GetVersionExA(&version);
  const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  read_windows_version(system, version.dwMajorVersion, version.dwMinorVersion,
                       kernel32 && GetProcAddress(kernel32, "GetTickCount64"));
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
