#include <winsock2.h>

#include <cstring>

#include "frame/socket_layer.h"

namespace {

SOCKET handle(Socket_Handle socket) { return static_cast<SOCKET>(socket); }

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}

}  // namespace

void socket_library_start() {
  WSADATA reply;
  WSAStartup(MAKEWORD(2, 2), &reply);
}

void socket_library_stop() { WSACleanup(); }

Socket_Handle socket_open_udp() {
  return static_cast<Socket_Handle>(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

void socket_set_non_blocking(Socket_Handle socket) {
  u_long on = 1;
  ::ioctlsocket(handle(socket), FIONBIO, &on);
}

void socket_allow_broadcast(Socket_Handle socket) {
  DWORD on = 1;
  ::setsockopt(handle(socket), SOL_SOCKET, SO_BROADCAST,
               reinterpret_cast<const char*>(&on), sizeof on);
}

bool socket_bind_any(Socket_Handle socket, std::uint16_t port) {
  sockaddr_in any = ipv4(htonl(INADDR_ANY), port);
  return ::bind(handle(socket), reinterpret_cast<sockaddr*>(&any),
                sizeof any) == 0;
}

void socket_send_to(Socket_Handle socket, const void* datagram,
                    std::size_t length, std::uint32_t address,
                    std::uint16_t port) {
  sockaddr_in to = ipv4(address, port);
  ::sendto(handle(socket), static_cast<const char*>(datagram),
           static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
}

Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity) {
  sockaddr_in from;
  int from_length = sizeof from;
  int n = ::recvfrom(handle(socket), static_cast<char*>(buffer),
                     static_cast<int>(capacity), 0,
                     reinterpret_cast<sockaddr*>(&from), &from_length);
  if (n != SOCKET_ERROR)
    return {Receive_Outcome::Datagram, static_cast<std::size_t>(n),
            from.sin_addr.s_addr};
  // Winsock consumes an over-long datagram and says so; every other error,
  // would-block included, just means there is nothing for the host. An ICMP
  // port-unreachable from an earlier sendto surfaces here as WSAECONNRESET;
  // it says nothing about this receive.
  if (WSAGetLastError() == WSAEMSGSIZE) return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Nothing, 0, 0};
}

void socket_close(Socket_Handle socket) { ::closesocket(handle(socket)); }
