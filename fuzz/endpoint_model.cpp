#include "endpoint_model.h"

#include <cstring>

namespace model {

namespace {

constexpr std::uint16_t Port = 8054;
constexpr std::uint32_t Everyone = 0xFFFFFFFFu;
constexpr int Largest_Data = 2047;
const unsigned char This_Node[6] = {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F};

bool starts_with(const unsigned char* node, const unsigned char (&prefix)[4]) {
  return std::memcmp(node, prefix, 4) == 0;
}

}  // namespace

Endpoint_Model::Endpoint_Model(std::uint32_t instance_id, std::uint32_t self_address)
    : self_address_(self_address) {
  endpoint_.instance_id = instance_id;
}

int Endpoint_Model::open(int socket_number) {
  if (state_ != State::Closed) return 255;
  endpoint_.own_address = 0;
  probe_unsent_ = false;
  endpoint_.socket_number = static_cast<std::uint16_t>(socket_number & 0xFFFF);
  if (refuse_open_) {
    refuse_open_ = false;
    return 0;
  }
  state_ = State::Open;
  port_taken_ = false;
  return 0;
}

int Endpoint_Model::close() {
  state_ = State::Closed;
  queue_.clear();
  return 1;
}

int Endpoint_Model::listen() {
  if (state_ == State::Closed) return 0;
  const bool refused = refuse_bind_ || port_taken_;
  refuse_bind_ = false;
  if (refused) return 0;
  state_ = State::Listening;
  port_taken_ = true;
  send_probe();
  return 1;
}

void Endpoint_Model::send_probe() {
  unsigned char id[4];
  for (int i = 0; i < 4; ++i)
    id[i] = static_cast<unsigned char>(endpoint_.instance_id >> (8 * i));
  probe_unsent_ = !put_on_wire(2, id, 4, Everyone);
}

void Endpoint_Model::resend_unsent_probe() {
  if (probe_unsent_) send_probe();
}

int Endpoint_Model::send(const unsigned char* node, const unsigned char* data,
                         int length) {
  static const unsigned char all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static const unsigned char self[4] = {0x00, 0x00, 0x00, 0x1F};
  resend_unsent_probe();
  if (starts_with(node, all)) return 1;
  std::uint32_t address;
  std::memcpy(&address, node, 4);
  if (starts_with(node, self)) address = endpoint_.own_address;
  if (length >= 0 && length <= Largest_Data)
    put_on_wire(1, data, static_cast<std::size_t>(length), address);
  return 1;
}

int Endpoint_Model::broadcast(const unsigned char* data, int length) {
  resend_unsent_probe();
  if (length >= 0 && length <= Largest_Data)
    put_on_wire(0, data, static_cast<std::size_t>(length), Everyone);
  return 1;
}

Poll Endpoint_Model::poll(const Bytes& before) {
  resend_unsent_probe();
  if (state_ == State::Closed || queue_.empty())
    return model::poll(endpoint_, nullptr, 0, before);
  const Waiting next = queue_.front();
  queue_.pop_front();
  return model::poll(endpoint_, &next.bytes, next.sender, before);
}

int Endpoint_Model::local_target(const unsigned char* address, Bytes& node) {
  std::memcpy(endpoint_.network_number, address, 4);
  node.assign(This_Node, This_Node + 6);
  return 1;
}

void Endpoint_Model::arrive(std::uint32_t sender, const Bytes& bytes) {
  if (state_ == State::Listening) queue_.push_back({sender, bytes});
}

std::vector<Sent> Endpoint_Model::take_sent() {
  std::vector<Sent> sent;
  sent.swap(sent_);
  return sent;
}

// Nothing goes out without a socket, and nothing to 0.0.0.0, which Linux
// would hand back to this machine and Windows refuses. Without a network
// the socket still gets its port.
bool Endpoint_Model::put_on_wire(unsigned char kind, const unsigned char* data,
                                 std::size_t length, std::uint32_t address) {
  if (state_ == State::Closed || address == 0) return false;
  if (network_down_) {
    port_taken_ = true;
    return false;
  }
  Bytes datagram = {kind};
  if (length > 0) datagram.insert(datagram.end(), data, data + length);
  sent_.push_back({datagram, address, Port});
  port_taken_ = true;
  if (state_ == State::Listening && (address == Everyone || address == self_address_))
    queue_.push_back({self_address_, datagram});
  return true;
}

}  // namespace model
