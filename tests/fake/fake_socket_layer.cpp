#include "fake_socket_layer.h"

#include <cstring>
#include <deque>

#include "frame/endpoint_state.h"
#include "frame/socket_layer.h"
#include "transport/wire.h"

namespace fake {

const std::uint32_t Self_Address = 0x0100000Au;

namespace {

// Handles count up, so that a handle used after its close is never mistaken
// for the socket opened after it.
constexpr Socket_Handle First_Handle = 3;

struct Socket {
  Socket_Handle handle = No_Socket;
  bool non_blocking = false;
  bool broadcast = false;
  bool bound = false;       // to the transport port
  bool port_taken = false;  // by a bind or by the first send
  std::deque<Datagram> queue;
};

struct Machine {
  Socket socket;
  Socket_Handle next_handle = First_Handle;
  bool refuse_open = false;
  bool refuse_bind = false;
  bool refuse_start = false;
  bool network_down = false;
  bool no_route = false;
  std::uint32_t echo_sender = Self_Address;
  std::vector<Interface> interfaces;
  Library_Calls library;
  unsigned interface_readings = 0;
  std::vector<Sent> sent;
  std::vector<std::string> faults;
  const unsigned char* host_begin = nullptr;
  std::size_t host_size = 0;
  std::uint32_t clock_ms = 0;
};

Machine machine;

// The open socket for handle, or null; a handle that is neither the open one
// nor No_Socket was closed before, which is a fault.
Socket* socket_for(Socket_Handle handle, const char* call) {
  if (handle != No_Socket && handle == machine.socket.handle)
    return &machine.socket;
  if (handle != No_Socket)
    machine.faults.push_back(std::string(call) + " on a closed handle");
  return nullptr;
}

bool comes_back(std::uint32_t address, std::uint16_t port) {
  return machine.socket.bound && port == Transport_Port &&
         (address == Limited_Broadcast || address == Self_Address);
}

bool library_started() { return machine.library.started > machine.library.stops; }

bool is_listed(const Interface_Address& a) {
  for (const Interface& i : machine.interfaces)
    if (i.address == a.address && i.netmask == a.netmask && i.index == a.index)
      return true;
  return false;
}

void check_capacity(const void* buffer, std::size_t capacity) {
  if (!machine.host_begin) return;
  const auto* at = static_cast<const unsigned char*>(buffer);
  if (at < machine.host_begin ||
      at + capacity > machine.host_begin + machine.host_size)
    machine.faults.push_back("receive capacity runs past the host's buffer");
}

}  // namespace

void reset() {
  const Socket_Handle next = machine.next_handle;
  const std::uint32_t clock_ms = machine.clock_ms;
  machine = Machine{};
  machine.next_handle = next;
  machine.clock_ms = clock_ms;
}

void refuse_next_open() { machine.refuse_open = true; }
void refuse_next_bind() { machine.refuse_bind = true; }
void set_network_down(bool down) { machine.network_down = down; }
void advance_clock(std::uint32_t milliseconds) { machine.clock_ms += milliseconds; }
void set_clock(std::uint32_t milliseconds) { machine.clock_ms = milliseconds; }
void refuse_next_start() { machine.refuse_start = true; }
void set_echo_sender(std::uint32_t sender) { machine.echo_sender = sender; }
void set_no_route(bool no_route) { machine.no_route = no_route; }
void set_interfaces(const std::vector<Interface>& interfaces) {
  machine.interfaces = interfaces;
}

Library_Calls library_calls() { return machine.library; }
unsigned interface_readings() { return machine.interface_readings; }

void arrive(std::uint32_t sender, const Bytes& bytes) {
  if (machine.socket.bound) machine.socket.queue.push_back({sender, bytes});
}

std::vector<Sent> take_sent() {
  std::vector<Sent> sent;
  sent.swap(machine.sent);
  return sent;
}

std::optional<Datagram> next_waiting() {
  if (machine.socket.queue.empty()) return std::nullopt;
  return machine.socket.queue.front();
}

std::size_t waiting() { return machine.socket.queue.size(); }

std::uintptr_t open_for_test(bool bound) {
  machine.socket = Socket{};
  machine.socket.handle = machine.next_handle++;
  machine.socket.non_blocking = machine.socket.broadcast = true;
  machine.socket.bound = machine.socket.port_taken = bound;
  return machine.socket.handle;
}

const std::vector<std::string>& faults() { return machine.faults; }

void set_host_buffer(const unsigned char* begin, std::size_t size) {
  machine.host_begin = begin;
  machine.host_size = size;
}

}  // namespace fake

using fake::machine;

bool socket_library_start() {
  ++machine.library.starts;
  if (machine.refuse_start) {
    machine.refuse_start = false;
    return false;
  }
  ++machine.library.started;
  return true;
}

void socket_library_stop() {
  if (!fake::library_started())
    machine.faults.push_back("a socket library stop with no start outstanding");
  ++machine.library.stops;
}

// This machine's own addresses: the one its broadcasts come back from on a
// network, where they come back from, and the interfaces listed.
bool socket_is_own_address(Socket_Handle, std::uint32_t address) {
  if (address == fake::Self_Address || address == fake::machine.echo_sender) return true;
  for (const fake::Interface& i : fake::machine.interfaces)
    if (i.address == address) return true;
  return false;
}

Socket_Handle socket_open_udp() {
  if (machine.socket.handle != No_Socket)
    machine.faults.push_back("a second socket while one is open");
  // As Winsock: no socket before a start; a refusal waits for a socket
  // that could have been made.
  if (!fake::library_started()) return No_Socket;
  if (machine.refuse_open) {
    machine.refuse_open = false;
    return No_Socket;
  }
  return fake::open_for_test(false);
}

void socket_set_non_blocking(Socket_Handle socket) {
  if (fake::Socket* s = fake::socket_for(socket, "non-blocking")) s->non_blocking = true;
}

void socket_allow_broadcast(Socket_Handle socket) {
  if (fake::Socket* s = fake::socket_for(socket, "broadcast")) s->broadcast = true;
}

bool socket_bind_any(Socket_Handle socket, std::uint16_t port) {
  fake::Socket* s = fake::socket_for(socket, "bind");
  const bool refused = machine.refuse_bind;
  machine.refuse_bind = false;
  if (!s || refused || s->port_taken) return false;
  s->port_taken = true;
  s->bound = port == Transport_Port;
  return true;
}

Send_Outcome socket_send_to(Socket_Handle socket, const void* datagram,
                            std::size_t length, std::uint32_t address,
                            std::uint16_t port) {
  fake::Socket* s = fake::socket_for(socket, "send");
  if (!s) return Send_Outcome::Failed;
  // As the kernel: no broadcast without permission.
  if (address == Limited_Broadcast && !s->broadcast) return Send_Outcome::Failed;
  // The kernel gives the socket its port before it looks for a route.
  s->port_taken = true;
  if (machine.network_down) return Send_Outcome::Failed;
  if (address == Limited_Broadcast && machine.no_route) return Send_Outcome::No_Route;
  const auto* bytes = static_cast<const unsigned char*>(datagram);
  fake::Bytes copy(bytes, bytes + length);
  machine.sent.push_back({copy, address, port, 0});
  if (fake::comes_back(address, port))
    s->queue.push_back(
        {address == Limited_Broadcast ? machine.echo_sender : fake::Self_Address, copy});
  return Send_Outcome::Sent;
}

std::size_t socket_list_interfaces(Socket_Handle socket, Interface_Address* list,
                                   std::size_t capacity) {
  if (!fake::socket_for(socket, "interface list")) return 0;
  ++machine.interface_readings;
  std::size_t written = 0;
  for (; written < capacity && written < machine.interfaces.size(); ++written) {
    const fake::Interface& i = machine.interfaces[written];
    list[written] = {i.address, i.netmask, i.index};
  }
  return written;
}

bool socket_broadcast_from(Socket_Handle socket, const void* datagram,
                           std::size_t length, const Interface_Address& from,
                           std::uint16_t port) {
  fake::Socket* s = fake::socket_for(socket, "broadcast from");
  if (!s) return false;
  if (!fake::is_listed(from))
    machine.faults.push_back("a broadcast from an interface never listed");
  if (!s->broadcast) return false;
  s->port_taken = true;
  if (machine.network_down) return false;
  const auto* bytes = static_cast<const unsigned char*>(datagram);
  fake::Bytes copy(bytes, bytes + length);
  machine.sent.push_back({copy, from.address | ~from.netmask, port, from.address});
  if (s->bound && port == Transport_Port) s->queue.push_back({from.address, copy});
  return true;
}

std::uint32_t clock_milliseconds() { return machine.clock_ms; }

Received socket_receive(Socket_Handle socket, void* buffer,
                        std::size_t capacity) {
  fake::Socket* s = fake::socket_for(socket, "receive");
  if (!s) return {Receive_Outcome::Nothing, 0, 0};
  if (!s->non_blocking) machine.faults.push_back("receive on a blocking socket");
  fake::check_capacity(buffer, capacity);
  if (s->queue.empty()) return {Receive_Outcome::Nothing, 0, 0};
  const fake::Datagram d = s->queue.front();
  s->queue.pop_front();
  // Like recvfrom with MSG_TRUNC: the head lands, the length tells the rest.
  const std::size_t copied = d.bytes.size() < capacity ? d.bytes.size() : capacity;
  if (copied > 0) std::memcpy(buffer, d.bytes.data(), copied);
  if (d.bytes.size() > capacity) return {Receive_Outcome::Dropped, 0, 0};
  return {Receive_Outcome::Datagram, d.bytes.size(), d.sender};
}

void socket_close(Socket_Handle socket) {
  if (fake::socket_for(socket, "close")) machine.socket = fake::Socket{};
  if (socket == No_Socket) machine.faults.push_back("close of no socket");
}

// Fixed, so that a replayed case opens with the identifier it ran with; the
// cases that care set endpoint.instance_id themselves.
std::uint32_t system_random_bits() { return 0x5EED5EEDu; }
