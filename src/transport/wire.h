// The one wire format: a kind byte and what follows it, sent to UDP port
// 8054; and the translations between IPX node addresses, IPv4 addresses and
// the 30-byte IPX header a host expects in front of received data. Pure
// functions: everything they need comes in as arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvid.h"

constexpr std::uint16_t Transport_Port = CORVID_PORT;

enum Datagram_Kind : std::uint8_t {
  Broadcast_Data = CORVID_WIRE_BROADCAST,
  Directed_Data = 1,
  Address_Probe = 2,
};

constexpr std::size_t Node_Size = CORVID_NODE_SIZE;
constexpr std::size_t Network_Number_Size = 4;

// Senders build a datagram in a buffer of this size: the kind and the data.
constexpr std::size_t Max_Send_Data = CORVID_MAX_SEND_DATA;
constexpr std::size_t Send_Buffer_Size = Max_Send_Data + 1;

// A received datagram lands at this offset of the host's buffer, so that its
// data starts right behind the header written in front of it.
constexpr std::size_t Header_Size = CORVID_HEADER_SIZE;
constexpr std::size_t Datagram_Offset = Header_Size - 1;
constexpr std::size_t Receive_Buffer_Size = CORVID_BUFFER_SIZE;
constexpr std::size_t Max_Received_Datagram =
    Receive_Buffer_Size - Datagram_Offset;

constexpr std::size_t Probe_Size = 5;

// The IPv4 limited broadcast; every byte is FF, so byte order is moot.
constexpr std::uint32_t Limited_Broadcast = 0xFFFFFFFFu;

extern const unsigned char Self_Node[Node_Size];
extern const unsigned char Broadcast_Node[Node_Size];

// A send to 0.0.0.0 is refused on every platform (Windows refuses it, Linux
// and Wine would deliver it to this machine), so it stands for none.
constexpr std::uint32_t No_Destination = 0;

// Where a directed send to node goes: No_Destination for the broadcast
// node, own_address for Self_Node (No_Destination while it is unknown),
// else the address in its first four bytes.
std::uint32_t destination_for_node(const unsigned char* node,
                                   std::uint32_t own_address);

// Whether address is 0.0.0.0 or in 127.0.0.0/8: a sender no peer is.
bool is_off_network(std::uint32_t address);

// The node a datagram from sender shows as its source.
void source_node_for(std::uint32_t sender, std::uint32_t own_address,
                     unsigned char* node);

struct Header_Fields {
  std::uint8_t kind;  // Broadcast_Data or Directed_Data
  std::size_t data_length;
  std::uint32_t sender;
  const unsigned char* network_number;
  std::uint16_t socket_number;
  std::uint32_t own_address;
};

// Writes the 30 header bytes at buffer[0..29]; the kind is taken from the
// fields, since offset 29 is overwritten by the source socket.
void write_header(unsigned char* buffer, const Header_Fields& fields);

void write_probe(unsigned char* probe, std::uint32_t instance_id);

// Whether a received kind-2 datagram is the echo of the probe of instance_id.
bool is_own_probe(const unsigned char* datagram, std::size_t length,
                  std::uint32_t instance_id);

