#include "stream_payload.h"

namespace soak {

namespace {

constexpr unsigned char Magic[2] = {0xC5, 0x0A};

std::uint32_t read32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void write32(std::uint32_t value, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// FNV-1a: cheap, and any flipped or shifted byte changes it.
std::uint32_t checksum(const unsigned char* data, std::size_t length) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace

void write_payload(const Tag& tag, unsigned char* data, std::size_t length) {
  data[0] = Magic[0];
  data[1] = Magic[1];
  data[2] = tag.sender;
  data[3] = tag.type;
  write32(tag.sequence, data + 4);
  data[8] = static_cast<unsigned char>(length);
  data[9] = static_cast<unsigned char>(length >> 8);
  // Filler that differs with every datagram, so that one mixed up with
  // another fails its checksum.
  std::uint32_t state = tag.sequence * 2654435761u + tag.sender;
  for (std::size_t i = Payload_Head; i < length - Checksum_Size; ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = static_cast<unsigned char>(state >> 16);
  }
  write32(checksum(data, length - Checksum_Size), data + length - Checksum_Size);
}

Verdict read_payload(const unsigned char* data, std::size_t length, Tag& tag) {
  if (length < Min_Payload || data[0] != Magic[0] || data[1] != Magic[1] ||
      (data[8] | (data[9] << 8)) != static_cast<int>(length))
    return Verdict::Foreign;
  tag.sender = data[2];
  tag.type = data[3];
  tag.sequence = read32(data + 4);
  const std::size_t body = length - Checksum_Size;
  return read32(data + body) == checksum(data, body) ? Verdict::Intact
                                                     : Verdict::Bad_Checksum;
}

void write_record(const Tag& tag, unsigned char* record) {
  record[0] = tag.sender;
  record[1] = tag.type;
  record[2] = record[3] = 0;
  write32(tag.sequence, record + 4);
}

Tag read_record(const unsigned char* record) {
  Tag tag;
  tag.sender = record[0];
  tag.type = record[1];
  tag.sequence = read32(record + 4);
  return tag;
}

}  // namespace soak
