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
};

class Endpoint_Model {
 public:
  // self_address: the machine's own, to which its broadcasts come back.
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
  void set_network_down(bool down) { network_down_ = down; }

  State state() const { return state_; }
  const Endpoint& endpoint() const { return endpoint_; }
  std::size_t waiting() const { return queue_.size(); }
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
  // A probe whose send failed goes again before each send and poll.
  void send_probe();
  void resend_unsent_probe();

  State state_ = State::Closed;
  Endpoint endpoint_;
  std::uint32_t self_address_;
  bool port_taken_ = false;
  bool refuse_open_ = false;
  bool refuse_bind_ = false;
  bool network_down_ = false;
  bool probe_unsent_ = false;
  std::deque<Waiting> queue_;
  std::vector<Sent> sent_;
};

}  // namespace model
