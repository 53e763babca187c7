#include "endpoint_model.h"

#include <cstring>

namespace model {

namespace {

constexpr std::uint16_t Port = 8054;
constexpr std::uint32_t Everyone = 0xFFFFFFFFu;
constexpr int Largest_Data = 2047;
// What the host's buffer takes behind the first 29 bytes of its header.
constexpr std::size_t Longest_Received = Host_Buffer_Size - 29;
constexpr std::uint64_t Probe_Interval_Ms = 1000;
constexpr std::uint32_t Longest_Clock_Step = 0xFFFFFFFFu;
const unsigned char This_Node[6] = {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F};

bool starts_with(const unsigned char* node, const unsigned char (&prefix)[4]) {
  return std::memcmp(node, prefix, 4) == 0;
}

// How many addresses a netmask (network byte order) leaves to hosts, less one.
std::uint32_t highest_host(std::uint32_t netmask) {
  const auto* b = reinterpret_cast<const unsigned char*>(&netmask);
  return ~(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
           std::uint32_t{b[2]} << 8 | b[3]);
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t address) {
  for (std::uint32_t a : list)
    if (a == address) return true;
  return false;
}

}  // namespace

Endpoint_Model::Endpoint_Model(std::uint32_t instance_id, std::uint32_t self_address)
    : self_address_(self_address), echo_sender_(self_address) {
  endpoint_.instance_id = instance_id;
}

// Each opening starts the socket library for itself, and gives that start
// back as soon as it ends, or at once when no socket could be made; one
// that failed is not given back. Without a started library there is no
// socket.
int Endpoint_Model::open(int socket_number) {
  if (state_ != State::Closed) return 255;
  endpoint_.own_address = 0;
  // What the last opening's fallback sent says nothing of this one's.
  fallback_senders_.clear();
  endpoint_.socket_number = static_cast<std::uint16_t>(socket_number & 0xFFFF);
  ++library_starts_;
  library_started_ = !refuse_start_;
  refuse_start_ = false;
  if (!library_started_) return 0;
  if (refuse_open_) {
    refuse_open_ = false;
    library_started_ = false;
    ++library_stops_;
    return 0;
  }
  state_ = State::Open;
  port_taken_ = false;
  return 0;
}

int Endpoint_Model::close() {
  state_ = State::Closed;
  queue_.clear();
  if (library_started_) ++library_stops_;
  library_started_ = false;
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
  since_probe_ms_ = 0;
  put_on_wire(2, id, 4, Everyone);
}

// While listening without an own address, a poll that finds nothing waiting
// a second or more after the last probe, whether or not that one left,
// probes again. Sends never do: only a poll could take the echo.
void Endpoint_Model::probe_if_due() {
  if (state_ == State::Listening && endpoint_.own_address == 0 &&
      since_probe_ms_ >= Probe_Interval_Ms)
    send_probe();
}

void Endpoint_Model::advance_clock(std::uint32_t milliseconds) {
  since_probe_ms_ += milliseconds;
}

std::uint32_t Endpoint_Model::longest_advance() const {
  if (state_ != State::Listening || endpoint_.own_address != 0) return Longest_Clock_Step;
  return since_probe_ms_ >= Longest_Clock_Step
             ? 0
             : static_cast<std::uint32_t>(Longest_Clock_Step - since_probe_ms_);
}

int Endpoint_Model::send(const unsigned char* node, const unsigned char* data,
                         int length) {
  static const unsigned char all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static const unsigned char self[4] = {0x00, 0x00, 0x00, 0x1F};
  if (starts_with(node, all)) return 1;
  std::uint32_t address;
  std::memcpy(&address, node, 4);
  if (starts_with(node, self)) address = endpoint_.own_address;
  if (length >= 0 && length <= Largest_Data)
    put_on_wire(1, data, static_cast<std::size_t>(length), address);
  return 1;
}

int Endpoint_Model::broadcast(const unsigned char* data, int length) {
  if (length >= 0 && length <= Largest_Data)
    put_on_wire(0, data, static_cast<std::size_t>(length), Everyone);
  return 1;
}

// A poll passes over the fallback's own copies for the next datagram, as
// many as the latest fallback broadcast makes (one from each address it
// left from but the first), and no more. One longer than the host's buffer
// takes is dropped unseen, copy or not, and ends the poll.
Poll Endpoint_Model::poll(const Bytes& before) {
  // Where this machine's broadcasts come back from, and its interfaces.
  endpoint_.local_addresses = {self_address_, echo_sender_};
  for (const Interface& i : interfaces_) endpoint_.local_addresses.push_back(i.address);
  const std::size_t copies = fallback_senders_.empty() ? 0 : fallback_senders_.size() - 1;
  for (std::size_t passed = 0;; ++passed) {
    if (state_ == State::Closed || queue_.empty()) {
      probe_if_due();
      return model::poll(endpoint_, nullptr, 0, before);
    }
    const Waiting next = queue_.front();
    queue_.pop_front();
    if (next.bytes.size() > Longest_Received || !held_back(next))
      return model::poll(endpoint_, &next.bytes, next.sender, before);
    if (passed == copies) return model::poll(endpoint_, nullptr, 0, before);
  }
}

// A broadcast sent by the fallback comes back once from each address it
// left from, and the host must see it once: while the latest limited
// broadcast that left went by the fallback, a broadcast or probe from any
// of this machine's listed addresses reaches the host only from the first
// address that broadcast left from, which is the own address wherever it
// could be. Directed data is the host's whoever sent it.
bool Endpoint_Model::held_back(const Waiting& datagram) const {
  if (fallback_senders_.empty() || datagram.bytes.empty()) return false;
  if (datagram.bytes[0] != 0 && datagram.bytes[0] != 2) return false;
  bool listed = false;
  for (const Interface& i : interfaces_) listed = listed || i.address == datagram.sender;
  if (!listed) return false;
  return datagram.sender != fallback_senders_.front();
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
// would hand back to this machine and Windows refuses. Without a network,
// or without a route, the socket still gets its port.
bool Endpoint_Model::put_on_wire(unsigned char kind, const unsigned char* data,
                                 std::size_t length, std::uint32_t address) {
  if (state_ == State::Closed || address == 0) return false;
  port_taken_ = true;
  if (network_down_) return false;
  Bytes datagram = {kind};
  if (length > 0) datagram.insert(datagram.end(), data, data + length);
  if (address == Everyone && no_route_) return broadcast_to_segments(datagram);
  sent_.push_back({datagram, address, Port, 0});
  if (address == Everyone) fallback_senders_.clear();
  if (state_ == State::Listening && (address == Everyone || address == self_address_))
    queue_.push_back({address == Everyone ? echo_sender_ : self_address_, datagram});
  return true;
}

// A limited broadcast the system has no route for goes instead to each
// subnet broadcast address of the listed interfaces once: first from the
// own address if it is listed with one, then from the first address listed
// in each other subnet; /31 and /32 have none. It left if it left from any.
bool Endpoint_Model::broadcast_to_segments(const Bytes& datagram) {
  interfaces_read_ = true;
  std::vector<std::uint32_t> reached;
  std::vector<std::uint32_t> senders;
  std::vector<Interface> order;
  for (const Interface& i : interfaces_)
    if (i.address == endpoint_.own_address && highest_host(i.netmask) >= 2) {
      order.push_back(i);
      break;
    }
  order.insert(order.end(), interfaces_.begin(), interfaces_.end());
  for (const Interface& i : order) {
    const std::uint32_t segment = i.address | ~i.netmask;
    if (highest_host(i.netmask) < 2 || contains(reached, segment)) continue;
    reached.push_back(segment);
    senders.push_back(i.address);
    sent_.push_back({datagram, segment, Port, i.address});
    if (state_ == State::Listening) queue_.push_back({i.address, datagram});
  }
  if (senders.empty()) return false;
  fallback_senders_ = senders;
  return true;
}

}  // namespace model
