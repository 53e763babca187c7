// The Linux half of the socket layer: BSD sockets, with Linux's netlink,
// SIOCGIFINDEX and IP_PKTINFO; its twin is socket_win32.cpp.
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
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "frame/socket_address.h"

namespace {

// Every call also says not to wait, so that a socket whose switch to
// non-blocking mode failed still never holds up the host.
constexpr int Send_Flags = MSG_DONTWAIT | MSG_NOSIGNAL;

// Room for as many addresses as a machine full of containers has, read at
// most once a second, for each echo of the probe while the own address is
// unknown, and now and then while broadcasts reach no segment.
constexpr std::size_t Max_Listed = 1024;

// One IPv4 address as the system lists it, of whatever interface.
struct Listed_Address {
  std::uint32_t address;
  std::uint32_t netmask;
  unsigned index;
  char label[IFNAMSIZ];  // its interface's name, as the flags are asked by
};
Listed_Address listed[Max_Listed];

// One part of the list's dump: the kernel makes none larger than 32 KiB,
// however much room a receive offers.
constexpr std::size_t Dump_Part_Size = 32768;
alignas(nlmsghdr) unsigned char dump_part[Dump_Part_Size];

int descriptor(Socket_Handle socket) { return static_cast<int>(socket); }

std::uint32_t netmask_of(unsigned prefix_length) {
  return prefix_length == 0 ? 0 : htonl(~std::uint32_t{0} << (32 - prefix_length));
}

// An address's entry from its message of the dump: the local address, as
// SIOCGIFCONF listed it, not a point-to-point link's peer.
bool take_address(const nlmsghdr& message, Listed_Address& out) {
  if (message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
  const auto* about = reinterpret_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
  if (about->ifa_family != AF_INET || about->ifa_prefixlen > 32) return false;
  out.address = 0;
  out.netmask = netmask_of(about->ifa_prefixlen);
  out.index = about->ifa_index;
  out.label[0] = '\0';
  const unsigned char* at =
      reinterpret_cast<const unsigned char*>(about) + NLMSG_ALIGN(sizeof(ifaddrmsg));
  const unsigned char* end =
      reinterpret_cast<const unsigned char*>(&message) + message.nlmsg_len;
  while (end - at >= static_cast<long>(sizeof(rtattr))) {
    const auto* attribute = reinterpret_cast<const rtattr*>(at);
    if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > end - at) return false;
    const std::size_t size = attribute->rta_len - RTA_LENGTH(0);
    if (attribute->rta_type == IFA_LOCAL && size == sizeof out.address)
      std::memcpy(&out.address, RTA_DATA(attribute), sizeof out.address);
    if (attribute->rta_type == IFA_LABEL && size > 0 && size <= IFNAMSIZ) {
      std::memcpy(out.label, RTA_DATA(attribute), size);
      out.label[size - 1] = '\0';
    }
    at += RTA_ALIGN(attribute->rta_len);
  }
  return true;
}

// Reads the dump's parts until its end into listed, from count on; whether
// it ended. A full list ends it too: the rest does not fit, as SIOCGIFCONF
// once filled what it was given and stopped.
bool take_dump(int fd, std::size_t& count) {
  while (count < Max_Listed) {
    // The dump's next part is made while the one before is received, so
    // there is always one waiting until the end.
    const ssize_t n = ::recv(fd, dump_part, sizeof dump_part, MSG_DONTWAIT | MSG_TRUNC);
    if (n <= 0 || static_cast<std::size_t>(n) > sizeof dump_part) return false;
    std::size_t at = 0;
    while (sizeof(nlmsghdr) <= static_cast<std::size_t>(n) - at && count < Max_Listed) {
      const auto* message = reinterpret_cast<const nlmsghdr*>(dump_part + at);
      if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > n - at) return false;
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) return false;
      if (message->nlmsg_type == RTM_NEWADDR && take_address(*message, listed[count])) ++count;
      at += NLMSG_ALIGN(message->nlmsg_len);
    }
  }
  return true;
}

// Every IPv4 address of every interface, down, loopback and point-to-point
// ones too, into listed, by one dump of the kernel's table: the ioctls
// asked for each address apart, and looked through the interface's
// addresses for each, which took 10 ms at 1024. How many entries it
// filled; none when the dump failed.
std::size_t read_list() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return 0;
  struct {
    nlmsghdr header;
    ifaddrmsg about;
  } request;
  std::memset(&request, 0, sizeof request);
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.about.ifa_family = AF_INET;
  sockaddr_nl kernel;
  std::memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  std::size_t count = 0;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != sizeof request ||
      !take_dump(fd, count))
    count = 0;
  ::close(fd);
  return count;
}

// An interface's flags, asked by the name its address is listed under as
// they always were; none where the system knows no such name.
short flags_of(int fd, const char* label) {
  ifreq request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.ifr_name, label, sizeof request.ifr_name);
  return ::ioctl(fd, SIOCGIFFLAGS, &request) < 0 ? 0 : request.ifr_flags;
}

bool can_broadcast(short flags) {
  const short wanted = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  return (flags & wanted) == wanted && (flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) == 0;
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
bool socket_is_own_address(Socket_Handle /*socket*/, std::uint32_t address) {
  const std::size_t count = read_list();
  for (std::size_t i = 0; i < count; ++i)
    if (listed[i].address == address) return true;
  return false;
}

// An interface's addresses come one after the other, so its flags are
// asked once for them all.
std::size_t socket_list_interfaces(Socket_Handle socket,
                                   Interface_Address* list,
                                   std::size_t capacity) {
  const int fd = descriptor(socket);
  const std::size_t count = read_list();
  std::size_t written = 0;
  const char* asked = nullptr;
  short flags = 0;
  for (std::size_t i = 0; i < count && written < capacity; ++i) {
    const Listed_Address& entry = listed[i];
    if (!asked || std::strncmp(asked, entry.label, IFNAMSIZ) != 0) {
      flags = flags_of(fd, entry.label);
      asked = entry.label;
    }
    if (can_broadcast(flags)) list[written++] = {entry.address, entry.netmask, entry.index};
  }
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
