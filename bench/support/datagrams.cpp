#include "datagrams.h"

#include <algorithm>
#include <cstring>

#include "transport/wire.h"

namespace bench {

Bytes payload(int length, unsigned char seed) {
  Bytes bytes(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < bytes.size(); ++i)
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
  Bytes node(Node_Size);
  std::memcpy(node.data(), &address, sizeof address);
  node[4] = Transport_Port & 0xFF;
  node[5] = Transport_Port >> 8;
  return node;
}

}  // namespace bench
