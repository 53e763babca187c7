// The check's own look at this machine's IPv4 set-up on Linux: interfaces
// from getifaddrs, which carry no metric, with the driver behind each, the
// route broadcasts take, and a
// firewall's refusal, which Linux reports as EPERM, and why a bind of the
// port fails. Its twin is network_win32.cpp.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/system/network.h"
#include "check/system/tool_socket.h"

namespace host {

namespace {

std::uint32_t address_of(const sockaddr* address) {
  return address ? reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr
                 : 0;
}

// The kernel's tun driver makes every tun and tap device. An address's
// label ("tap0:1") names its device too: the ioctl drops the colon and what
// follows it.
bool tun_or_tap(int probe, const std::string& label) {
  if (probe < 0 || label.size() >= IFNAMSIZ) return false;
  ethtool_drvinfo driver{};
  driver.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  std::memcpy(request.ifr_name, label.c_str(), label.size() + 1);
  request.ifr_data = reinterpret_cast<char*>(&driver);
  return ioctl(probe, SIOCETHTOOL, &request) == 0 && std::strcmp(driver.driver, "tun") == 0;
}

}  // namespace

std::vector<Interface> ipv4_interfaces() {
  std::vector<Interface> found;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return found;
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  for (const ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const std::uint32_t netmask = address_of(i->ifa_netmask);
    const std::uint32_t address = address_of(i->ifa_addr);
    // Computed rather than read: an address added without one reports its
    // own address as the broadcast address.
    found.push_back({i->ifa_name, address, netmask, address | ~netmask, std::nullopt,
                     tun_or_tap(probe, i->ifa_name)});
  }
  if (probe >= 0) close(probe);
  freeifaddrs(all);
  return found;
}

std::optional<std::uint32_t> broadcast_source() {
  const int probe = broadcast_socket();
  if (probe < 0) return std::nullopt;
  const sockaddr_in to = port_address(INADDR_BROADCAST);
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  // Connecting a UDP socket only looks up the route.
  const bool routed =
      connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&from), &from_length) == 0;
  close(probe);
  if (!routed || from.sin_addr.s_addr == 0) return std::nullopt;
  return from.sin_addr.s_addr;
}

// IP_PKTINFO names the device, as corvid's own fallback does without a
// route; getifaddrs names an address's label, "eth0:1", not its device.
bool broadcast_out_of(const Interface& from, const std::string& data) {
  const unsigned index = if_nametoindex(from.name.substr(0, from.name.find(':')).c_str());
  if (index == 0) return false;
  const int s = broadcast_socket();
  if (s < 0) return false;
  const std::string datagram = std::string(1, CORVID_WIRE_BROADCAST) + data;
  sockaddr_in to = port_address(INADDR_BROADCAST);
  iovec part = {const_cast<char*>(datagram.data()), datagram.size()};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(index);
  info.ipi_spec_dst.s_addr = from.address;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  const bool sent = sendmsg(s, &message, 0) >= 0;
  close(s);
  return sent;
}

// A netfilter drop or reject of a datagram that this machine sends shows as
// EPERM; the same send on a machine without such a rule succeeds.
std::optional<std::string> refused_send() {
  const int probe = broadcast_socket();
  if (probe < 0) return std::nullopt;
  const sockaddr_in to = port_address(INADDR_BROADCAST);
  const bool refused =
      sendto(probe, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
      errno == EPERM;
  const int error = errno;
  close(probe);
  if (!refused) return std::nullopt;
  return std::strerror(error);
}

// EACCES: below net.ipv4.ip_unprivileged_port_start for a user without
// CAP_NET_BIND_SERVICE, or a security module's refusal.
Port_Probe probe_port_bind() {
  const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe < 0) return {Port_Bind::Failed, std::strerror(errno)};
  const sockaddr_in any = port_address(htonl(INADDR_ANY));
  const bool bound = bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
  const int error = errno;
  close(probe);
  if (bound) return {};
  const Port_Bind outcome = error == EADDRINUSE ? Port_Bind::Held
                            : error == EACCES   ? Port_Bind::Refused
                                                : Port_Bind::Failed;
  return {outcome, std::strerror(error)};
}

}  // namespace host
