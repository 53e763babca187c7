// The few socket operations the library makes, one implementation per
// platform (socket_posix.cpp, socket_win32.cpp). Addresses are IPv4 in
// network byte order, ports in host order.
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

// Whether the socket library started; only a library that started is
// stopped again. The results of the stop, option and close calls are
// deliberately not examined by the callers.
bool socket_library_start();
void socket_library_stop();
Socket_Handle socket_open_udp();
void socket_set_non_blocking(Socket_Handle socket);
void socket_allow_broadcast(Socket_Handle socket);
bool socket_bind_any(Socket_Handle socket, std::uint16_t port);
// Whether the datagram left. A limited broadcast that the system refuses for
// want of a route is sent out of each interface that is up and can
// broadcast instead; it left if it left by any of them.
bool socket_send_to(Socket_Handle socket, const void* datagram,
                    std::size_t length, std::uint32_t address,
                    std::uint16_t port);
Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity);
void socket_close(Socket_Handle socket);
