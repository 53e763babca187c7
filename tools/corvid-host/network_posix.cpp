#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network.h"

namespace host {

namespace {

std::uint32_t address_of(const sockaddr* address) {
  return address ? reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr
                 : 0;
}

}  // namespace

std::vector<Interface> ipv4_interfaces() {
  std::vector<Interface> found;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return found;
  for (const ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const std::uint32_t netmask = address_of(i->ifa_netmask);
    const std::uint32_t address = address_of(i->ifa_addr);
    // Computed rather than read: an address added without one reports its
    // own address as the broadcast address.
    found.push_back({i->ifa_name, address, netmask, address | ~netmask, std::nullopt});
  }
  freeifaddrs(all);
  return found;
}

std::optional<std::uint32_t> broadcast_source() {
  const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe < 0) return std::nullopt;
  int on = 1;
  setsockopt(probe, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8054);
  to.sin_addr.s_addr = INADDR_BROADCAST;
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  // Connecting a UDP socket only looks up the route.
  const bool routed =
      connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&from), &from_length) == 0;
  close(probe);
  if (!routed || from.sin_addr.s_addr == 0) return std::nullopt;
  return from.sin_addr.s_addr;
}

std::string dotted(std::uint32_t address) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace host
