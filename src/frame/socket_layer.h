// The few system operations the library makes, one implementation per
// platform (socket_linux.cpp, socket_win32.cpp): the socket calls, the
// interface list that the no-route fallback needs, and a clock. Addresses
// are IPv4 in network byte order, ports in host order.
#pragma once

#include <cstddef>
#include <cstdint>

// Wide enough for a Winsock SOCKET and a POSIX descriptor alike; both
// platforms' invalid value converts to all bits set.
typedef std::uintptr_t Socket_Handle;
constexpr Socket_Handle No_Socket = ~Socket_Handle{0};

enum class Receive_Outcome {
  Datagram,  // length bytes arrived from sender
  Nothing,   // nothing waiting, no socket, or any failure
  Dropped,   // a datagram longer than the buffer was taken off the socket
};

struct Received {
  Receive_Outcome outcome;
  std::size_t length;
  std::uint32_t sender;
};

enum class Send_Outcome {
  Sent,
  // A limited broadcast the system refuses for want of a route, where the
  // segment may well be there (a LAN of static addresses, no gateway).
  No_Route,
  Failed,
};

// One IPv4 address of an interface that is up, has a link and can
// broadcast; loopback and point-to-point interfaces are not listed.
struct Interface_Address {
  std::uint32_t address;
  std::uint32_t netmask;
  // The interface a limited broadcast from this address leaves by; 0 where
  // the platform sends to the subnet's own broadcast address instead.
  unsigned index;
};

// Whether the socket library started; only a library that started is
// stopped again. The results of the stop, option and close calls are
// deliberately not examined by the callers.
bool socket_library_start();
void socket_library_stop();
Socket_Handle socket_open_udp();
void socket_set_non_blocking(Socket_Handle socket);
void socket_allow_broadcast(Socket_Handle socket);
bool socket_bind_any(Socket_Handle socket, std::uint16_t port);
Send_Outcome socket_send_to(Socket_Handle socket, const void* datagram,
                            std::size_t length, std::uint32_t address,
                            std::uint16_t port);
// Whether address is one of this machine's own: one that the system lists
// for any of its adapters at this moment, point-to-point, loopback and one
// just come up alike, compared exactly, so that no broadcast, network or
// multicast address passes and a /31's or a /32's does. Sends nothing.
bool socket_is_own_address(Socket_Handle socket, std::uint32_t address);
// Fills list with up to capacity addresses; returns how many it wrote.
std::size_t socket_list_interfaces(Socket_Handle socket,
                                   Interface_Address* list,
                                   std::size_t capacity);
// A broadcast to the segment of one listed address, sent from that address;
// whether it left.
bool socket_broadcast_from(Socket_Handle socket, const void* datagram,
                           std::size_t length, const Interface_Address& from,
                           std::uint16_t port);
Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity);
void socket_close(Socket_Handle socket);

// Milliseconds since some fixed moment; it wraps, so only the difference of
// two readings means anything.
std::uint32_t clock_milliseconds();
