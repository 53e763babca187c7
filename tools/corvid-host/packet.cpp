#include "packet.h"

namespace host {

namespace {

struct Field {
  const char* key;
  std::size_t at;
  std::size_t size;
};

constexpr Field Fields[] = {
    {"checksum", CORVID_CHECKSUM_AT, 2},
    {"length", CORVID_LENGTH_AT, 2},
    {"control", CORVID_CONTROL_AT, 1},
    {"type", CORVID_TYPE_AT, 1},
    {"dest_net", CORVID_DEST_NETWORK_AT, 4},
    {"dest_node", CORVID_DEST_NODE_AT, Node_Size},
    {"dest_socket", CORVID_DEST_SOCKET_AT, 2},
    {"src_net", CORVID_SRC_NETWORK_AT, 4},
    {"src_node", CORVID_SRC_NODE_AT, Node_Size},
    {"src_socket", CORVID_SRC_SOCKET_AT, 2},
};

}  // namespace

Bytes packet_data(const Buffer& buffer) {
  const std::size_t length =
      static_cast<std::size_t>(buffer[CORVID_LENGTH_AT]) << 8 | buffer[CORVID_LENGTH_AT + 1];
  if (length <= Header_Size) return {};
  const std::size_t end = length < Buffer_Size ? length : Buffer_Size;
  return Bytes(buffer.begin() + Header_Size, buffer.begin() + end);
}

std::string source_node_hex(const Buffer& buffer) {
  return to_hex(buffer.data() + CORVID_SRC_NODE_AT, Node_Size);
}

std::string describe_packet(const Buffer& buffer) {
  std::string out;
  for (const Field& f : Fields)
    out += std::string(f.key) + "=" + to_hex(buffer.data() + f.at, f.size) + " ";
  const Bytes data = packet_data(buffer);
  return out + "data=" + to_hex(data.data(), data.size());
}

}  // namespace host
