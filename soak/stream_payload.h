// What every soak datagram carries, so that a receiver can tell who sent it,
// which of theirs it was, and whether it arrived intact; and the record of
// one datagram that hosts and observers write for the checker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soak {

enum Payload_Type : std::uint8_t { Broadcast_Payload = 0, Directed_Payload = 1 };

// Magic, sender, type, sequence, length, then filler and a checksum.
constexpr std::size_t Payload_Head = 10;
constexpr std::size_t Checksum_Size = 4;
constexpr std::size_t Min_Payload = Payload_Head + Checksum_Size;
// Below a link's MTU, so that no datagram is fragmented.
constexpr std::size_t Max_Payload = 1200;

struct Tag {
  std::uint8_t sender = 0;
  std::uint8_t type = 0;
  std::uint32_t sequence = 0;
};

// Fills data[0..length) (Min_Payload to Max_Payload bytes) for tag.
void write_payload(const Tag& tag, unsigned char* data, std::size_t length);

enum class Verdict { Intact, Foreign, Bad_Checksum };

// Foreign: not a soak payload, or its length field disagrees with length.
Verdict read_payload(const unsigned char* data, std::size_t length, Tag& tag);

// One datagram as a record in a file: sender, type, two spare bytes, then
// the sequence number, little-endian.
constexpr std::size_t Record_Size = 8;
void write_record(const Tag& tag, unsigned char* record);
Tag read_record(const unsigned char* record);

}  // namespace soak
