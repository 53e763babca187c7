// The BSD-sockets half of the socket layer; its twin is socket_win32.cpp.
// It evens out what the transport must not see: an over-long datagram,
// which Linux would hand over cut short, is measured and dropped; a
// broadcast refused for want of a route leaves by each interface in turn;
// and programs the host starts never inherit the socket (close-on-exec).
#include "frame/socket_layer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Enough for every IPv4 interface of a desktop machine, with its VPNs and
// virtual machines' networks; one ifreq is 40 bytes of stack.
constexpr int Max_Interfaces = 32;

// Every call also says not to wait, so that a socket whose switch to
// non-blocking mode failed still never holds up the host.
constexpr int Send_Flags = MSG_DONTWAIT | MSG_NOSIGNAL;

int descriptor(Socket_Handle socket) { return static_cast<int>(socket); }

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}

// IP_PKTINFO names the interface, which needs no route at all.
bool send_on_interface(int fd, const void* datagram, std::size_t length,
                       sockaddr_in to, int interface_index) {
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
  info.ipi_ifindex = interface_index;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  return ::sendmsg(fd, &message, Send_Flags) >= 0;
}

// The index of the interface a listed address belongs to if that interface
// is up and can broadcast, else 0.
int broadcast_interface(int fd, ifreq request) {
  if (::ioctl(fd, SIOCGIFFLAGS, &request) < 0) return 0;
  const short wanted = IFF_UP | IFF_BROADCAST;
  if ((request.ifr_flags & wanted) != wanted) return 0;
  if (::ioctl(fd, SIOCGIFINDEX, &request) < 0) return 0;
  return request.ifr_ifindex;
}

// Linux refuses 255.255.255.255 where no route covers it (a LAN of static
// addresses without a gateway), although the segment is right there.
bool send_out_of_each_interface(int fd, const void* datagram,
                                std::size_t length, sockaddr_in to) {
  ifreq listed[Max_Interfaces];
  ifconf list;
  list.ifc_len = sizeof listed;
  list.ifc_req = listed;
  if (::ioctl(fd, SIOCGIFCONF, &list) < 0) return false;
  const int count = list.ifc_len / static_cast<int>(sizeof(ifreq));
  // An interface with several addresses is listed once for each.
  int done[Max_Interfaces];
  int done_count = 0;
  bool left = false;
  for (int i = 0; i < count; ++i) {
    const int index = broadcast_interface(fd, listed[i]);
    if (index == 0) continue;
    bool seen = false;
    for (int j = 0; j < done_count; ++j) seen = seen || done[j] == index;
    if (seen) continue;
    done[done_count++] = index;
    if (send_on_interface(fd, datagram, length, to, index)) left = true;
  }
  return left;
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

bool socket_send_to(Socket_Handle socket, const void* datagram,
                    std::size_t length, std::uint32_t address,
                    std::uint16_t port) {
  sockaddr_in to = ipv4(address, port);
  const int fd = descriptor(socket);
  if (::sendto(fd, datagram, length, Send_Flags,
               reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
    return true;
  if (errno == ENETUNREACH && address == INADDR_BROADCAST)
    return send_out_of_each_interface(fd, datagram, length, to);
  return false;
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
