#include "receive_case.h"

#include <algorithm>
#include <cstring>

#include "corvid.h"
#include "fake_socket_layer.h"
#include "frame/endpoint_state.h"
#include "guarded_buffer.h"
#include "input.h"
#include "receive_rules.h"

namespace fuzz {

namespace {

// Flags in the first input byte.
constexpr std::uint8_t Sender_Is_Own = 1;
constexpr std::uint8_t Nothing_Waiting = 2;
// Makes the datagram a probe carrying instance_id, which random bytes would
// rarely hit.
constexpr std::uint8_t Own_Probe = 4;
// Stretches the datagram past anything a fuzz input holds.
constexpr std::uint8_t Stretched = 8;
// Leaves the own probe where the datagram lands, as an earlier poll would,
// so that a short datagram read past its end looks like the probe.
constexpr std::uint8_t Stale_Probe = 16;
// The sender is 0.0.0.0 or in 127.0.0.0/8, which random bytes would rarely
// hit: the machine itself, without a network.
constexpr std::uint8_t Off_Network_Sender = 32;
// The sender is the machine's own address, as an echo of its own probe is;
// any other sender is another machine's, which may echo the probe too.
constexpr std::uint8_t Local_Sender = 64;
constexpr std::size_t Datagram_At = 29;

constexpr std::size_t Longest_Udp = 65507;
constexpr std::size_t Shortest_Dropped = 2019;
constexpr std::uint32_t Good_Sender = 0x0200000Au;  // 10.0.0.2

struct Case {
  model::Endpoint prior;
  unsigned char fill;
  std::uint32_t sender;
  bool waiting;
  bool stale_probe;
  model::Bytes datagram;
};

model::Bytes probe_of(std::uint32_t id) {
  model::Bytes probe = {2};
  for (int i = 0; i < 4; ++i) probe.push_back(static_cast<unsigned char>(id >> (8 * i)));
  return probe;
}

Case read_case(Input& in) {
  Case c;
  const std::uint8_t flags = in.byte();
  c.fill = in.byte();
  c.prior.own_address = in.u32();
  for (unsigned char& b : c.prior.network_number) b = in.byte();
  c.prior.socket_number = in.u16();
  c.prior.instance_id = in.u32();
  c.sender = flags & Sender_Is_Own ? c.prior.own_address : in.u32();
  if (flags & Off_Network_Sender)
    c.sender = c.sender & 1 ? 0 : (c.sender & 0xFFFFFF00u) | 127;
  if (flags & Local_Sender) c.sender = fake::Self_Address;
  c.prior.local_addresses = {fake::Self_Address};
  c.waiting = !(flags & Nothing_Waiting);
  c.stale_probe = flags & Stale_Probe;
  if (flags & Stretched) {
    const std::size_t length =
        Shortest_Dropped + in.u16() % (Longest_Udp - Shortest_Dropped + 1);
    c.datagram = in.rest();
    c.datagram.resize(length, c.fill);
  } else {
    c.datagram = in.rest();
  }
  if (flags & Own_Probe) {
    const model::Bytes probe = probe_of(c.prior.instance_id);
    c.datagram.resize(c.datagram.size() < probe.size() ? probe.size() : c.datagram.size());
    std::copy(probe.begin(), probe.end(), c.datagram.begin());
  }
  return c;
}

// All else as after a load: no probe due, no fallback in use, whatever an
// earlier case left.
void set_endpoint(const model::Endpoint& m) {
  endpoint = Endpoint_State{};
  endpoint.socket_handle = fake::open_for_test(true);
  endpoint.socket_number = m.socket_number;
  std::memcpy(endpoint.network_number, m.network_number, 4);
  endpoint.own_address = m.own_address;
  endpoint.instance_id = m.instance_id;
}

std::string describe(const Case& c) {
  const std::size_t shown = c.datagram.size() < 40 ? c.datagram.size() : 40;
  return "own_address " + model::hex(reinterpret_cast<const unsigned char*>(&c.prior.own_address), 4) +
         ", instance_id " + model::hex(reinterpret_cast<const unsigned char*>(&c.prior.instance_id), 4) +
         ", sender " + model::hex(reinterpret_cast<const unsigned char*>(&c.sender), 4) +
         (c.waiting ? "" : ", nothing waiting") + ", datagram of " +
         std::to_string(c.datagram.size()) + " bytes: " +
         model::hex(c.datagram.data(), shown) + "\n";
}

// Takes one poll for datagram from sender and checks everything the rules
// say of it; "" when all holds.
std::string check_poll(model::Endpoint& m, const model::Bytes* datagram,
                       std::uint32_t sender, const Case& c) {
  fake::Guarded_Buffer buffer(model::Host_Buffer_Size, c.fill);
  if (c.stale_probe) {
    const model::Bytes probe = probe_of(m.instance_id);
    std::copy(probe.begin(), probe.end(), buffer.data() + Datagram_At);
  }
  fake::set_host_buffer(buffer.data(), buffer.size());
  if (datagram) fake::arrive(sender, *datagram);
  const Endpoint_State before = endpoint;
  const model::Poll expected = model::poll(m, datagram, sender, buffer.bytes());

  const int result = corvid_get_outstanding_buffer(buffer.data());
  std::string fault;
  if (result != expected.result)
    fault += "returned " + std::to_string(result) + ", expected " +
             std::to_string(expected.result) + "\n";
  fault += model::compare(expected.buffer, buffer.data());
  fault += buffer.overrun();
  if (endpoint.own_address != m.own_address) fault += "own_address is not as the rules say\n";
  if (endpoint.socket_number != before.socket_number ||
      std::memcmp(endpoint.network_number, before.network_number, 4) != 0 ||
      endpoint.instance_id != before.instance_id ||
      endpoint.socket_handle != before.socket_handle)
    fault += "a poll changed the endpoint beyond own_address\n";
  if (fake::waiting() != 0) fault += "the datagram was left waiting\n";
  for (const std::string& f : fake::faults()) fault += f + "\n";
  fake::set_host_buffer(nullptr, 0);
  return fault;
}

}  // namespace

std::string run_receive_case(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Case c = read_case(in);
  fake::reset();
  set_endpoint(c.prior);
  model::Endpoint m = c.prior;

  std::string fault = check_poll(m, c.waiting ? &c.datagram : nullptr, c.sender, c);
  if (!fault.empty()) return describe(c) + fault;
  // Whatever came before, a good packet still gets through.
  const model::Bytes good = {1, 'o', 'k'};
  fault = check_poll(m, &good, Good_Sender, c);
  if (!fault.empty()) return describe(c) + "then a good packet:\n" + fault;
  return "";
}

}  // namespace fuzz
