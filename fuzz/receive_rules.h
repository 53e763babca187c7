// The receive rules written out afresh, to check the library against: what
// one poll must hand the host for a datagram, byte by byte. Deliberately
// shares no code and no constants with src/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t Host_Buffer_Size = 2047;
constexpr std::size_t Header_Size = 30;

// What the receive rules read, and own_address, which they may change.
struct Endpoint {
  // The addresses the machine's system calls its own; only an echo from
  // one of them teaches the own address.
  std::vector<std::uint32_t> local_addresses;
  std::uint32_t own_address = 0;
  unsigned char network_number[4] = {0, 0, 0, 0};
  std::uint16_t socket_number = 0;
  std::uint32_t instance_id = 0;
};

// The host's buffer after a poll, as far as the rules pin it down: its
// first fixed bytes; what lies behind them is the library's scratch.
struct Expected_Buffer {
  Bytes bytes;
  std::size_t fixed;
};

struct Poll {
  int result;
  Expected_Buffer buffer;
};

// The 30 header bytes for a datagram of kind 0 or 1 with data_length bytes
// behind its kind, from sender (network byte order); the source node is
// This_Node for the own address, 0.0.0.0 and 127.0.0.0/8.
Bytes header_for(unsigned char kind, std::size_t data_length,
                 std::uint32_t sender, const Endpoint& endpoint);

// One poll taking datagram (null: nothing waiting, or no socket) from sender
// into a buffer that held before; own_address learnt as the rules say, from
// the echo of the own probe, never from 0.0.0.0 or 127.0.0.0/8.
Poll poll(Endpoint& endpoint, const Bytes* datagram, std::uint32_t sender,
          const Bytes& before);

// "" when actual (Host_Buffer_Size bytes) matches, else the differing
// offsets with both bytes in hex.
std::string compare(const Expected_Buffer& expected, const unsigned char* actual);

std::string hex(const unsigned char* bytes, std::size_t length);

}  // namespace model
