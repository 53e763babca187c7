// The Winsock half of the socket layer; its twin is socket_linux.cpp.
// It evens out what the transport must not see: Winsock's start-up and
// clean-up, WSAEMSGSIZE for an over-long datagram, the resets that ICMP
// reports cause, a broadcast Wine finds no route for, another program's
// bind to the same port, socket handles that programs the host starts
// would inherit, and a receive buffer of no documented size.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cstring>

#include "frame/socket_address.h"
#include "frame/socket_layer.h"

#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

namespace {

// SIO_GET_INTERFACE_LIST fails whole when the list does not fit: room for
// as many addresses as a machine full of virtual adapters has, read at most
// once a second.
constexpr std::size_t Max_Listed = 1024;
INTERFACE_INFO listed[Max_Listed];

// Windows documents no default receive buffer for UDP ("transport
// specific"; older systems kept 8 KB), so a LAN's frame of datagrams that
// Linux's default of 212,992 bytes keeps (166 of 500 bytes, 92 of 1000)
// could be lost there. This is asked for instead: more data than those
// hold at every size up to 2047 bytes. Under Wine it becomes Linux's
// request, capped at rmem_max and doubled.
constexpr int Receive_Buffer_Request = 256 * 1024;

SOCKET handle(Socket_Handle socket) { return static_cast<SOCKET>(socket); }

bool send_one(SOCKET s, const void* datagram, std::size_t length,
              sockaddr_in to) {
  return ::sendto(s, static_cast<const char*>(datagram),
                  static_cast<int>(length), 0,
                  reinterpret_cast<sockaddr*>(&to), sizeof to) != SOCKET_ERROR;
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

void stop_reporting(SOCKET s, DWORD control) {
  BOOL report = FALSE;
  DWORD bytes = 0;
  ::WSAIoctl(s, control, &report, sizeof report, nullptr, 0, &bytes, nullptr,
             nullptr);
}

bool is_reset(int error) {
  return error == WSAECONNRESET || error == WSAENETRESET;
}

}  // namespace

bool socket_library_start() {
  WSADATA reply;
  return WSAStartup(MAKEWORD(2, 2), &reply) == 0;
}

void socket_library_stop() { WSACleanup(); }

// Windows reports an ICMP port-unreachable (a peer that quit) or time
// exceeded as a reset on the next receive, which would take a poll from the
// host while a packet waits. An unconnected socket has no use for either.
Socket_Handle socket_open_udp() {
  SOCKET s = open_uninheritable();
  if (s == INVALID_SOCKET) return No_Socket;
  stop_reporting(s, SIO_UDP_CONNRESET);
  stop_reporting(s, SIO_UDP_NETRESET);
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF,
               reinterpret_cast<const char*>(&Receive_Buffer_Request),
               sizeof Receive_Buffer_Request);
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

// Without the exclusive option another program of the same user could bind
// one of this machine's addresses on the same port and take the datagrams
// sent to it (on XP any program could, with SO_REUSEADDR). Before XP SP2
// and 2000 SP4 only an administrator may set it; the bind goes ahead
// without it then.
bool socket_bind_any(Socket_Handle socket, std::uint16_t port) {
  BOOL exclusive = TRUE;
  ::setsockopt(handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in any = ipv4(htonl(INADDR_ANY), port);
  return ::bind(handle(socket), reinterpret_cast<sockaddr*>(&any),
                sizeof any) == 0;
}

// Windows keeps an on-link route for 255.255.255.255 on every adapter, and
// one by loopback; Wine has none where the Linux beneath it has no default
// route.
Send_Outcome socket_send_to(Socket_Handle socket, const void* datagram,
                            std::size_t length, std::uint32_t address,
                            std::uint16_t port) {
  if (send_one(handle(socket), datagram, length, ipv4(address, port)))
    return Send_Outcome::Sent;
  return ::WSAGetLastError() == WSAENETUNREACH && address == INADDR_BROADCAST
             ? Send_Outcome::No_Route
             : Send_Outcome::Failed;
}

// Every address of the system's list, point-to-point and down ones too, read
// afresh: a bind cannot tell, as Wine binds to any address whatever.
bool socket_is_own_address(Socket_Handle socket, std::uint32_t address) {
  DWORD bytes = 0;
  if (::WSAIoctl(handle(socket), SIO_GET_INTERFACE_LIST, nullptr, 0, listed,
                 sizeof listed, &bytes, nullptr, nullptr) == SOCKET_ERROR)
    return false;
  const std::size_t count = bytes / sizeof(INTERFACE_INFO);
  for (std::size_t i = 0; i < count; ++i)
    if (listed[i].iiAddress.AddressIn.sin_addr.s_addr == address) return true;
  return false;
}

std::size_t socket_list_interfaces(Socket_Handle socket,
                                   Interface_Address* list,
                                   std::size_t capacity) {
  DWORD bytes = 0;
  if (::WSAIoctl(handle(socket), SIO_GET_INTERFACE_LIST, nullptr, 0, listed,
                 sizeof listed, &bytes, nullptr, nullptr) == SOCKET_ERROR)
    return 0;
  const std::size_t count = bytes / sizeof(INTERFACE_INFO);
  std::size_t written = 0;
  for (std::size_t i = 0; i < count && written < capacity; ++i) {
    const INTERFACE_INFO& entry = listed[i];
    if ((entry.iiFlags & IFF_UP) == 0 || (entry.iiFlags & IFF_BROADCAST) == 0 ||
        (entry.iiFlags & (IFF_LOOPBACK | IFF_POINTTOPOINT)) != 0)
      continue;
    list[written].address = entry.iiAddress.AddressIn.sin_addr.s_addr;
    list[written].netmask = entry.iiNetmask.AddressIn.sin_addr.s_addr;
    list[written].index = 0;
    ++written;
  }
  return written;
}

// Each subnet's own broadcast address: its route is its interface's, and
// its sender that interface's address.
bool socket_broadcast_from(Socket_Handle socket, const void* datagram,
                           std::size_t length, const Interface_Address& from,
                           std::uint16_t port) {
  return send_one(handle(socket), datagram, length,
                  ipv4(from.address | ~from.netmask, port));
}

Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity) {
  sockaddr_in from;
  int n = SOCKET_ERROR;
  // Should a reset be reported all the same (a system that ignores the
  // switch), it says nothing about the datagram behind it: one more try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int from_length = sizeof from;
    n = ::recvfrom(handle(socket), static_cast<char*>(buffer),
                   static_cast<int>(capacity), 0,
                   reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n != SOCKET_ERROR || !is_reset(::WSAGetLastError())) break;
  }
  if (n != SOCKET_ERROR)
    return {Receive_Outcome::Datagram, static_cast<std::size_t>(n),
            from.sin_addr.s_addr};
  // Winsock consumes an over-long datagram and says so; every other error,
  // would-block included, just means there is nothing for the host.
  if (::WSAGetLastError() == WSAEMSGSIZE) return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Nothing, 0, 0};
}

void socket_close(Socket_Handle socket) { ::closesocket(handle(socket)); }

// GetTickCount wraps after 49 days, which differences survive.
std::uint32_t clock_milliseconds() { return ::GetTickCount(); }
