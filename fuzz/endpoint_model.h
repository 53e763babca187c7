// A reference model of the endpoint behind the ten calls, with the machine
// it runs on: its states, its results, what it puts on the wire and what
// comes back to it. Written from the rules, sharing no code with src/, and
// on purpose none of corvid.h's constants either: a port or a node changed
// there must show as a difference from this model, not move both.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "receive_rules.h"

namespace model {

enum class State { Closed, Open, Listening };

struct Sent {
  Bytes bytes;
  std::uint32_t address;  // network byte order
  std::uint16_t port;
  // The interface address a broadcast to one segment left from; 0 for a
  // send by route.
  std::uint32_t from;
};

// One address of this machine's interface list, network byte order.
struct Interface {
  std::uint32_t address;
  std::uint32_t netmask;
};

class Endpoint_Model {
 public:
  // self_address: the machine's own, to which its directed sends to itself
  // come back, and its broadcasts until set_echo_sender says otherwise.
  Endpoint_Model(std::uint32_t instance_id, std::uint32_t self_address);

  int open(int socket_number);
  int close();
  int listen();
  int send(const unsigned char* node, const unsigned char* data, int length);
  int broadcast(const unsigned char* data, int length);
  Poll poll(const Bytes& before);
  // node: the six bytes the call writes.
  int local_target(const unsigned char* address, Bytes& node);
  int connection() const { return state_ == State::Closed ? 0 : 1; }

  // The machine around the endpoint.
  void arrive(std::uint32_t sender, const Bytes& bytes);
  void refuse_next_open() { refuse_open_ = true; }
  void refuse_next_bind() { refuse_bind_ = true; }
  void refuse_next_start() { refuse_start_ = true; }
  void set_network_down(bool down) { network_down_ = down; }
  void advance_clock(std::uint32_t milliseconds);
  void set_echo_sender(std::uint32_t sender) { echo_sender_ = sender; }
  void set_no_route(bool no_route) { no_route_ = no_route; }
  // Only until the first broadcast without a route: what the library does
  // with a list that changes after it read one is not modelled.
  void set_interfaces(const std::vector<Interface>& interfaces) { interfaces_ = interfaces; }
  bool interfaces_read() const { return interfaces_read_; }

  // The longest step of the clock that this model can judge: the library's
  // clock wraps after 2^32 ms, so 2^32 ms without a probe would look like
  // none to it.
  std::uint32_t longest_advance() const;

  State state() const { return state_; }
  const Endpoint& endpoint() const { return endpoint_; }
  std::size_t waiting() const { return queue_.size(); }
  // The socket library's start calls (each open from closed makes one) and
  // stop calls (a close, or an open that made no socket, for each start
  // that succeeded).
  unsigned library_starts() const { return library_starts_; }
  unsigned library_stops() const { return library_stops_; }
  // What the calls sent since the last take, in order.
  std::vector<Sent> take_sent();

 private:
  struct Waiting {
    std::uint32_t sender;
    Bytes bytes;
  };
  // Whether the datagram left.
  bool put_on_wire(unsigned char kind, const unsigned char* data,
                   std::size_t length, std::uint32_t address);
  bool broadcast_to_segments(const Bytes& datagram);
  void send_probe();
  void probe_if_due();
  bool held_back(const Waiting& datagram) const;

  State state_ = State::Closed;
  Endpoint endpoint_;
  std::uint32_t self_address_;
  std::uint32_t echo_sender_;
  bool port_taken_ = false;
  bool refuse_open_ = false;
  bool refuse_bind_ = false;
  bool refuse_start_ = false;
  bool network_down_ = false;
  bool no_route_ = false;
  // This opening started the socket library.
  bool library_started_ = false;
  unsigned library_starts_ = 0;
  unsigned library_stops_ = 0;
  // Since the last probe attempt, sent or not; exact, unlike the library's
  // clock, which the model does not read.
  std::uint64_t since_probe_ms_ = 0;
  std::vector<Interface> interfaces_;
  bool interfaces_read_ = false;
  // The addresses the latest limited broadcast that left was sent from, in
  // order, when it left by the fallback; empty when it left by a route.
  std::vector<std::uint32_t> fallback_senders_;
  std::deque<Waiting> queue_;
  std::vector<Sent> sent_;
};

}  // namespace model
