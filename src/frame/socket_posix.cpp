#include "frame/socket_layer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

int descriptor(Socket_Handle socket) { return static_cast<int>(socket); }

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}

}  // namespace

// BSD sockets need no start-up or clean-up.
void socket_library_start() {}
void socket_library_stop() {}

Socket_Handle socket_open_udp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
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

void socket_send_to(Socket_Handle socket, const void* datagram,
                    std::size_t length, std::uint32_t address,
                    std::uint16_t port) {
  sockaddr_in to = ipv4(address, port);
  ::sendto(descriptor(socket), datagram, length, 0,
           reinterpret_cast<sockaddr*>(&to), sizeof to);
}

Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity) {
  sockaddr_in from;
  socklen_t from_length = sizeof from;
  // Linux hands over the head of an over-long datagram as if it were whole;
  // MSG_TRUNC makes it report the real length so the datagram can be dropped.
  ssize_t n = ::recvfrom(descriptor(socket), buffer, capacity, MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &from_length);
  if (n < 0) return {Receive_Outcome::Nothing, 0, 0};
  if (static_cast<std::size_t>(n) > capacity)
    return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Datagram, static_cast<std::size_t>(n),
          from.sin_addr.s_addr};
}

void socket_close(Socket_Handle socket) { ::close(descriptor(socket)); }
