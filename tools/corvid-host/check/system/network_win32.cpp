// The check's own look at this machine's IPv4 set-up on Windows; its twin is
// network_linux.cpp. Here the tool starts Winsock for itself, adapters carry
// the metric that picks the one broadcasts leave by and names in the
// console's code page, a Linux firewall's refusal reaches a program under
// Wine as WSAEACCES, and so does a bind of a port that Windows reserved.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstddef>

#include "check/system/network.h"
#include "check/system/tool_socket.h"
#include "load/win32_message.h"

namespace host {

namespace {

// The tool's own use of Winsock, apart from the library's.
struct Winsock {
  Winsock() {
    WSADATA reply;
    WSAStartup(MAKEWORD(2, 2), &reply);
  }
  ~Winsock() { WSACleanup(); }
};

std::uint32_t netmask_of(ULONG prefix_length) {
  const std::uint32_t host_order =
      prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_length);
  return htonl(host_order);
}

// In the console's code page, so that an adapter name such as "Connexion au
// réseau local" shows, and pastes into netsh, as Windows spells it; under
// Wine in UTF-8, as the Linux terminal shows it and ip takes it.
std::string narrow(const wchar_t* wide) {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  UINT page = ntdll && GetProcAddress(ntdll, "wine_get_version") ? CP_UTF8 : GetConsoleOutputCP();
  if (page == 0) page = CP_ACP;
  const int size = WideCharToMultiByte(page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(page, 0, wide, -1, &text[0], size, nullptr, nullptr);
  text.pop_back();
  return text;
}

// Windows XP's adapter record ends before the metric.
std::optional<unsigned long> metric_of(const IP_ADAPTER_ADDRESSES& adapter) {
  if (adapter.Length < offsetof(IP_ADAPTER_ADDRESSES, Ipv4Metric) + sizeof adapter.Ipv4Metric)
    return std::nullopt;
  return adapter.Ipv4Metric;
}

}  // namespace

std::vector<Interface> ipv4_interfaces() {
  std::vector<Interface> found;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> storage(size);
  auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data());
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                      GAA_FLAG_SKIP_DNS_SERVER;
  if (GetAdaptersAddresses(AF_INET, flags, nullptr, adapters, &size) == ERROR_BUFFER_OVERFLOW) {
    storage.resize(size);
    adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data());
  }
  if (GetAdaptersAddresses(AF_INET, flags, nullptr, adapters, &size) != NO_ERROR)
    return found;
  for (const IP_ADAPTER_ADDRESSES* a = adapters; a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
      continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      const std::uint32_t netmask = netmask_of(u->OnLinkPrefixLength);
      const std::uint32_t address = in->sin_addr.s_addr;
      found.push_back({narrow(a->FriendlyName), address, netmask, address | ~netmask,
                       metric_of(*a)});
    }
  }
  return found;
}

std::optional<std::uint32_t> broadcast_source() {
  Winsock winsock;
  const SOCKET probe = broadcast_socket();
  if (probe == INVALID_SOCKET) return std::nullopt;
  const sockaddr_in to = port_address(INADDR_BROADCAST);
  sockaddr_in from{};
  int from_length = sizeof from;
  // Connecting a UDP socket only looks up the route.
  const bool routed =
      connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&from), &from_length) == 0;
  closesocket(probe);
  if (!routed || from.sin_addr.s_addr == 0) return std::nullopt;
  return from.sin_addr.s_addr;
}

// Winsock has no way to name the adapter of a limited broadcast; the
// subnet's broadcast address from the adapter's own address leaves by it,
// as corvid's own fallback sends without a route.
bool broadcast_out_of(const Interface& from, const std::string& data) {
  Winsock winsock;
  const SOCKET s = broadcast_socket();
  if (s == INVALID_SOCKET) return false;
  sockaddr_in own = port_address(from.address);
  own.sin_port = 0;
  const std::string datagram = std::string(1, CORVID_WIRE_BROADCAST) + data;
  const sockaddr_in to = port_address(from.broadcast);
  const bool sent =
      bind(s, reinterpret_cast<const sockaddr*>(&own), sizeof own) == 0 &&
      sendto(s, datagram.data(), static_cast<int>(datagram.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to) != SOCKET_ERROR;
  closesocket(s);
  return sent;
}

// Wine turns the EPERM of a Linux firewall's refusal into WSAEACCES. A
// Windows firewall may drop the datagram without a word; then only the
// peers heard one way tell.
std::optional<std::string> refused_send() {
  Winsock winsock;
  const SOCKET probe = broadcast_socket();
  if (probe == INVALID_SOCKET) return std::nullopt;
  const sockaddr_in to = port_address(INADDR_BROADCAST);
  const bool failed =
      sendto(probe, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR;
  const int error = WSAGetLastError();
  closesocket(probe);
  if (!failed || error != WSAEACCES) return std::nullopt;
  return win32_message(static_cast<DWORD>(error));
}

// With the exclusive option, as the library binds: without it, a program
// bound to one address only would share the port with this wildcard bind
// and pass for none. WSAEACCES: a range that winnat reserved (Hyper-V, WSL),
// or under Wine the Linux refusals.
Port_Probe probe_port_bind() {
  Winsock winsock;
  const SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe == INVALID_SOCKET)
    return {Port_Bind::Failed, win32_message(static_cast<DWORD>(WSAGetLastError()))};
  BOOL exclusive = TRUE;
  setsockopt(probe, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  const sockaddr_in any = port_address(htonl(INADDR_ANY));
  const bool bound =
      bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
  const int error = WSAGetLastError();
  closesocket(probe);
  if (bound) return {};
  const Port_Bind outcome = error == WSAEADDRINUSE ? Port_Bind::Held
                            : error == WSAEACCES   ? Port_Bind::Refused
                                                   : Port_Bind::Failed;
  return {outcome, win32_message(static_cast<DWORD>(error))};
}

}  // namespace host
