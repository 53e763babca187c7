#include "common/packet.h"

#include "header_fields.h"

namespace host {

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
  for (const corvid_tools::Header_Field& f : corvid_tools::Header_Fields)
    out += std::string(f.key) + "=" + to_hex(buffer.data() + f.at, f.size) + " ";
  const Bytes data = packet_data(buffer);
  return out + "data=" + to_hex(data.data(), data.size());
}

}  // namespace host
