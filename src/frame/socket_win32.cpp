// The Winsock half of the socket layer; its twin is socket_posix.cpp.
// It evens out what the transport must not see: Winsock's start-up and
// clean-up, WSAEMSGSIZE for an over-long datagram, the connection resets
// that ICMP port-unreachables cause, a broadcast Wine finds no route for,
// and socket handles that programs the host starts would inherit.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cstring>

#include "frame/socket_layer.h"

namespace {

// Enough for every IPv4 interface of a desktop machine, with its VPNs and
// virtual machines' networks.
constexpr int Max_Interfaces = 32;

SOCKET handle(Socket_Handle socket) { return static_cast<SOCKET>(socket); }

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}

bool send_one(SOCKET s, const void* datagram, std::size_t length,
              sockaddr_in to) {
  return ::sendto(s, static_cast<const char*>(datagram),
                  static_cast<int>(length), 0,
                  reinterpret_cast<sockaddr*>(&to), sizeof to) != SOCKET_ERROR;
}

// Windows itself keeps an on-link route for 255.255.255.255 on each
// adapter; Wine does not where the Linux beneath it has no default route.
// Each interface's own subnet broadcast reaches the same sockets, and its
// route is the interface's.
bool send_out_of_each_interface(SOCKET s, const void* datagram,
                                std::size_t length, std::uint16_t port) {
  INTERFACE_INFO listed[Max_Interfaces];
  DWORD bytes = 0;
  if (::WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, listed, sizeof listed,
                 &bytes, nullptr, nullptr) == SOCKET_ERROR)
    return false;
  const DWORD count = bytes / sizeof(INTERFACE_INFO);
  // Two addresses of one subnet would send the same datagram twice.
  std::uint32_t done[Max_Interfaces];
  DWORD done_count = 0;
  bool left = false;
  for (DWORD i = 0; i < count; ++i) {
    const INTERFACE_INFO& entry = listed[i];
    if ((entry.iiFlags & IFF_UP) == 0 || (entry.iiFlags & IFF_BROADCAST) == 0 ||
        (entry.iiFlags & IFF_LOOPBACK) != 0)
      continue;
    const std::uint32_t address = entry.iiAddress.AddressIn.sin_addr.s_addr;
    const std::uint32_t mask = entry.iiNetmask.AddressIn.sin_addr.s_addr;
    const std::uint32_t subnet_broadcast = address | ~mask;
    bool seen = false;
    for (DWORD j = 0; j < done_count; ++j) seen = seen || done[j] == subnet_broadcast;
    if (seen) continue;
    done[done_count++] = subnet_broadcast;
    if (send_one(s, datagram, length, ipv4(subnet_broadcast, port))) left = true;
  }
  return left;
}

// Sockets are inheritable handles, and the C runtime's spawn and system pass
// those on: a program the host starts would keep port 8054 after the host
// closed its socket. Systems older than Windows 7 SP1 refuse the flag, so
// there the handle's inherit flag is cleared right after creation.
SOCKET open_uninheritable() {
  SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s != INVALID_SOCKET) return s;
  s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s != INVALID_SOCKET)
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}

}  // namespace

bool socket_library_start() {
  WSADATA reply;
  return WSAStartup(MAKEWORD(2, 2), &reply) == 0;
}

void socket_library_stop() { WSACleanup(); }

Socket_Handle socket_open_udp() {
  SOCKET s = open_uninheritable();
  if (s == INVALID_SOCKET) return No_Socket;
  // Windows reports an ICMP port-unreachable, from a peer that quit, as a
  // connection reset on the next receive, which would take a poll from the
  // host while a packet waits. An unconnected socket has no use for it.
  BOOL report = FALSE;
  DWORD bytes = 0;
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &bytes,
             nullptr, nullptr);
  return static_cast<Socket_Handle>(s);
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

bool socket_send_to(Socket_Handle socket, const void* datagram,
                    std::size_t length, std::uint32_t address,
                    std::uint16_t port) {
  if (send_one(handle(socket), datagram, length, ipv4(address, port)))
    return true;
  if (::WSAGetLastError() == WSAENETUNREACH && address == INADDR_BROADCAST)
    return send_out_of_each_interface(handle(socket), datagram, length, port);
  return false;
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
  // port-unreachable from an earlier sendto would surface here as
  // WSAECONNRESET, were it not switched off at creation; it says nothing
  // about this receive.
  if (WSAGetLastError() == WSAEMSGSIZE) return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Nothing, 0, 0};
}

void socket_close(Socket_Handle socket) { ::closesocket(handle(socket)); }
