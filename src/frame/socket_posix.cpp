// The BSD-sockets half of the socket layer; its twin is socket_win32.cpp.
// It evens out what the transport must not see: an over-long datagram,
// which Linux would hand over cut short, is measured and dropped; a limited
// broadcast refused for want of a route is told from other failures, and
// the fallback gets an interface list that names the interface and sender
// of each address; an own address is one that the system lists for an
// interface, as on Windows, not whatever a bind accepts; and programs the
// host starts never inherit the socket (close-on-exec).
#include "frame/socket_layer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

// Every call also says not to wait, so that a socket whose switch to
// non-blocking mode failed still never holds up the host.
constexpr int Send_Flags = MSG_DONTWAIT | MSG_NOSIGNAL;

// SIOCGIFCONF fills what it is given and stops: room for as many addresses
// as a machine full of containers has, read at most once a second, and for
// each echo of the probe while the own address is unknown.
constexpr std::size_t Max_Listed = 1024;
ifreq listed[Max_Listed];

int descriptor(Socket_Handle socket) { return static_cast<int>(socket); }

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}

std::uint32_t address_in(const sockaddr& a) {
  return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr;
}

// Every address of every interface, down, loopback and point-to-point ones
// too, into listed; how many entries it filled.
std::size_t read_list(int fd) {
  ifconf request;
  request.ifc_len = sizeof listed;
  request.ifc_req = listed;
  if (::ioctl(fd, SIOCGIFCONF, &request) < 0) return 0;
  return static_cast<std::size_t>(request.ifc_len) / sizeof(ifreq);
}

// Each request gets its own copy of the listed entry: the flags overlay the
// address that makes the netmask request name this address, not the first
// of its interface.
bool describe(int fd, const ifreq& entry, Interface_Address& out) {
  ifreq request = entry;
  if (::ioctl(fd, SIOCGIFFLAGS, &request) < 0) return false;
  const short wanted = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  if ((request.ifr_flags & wanted) != wanted ||
      (request.ifr_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) != 0)
    return false;
  request = entry;
  if (::ioctl(fd, SIOCGIFNETMASK, &request) < 0) return false;
  out.netmask = address_in(request.ifr_netmask);
  request = entry;
  if (::ioctl(fd, SIOCGIFINDEX, &request) < 0) return false;
  out.index = static_cast<unsigned>(request.ifr_ifindex);
  out.address = address_in(entry.ifr_addr);
  return true;
}

}  // namespace

// BSD sockets need no start-up or clean-up.
bool socket_library_start() { return true; }
void socket_library_stop() {}

Socket_Handle socket_open_udp() {
  // A program the host starts must not keep port 8054 after the host closes:
  // close-on-exec, set at creation, so no fork in another thread can race it.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? No_Socket : static_cast<Socket_Handle>(fd);
}

void socket_set_non_blocking(Socket_Handle socket) {
  int on = 1;
  ::ioctl(descriptor(socket), FIONBIO, &on);
}

void socket_allow_broadcast(Socket_Handle socket) {
  int on = 1;
  ::setsockopt(descriptor(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

bool socket_bind_any(Socket_Handle socket, std::uint16_t port) {
  sockaddr_in any = ipv4(htonl(INADDR_ANY), port);
  return ::bind(descriptor(socket), reinterpret_cast<sockaddr*>(&any),
                sizeof any) == 0;
}

Send_Outcome socket_send_to(Socket_Handle socket, const void* datagram,
                            std::size_t length, std::uint32_t address,
                            std::uint16_t port) {
  sockaddr_in to = ipv4(address, port);
  if (::sendto(descriptor(socket), datagram, length, Send_Flags,
               reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
    return Send_Outcome::Sent;
  return errno == ENETUNREACH && address == INADDR_BROADCAST
             ? Send_Outcome::No_Route
             : Send_Outcome::Failed;
}

// Compared with the list exactly, as on Windows: a bind would also take
// the subnet's broadcast address, a multicast one, 0.0.0.0, and with
// net.ipv4.ip_nonlocal_bind any address at all.
bool socket_is_own_address(Socket_Handle socket, std::uint32_t address) {
  const std::size_t count = read_list(descriptor(socket));
  for (std::size_t i = 0; i < count; ++i)
    if (listed[i].ifr_addr.sa_family == AF_INET && address_in(listed[i].ifr_addr) == address)
      return true;
  return false;
}

std::size_t socket_list_interfaces(Socket_Handle socket,
                                   Interface_Address* list,
                                   std::size_t capacity) {
  const int fd = descriptor(socket);
  const std::size_t count = read_list(fd);
  std::size_t written = 0;
  for (std::size_t i = 0; i < count && written < capacity; ++i)
    if (listed[i].ifr_addr.sa_family == AF_INET &&
        describe(fd, listed[i], list[written]))
      ++written;
  return written;
}

// 255.255.255.255 with IP_PKTINFO naming the interface and the sender,
// which needs no route at all.
bool socket_broadcast_from(Socket_Handle socket, const void* datagram,
                           std::size_t length, const Interface_Address& from,
                           std::uint16_t port) {
  sockaddr_in to = ipv4(INADDR_BROADCAST, port);
  iovec data = {const_cast<void*>(datagram), length};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
  std::memset(control, 0, sizeof control);
  msghdr message;
  std::memset(&message, 0, sizeof message);
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info;
  std::memset(&info, 0, sizeof info);
  info.ipi_ifindex = static_cast<int>(from.index);
  info.ipi_spec_dst.s_addr = from.address;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  return ::sendmsg(descriptor(socket), &message, Send_Flags) >= 0;
}

Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity) {
  sockaddr_in from;
  socklen_t from_length = sizeof from;
  // Linux hands over the head of an over-long datagram as if it were whole;
  // MSG_TRUNC makes it report the real length so the datagram can be dropped.
  ssize_t n = ::recvfrom(descriptor(socket), buffer, capacity,
                         MSG_TRUNC | MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &from_length);
  if (n < 0) return {Receive_Outcome::Nothing, 0, 0};
  if (static_cast<std::size_t>(n) > capacity)
    return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Datagram, static_cast<std::size_t>(n),
          from.sin_addr.s_addr};
}

void socket_close(Socket_Handle socket) { ::close(descriptor(socket)); }

std::uint32_t clock_milliseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec) * 1000u +
         static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}
