#include "transport/wire.h"

#include <cstring>

constexpr unsigned char Self_Node[Node_Size] = CORVID_SELF_NODE;
constexpr unsigned char Broadcast_Node[Node_Size] = CORVID_BROADCAST_NODE;

namespace {

// The two bytes behind a peer's address: 8054 least significant byte first,
// the reverse of the order the port travels in.
constexpr std::size_t Node_Address_Size = 4;
const unsigned char Node_Suffix[2] = {Transport_Port & 0xFF,
                                      Transport_Port >> 8};

constexpr std::uint8_t Packet_Type = 4;

std::uint32_t address_of(const unsigned char* bytes) {
  std::uint32_t address;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

// Socket numbers are echoed as the host's little-endian 16-bit value.
void write_socket(unsigned char* at, std::uint16_t socket_number) {
  at[0] = static_cast<unsigned char>(socket_number & 0xFF);
  at[1] = static_cast<unsigned char>(socket_number >> 8);
}

void write_u32_le(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// What a header holds whatever the datagram and the endpoint: the checksum
// IPX leaves unused, transport control 0, the packet type, and the
// destination node, which is every machine for a broadcast and this one for
// directed data. There is one for each kind, copied in one block, and the
// fields left are written over it.
struct Fixed_Header {
  unsigned char bytes[Header_Size];
};

constexpr Fixed_Header fixed_header(const unsigned char (&destination)[Node_Size]) {
  Fixed_Header header{};
  header.bytes[CORVID_CHECKSUM_AT] = 0xFF;
  header.bytes[CORVID_CHECKSUM_AT + 1] = 0xFF;
  header.bytes[CORVID_CONTROL_AT] = 0;
  header.bytes[CORVID_TYPE_AT] = Packet_Type;
  for (std::size_t i = 0; i < Node_Size; ++i)
    header.bytes[CORVID_DEST_NODE_AT + i] = destination[i];
  return header;
}

constexpr Fixed_Header Broadcast_Header = fixed_header(Broadcast_Node);
constexpr Fixed_Header Directed_Header = fixed_header(Self_Node);

}  // namespace

std::uint32_t destination_for_node(const unsigned char* node,
                                   std::uint32_t own_address) {
  const std::uint32_t address = address_of(node);
  if (address == address_of(Broadcast_Node)) return No_Destination;
  if (address == address_of(Self_Node)) return own_address;
  return address;
}

bool is_off_network(std::uint32_t address) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  return address == 0 || bytes[0] == 127;
}

// What comes from loopback is this machine's own. So is what comes from
// 0.0.0.0 as a rule: Linux, and Wine on it, send from there while the
// interface has no address yet. Another machine without an address could
// not be answered anyway, since a send to 0.0.0.0 is refused.
void source_node_for(std::uint32_t sender, std::uint32_t own_address,
                     unsigned char* node) {
  if (sender == own_address || is_off_network(sender))
    std::memcpy(node, Self_Node, Node_Address_Size);
  else
    std::memcpy(node, &sender, Node_Address_Size);
  std::memcpy(node + Node_Address_Size, Node_Suffix, sizeof Node_Suffix);
}

void write_header(unsigned char* buffer, const Header_Fields& fields) {
  // Read once: for all the compiler knows the buffer could be where the
  // fields are, and it would read them again after every byte written.
  unsigned char network[Network_Number_Size];
  std::memcpy(network, fields.network_number, Network_Number_Size);
  const std::uint16_t socket_number = fields.socket_number;
  const std::size_t length = fields.data_length + Header_Size;
  std::memcpy(buffer,
              fields.kind == Broadcast_Data ? Broadcast_Header.bytes : Directed_Header.bytes,
              Header_Size);
  // IPX carries its length most significant byte first.
  buffer[CORVID_LENGTH_AT] = static_cast<unsigned char>(length >> 8);
  buffer[CORVID_LENGTH_AT + 1] = static_cast<unsigned char>(length & 0xFF);
  std::memcpy(buffer + CORVID_DEST_NETWORK_AT, network, Network_Number_Size);
  write_socket(buffer + CORVID_DEST_SOCKET_AT, socket_number);
  std::memcpy(buffer + CORVID_SRC_NETWORK_AT, network, Network_Number_Size);
  source_node_for(fields.sender, fields.own_address, buffer + CORVID_SRC_NODE_AT);
  write_socket(buffer + CORVID_SRC_SOCKET_AT, socket_number);
}

void write_probe(unsigned char* probe, std::uint32_t instance_id) {
  probe[0] = Address_Probe;
  write_u32_le(probe + 1, instance_id);
}

bool is_own_probe(const unsigned char* datagram, std::size_t length,
                  std::uint32_t instance_id) {
  // A shorter probe would be compared with whatever the buffer held before.
  if (length < Probe_Size) return false;
  unsigned char expected[Probe_Size];
  write_probe(expected, instance_id);
  return std::memcmp(datagram, expected, Probe_Size) == 0;
}

