#include "transport/wire.h"

#include <cstring>

const unsigned char Self_Node[Node_Size] = {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F};
const unsigned char Broadcast_Node[Node_Size] = {0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF};

namespace {

// The two bytes behind a peer's address: 8054 least significant byte first,
// the reverse of the order the port travels in.
constexpr std::size_t Node_Address_Size = 4;
const unsigned char Node_Suffix[2] = {Transport_Port & 0xFF,
                                      Transport_Port >> 8};

// Offsets in the IPX header.
constexpr std::size_t Checksum_At = 0;
constexpr std::size_t Length_At = 2;
constexpr std::size_t Transport_Control_At = 4;
constexpr std::size_t Packet_Type_At = 5;
constexpr std::size_t Destination_Network_At = 6;
constexpr std::size_t Destination_Node_At = 10;
constexpr std::size_t Destination_Socket_At = 16;
constexpr std::size_t Source_Network_At = 18;
constexpr std::size_t Source_Node_At = 22;
constexpr std::size_t Source_Socket_At = 28;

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

}  // namespace

std::optional<std::uint32_t> destination_for_node(const unsigned char* node,
                                                  std::uint32_t own_address) {
  if (std::memcmp(node, Broadcast_Node, Node_Address_Size) == 0)
    return std::nullopt;
  if (std::memcmp(node, Self_Node, Node_Address_Size) == 0) return own_address;
  return address_of(node);
}

void source_node_for(std::uint32_t sender, std::uint32_t own_address,
                     unsigned char* node) {
  // Until the own address is learnt it is 0, which a sender of 0.0.0.0 must
  // not match.
  if (own_address != 0 && sender == own_address)
    std::memcpy(node, Self_Node, Node_Address_Size);
  else
    std::memcpy(node, &sender, Node_Address_Size);
  std::memcpy(node + Node_Address_Size, Node_Suffix, sizeof Node_Suffix);
}

void write_header(unsigned char* buffer, const Header_Fields& fields) {
  const std::size_t length = fields.data_length + Header_Size;
  buffer[Checksum_At] = 0xFF;
  buffer[Checksum_At + 1] = 0xFF;
  // IPX carries its length most significant byte first.
  buffer[Length_At] = static_cast<unsigned char>(length >> 8);
  buffer[Length_At + 1] = static_cast<unsigned char>(length & 0xFF);
  buffer[Transport_Control_At] = 0;
  buffer[Packet_Type_At] = Packet_Type;
  std::memcpy(buffer + Destination_Network_At, fields.network_number,
              Network_Number_Size);
  std::memcpy(buffer + Destination_Node_At,
              fields.kind == Broadcast_Data ? Broadcast_Node : Self_Node,
              Node_Size);
  write_socket(buffer + Destination_Socket_At, fields.socket_number);
  std::memcpy(buffer + Source_Network_At, fields.network_number,
              Network_Number_Size);
  source_node_for(fields.sender, fields.own_address, buffer + Source_Node_At);
  write_socket(buffer + Source_Socket_At, fields.socket_number);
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

