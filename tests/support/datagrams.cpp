/*
 * Builds test payloads, datagrams and nodes as plain byte vectors, and prints bytes as hex.
 */
#include "datagrams.h"

#include <algorithm>
#include <cstring>

namespace lan {

Bytes pattern(std::size_t length, unsigned char seed) {
  Bytes bytes(length);
  // The cast wraps at 256: seed 0 gives 0, 7, 14, and index 37 gives 259 - 256 = 3. The sequence
  // repeats after 256 bytes.
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<unsigned char>(seed + i * 7);
  return bytes;
}

Bytes with_kind(unsigned char kind, const Bytes& data) {
  Bytes datagram(data.size() + 1);
  datagram[0] = kind;
  std::copy(data.begin(), data.end(), datagram.begin() + 1);
  return datagram;
}

Bytes node_of(std::uint32_t address) {
  Bytes node(6);
  std::memcpy(node.data(), &address, sizeof address);
  node[4] = 0x76;  // 8054, least significant byte first
  node[5] = 0x1F;
  return node;
}

std::string hex(const unsigned char* bytes, std::size_t length,
                const char* between) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    if (i) out += between;
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string hex(const Bytes& bytes, const char* between) {
  return hex(bytes.data(), bytes.size(), between);
}

}  // namespace lan
