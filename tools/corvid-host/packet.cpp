#include "packet.h"

namespace host {

namespace {

struct Field {
  const char* key;
  std::size_t at;
  std::size_t size;
};

constexpr Field Fields[] = {
    {"checksum", 0, 2},   {"length", 2, 2},     {"control", 4, 1},
    {"type", 5, 1},       {"dest_net", 6, 4},   {"dest_node", 10, 6},
    {"dest_socket", 16, 2}, {"src_net", 18, 4}, {"src_node", 22, 6},
    {"src_socket", 28, 2},
};

constexpr std::size_t Length_At = 2;
constexpr std::size_t Source_Node_At = 22;

}  // namespace

Bytes packet_data(const Buffer& buffer) {
  const std::size_t length =
      static_cast<std::size_t>(buffer[Length_At]) << 8 | buffer[Length_At + 1];
  if (length <= Header_Size) return {};
  const std::size_t end = length < Buffer_Size ? length : Buffer_Size;
  return Bytes(buffer.begin() + Header_Size, buffer.begin() + end);
}

std::string source_node_hex(const Buffer& buffer) {
  return to_hex(buffer.data() + Source_Node_At, Node_Size);
}

std::string describe_packet(const Buffer& buffer) {
  std::string out;
  for (const Field& f : Fields)
    out += std::string(f.key) + "=" + to_hex(buffer.data() + f.at, f.size) + " ";
  const Bytes data = packet_data(buffer);
  return out + "data=" + to_hex(data.data(), data.size());
}

}  // namespace host
