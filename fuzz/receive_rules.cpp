#include "receive_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace model {

namespace {

constexpr std::size_t Datagram_At = 29;
constexpr std::size_t Largest_Datagram = Host_Buffer_Size - Datagram_At;
constexpr std::size_t Smallest_Datagram = 2;
constexpr std::size_t Probe_Size = 5;
constexpr std::size_t Differences_Shown = 8;

const unsigned char All_Nodes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char This_Node[6] = {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F};

void put(Bytes& to, const unsigned char* from, std::size_t length) {
  to.insert(to.end(), from, from + length);
}

void put_socket(Bytes& to, std::uint16_t socket_number) {
  to.push_back(static_cast<unsigned char>(socket_number));
  to.push_back(static_cast<unsigned char>(socket_number >> 8));
}

bool carries_own_identifier(const Bytes& probe, std::uint32_t id) {
  if (probe.size() < Probe_Size) return false;
  for (int i = 0; i < 4; ++i)
    if (probe[1 + i] != static_cast<unsigned char>(id >> (8 * i))) return false;
  return true;
}

// 0.0.0.0 and 127.0.0.0/8: what comes from there came from this machine
// without a network, and no peer could send to it.
bool is_off_network(std::uint32_t sender) {
  return sender == 0 || reinterpret_cast<const unsigned char*>(&sender)[0] == 127;
}

// Offsets 0 to 28 stay as they were unless a packet is delivered.
Expected_Buffer untouched_head(const Bytes& before) { return {before, Datagram_At}; }

}  // namespace

Bytes header_for(unsigned char kind, std::size_t data_length,
                 std::uint32_t sender, const Endpoint& endpoint) {
  const std::size_t length = data_length + Header_Size;
  Bytes h = {0xFF, 0xFF, static_cast<unsigned char>(length >> 8),
             static_cast<unsigned char>(length), 0x00, 0x04};
  put(h, endpoint.network_number, 4);
  put(h, kind == 0 ? All_Nodes : This_Node, 6);
  put_socket(h, endpoint.socket_number);
  put(h, endpoint.network_number, 4);
  // An unknown own address (0) is never matched as such.
  if ((endpoint.own_address != 0 && sender == endpoint.own_address) ||
      is_off_network(sender))
    put(h, This_Node, 4);
  else
    put(h, reinterpret_cast<const unsigned char*>(&sender), 4);
  put(h, This_Node + 4, 2);
  put_socket(h, endpoint.socket_number);
  return h;
}

Poll poll(Endpoint& endpoint, const Bytes* datagram, std::uint32_t sender,
          const Bytes& before) {
  Poll nothing{0, untouched_head(before)};
  if (!datagram || datagram->size() > Largest_Datagram ||
      datagram->size() < Smallest_Datagram)
    return nothing;
  const unsigned char kind = (*datagram)[0];
  if (kind == 2) {
    const auto& local = endpoint.local_addresses;
    if (endpoint.own_address == 0 && !is_off_network(sender) &&
        carries_own_identifier(*datagram, endpoint.instance_id) &&
        std::find(local.begin(), local.end(), sender) != local.end())
      endpoint.own_address = sender;
    return nothing;
  }
  if (kind > 2) return nothing;

  Bytes packet = header_for(kind, datagram->size() - 1, sender, endpoint);
  packet.insert(packet.end(), datagram->begin() + 1, datagram->end());
  return {1, {packet, packet.size()}};
}

std::string compare(const Expected_Buffer& expected, const unsigned char* actual) {
  std::string differences;
  if (std::memcmp(expected.bytes.data(), actual, expected.fixed) == 0) return differences;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < expected.fixed && shown < Differences_Shown; ++i) {
    if (expected.bytes[i] == actual[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "  offset %zu: expected %02X, got %02X\n", i,
                  expected.bytes[i], actual[i]);
    differences += line;
    ++shown;
  }
  return differences;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
    out += two;
  }
  return out;
}

}  // namespace model
