// A scripted stand-in for the socket layer (src/frame/socket_layer.h): one
// machine at Self_Address on a LAN that exists only in memory. It behaves as
// the POSIX layer does where it matters to the library: a socket's port is
// taken by its first send, an over-long datagram is copied in part and then
// reported dropped, and what this machine sends to itself or to all comes
// back only to a socket bound to the transport port. Like Winsock, it makes
// no socket while the socket library is not started. Nothing touches a real
// socket, so fuzzers can run it at full speed anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake {

using Bytes = std::vector<unsigned char>;

// 10.0.0.1, network byte order.
extern const std::uint32_t Self_Address;

struct Datagram {
  std::uint32_t sender;  // network byte order
  Bytes bytes;
};

struct Sent {
  Bytes bytes;
  std::uint32_t address;  // network byte order
  std::uint16_t port;
  // The listed address a broadcast to one segment left from; 0 for a send.
  std::uint32_t from;
};

// One entry of the interface list; addresses in network byte order.
struct Interface {
  std::uint32_t address;
  std::uint32_t netmask;
  unsigned index;
};

// The socket library's start and stop calls since the reset.
struct Library_Calls {
  unsigned starts;     // calls
  unsigned started;    // of those, the ones that succeeded
  unsigned stops;
};

// No socket, nothing queued or scripted, no faults, no interfaces; the
// clock stays where it was.
void reset();

// The next socket creation, or bind, fails once.
void refuse_next_open();
void refuse_next_bind();
// While the network is down every send fails and nothing leaves.
void set_network_down(bool down);
// The clock the library reads stands still until moved on; it wraps.
void advance_clock(std::uint32_t milliseconds);
void set_clock(std::uint32_t milliseconds);
// The next start of the socket library fails once.
void refuse_next_start();
// Where this machine's limited broadcasts come back from (Self_Address
// until set): 0.0.0.0 or 127.0.0.1 on a machine whose network is not up,
// when the system routes them by loopback.
void set_echo_sender(std::uint32_t sender);
// While set, a limited broadcast is refused for want of a route and
// nothing leaves; the interfaces listed are what the library may fall back
// on. Each broadcast from one of them goes to its subnet's broadcast
// address and comes back once, from that interface's address.
void set_no_route(bool no_route);
void set_interfaces(const std::vector<Interface>& interfaces);

Library_Calls library_calls();
// How often the library read the interface list since the reset.
unsigned interface_readings();

// A datagram from sender reaches the transport port: it is queued on the
// socket only while that socket is bound to it, as on a real machine.
void arrive(std::uint32_t sender, const Bytes& bytes);

// What the library has sent since the last call, in order.
std::vector<Sent> take_sent();

// What the next receive will take, if anything.
std::optional<Datagram> next_waiting();
std::size_t waiting();

// The socket the library holds, if it holds one; for setting up a fuzz case
// directly. Opens one, non-blocking, broadcast allowed, bound if asked.
std::uintptr_t open_for_test(bool bound);

// Misuse no real socket layer would forgive: a call on a handle already
// closed, a receive that could block, a capacity that runs past the host's
// buffer. Empty when all was well.
const std::vector<std::string>& faults();

// The receive buffer's bounds, so that a receive is checked against them.
void set_host_buffer(const unsigned char* begin, std::size_t size);

}  // namespace fake
