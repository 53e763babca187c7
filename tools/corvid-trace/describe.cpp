#include "describe.h"

#include <cstddef>

namespace trace {

namespace {

constexpr int Node_Size = 6;
constexpr int Network_Size = 4;
constexpr int Header_Size = 30;
// What one delivered packet carries at most behind its header.
constexpr int Most_Data_Delivered = 2017;

struct Field {
  const char* key;
  std::size_t at;
  std::size_t size;
};

// The IPX header as corvid writes it ahead of the data, in buffer order.
constexpr Field Header_Fields[] = {
    {"checksum", 0, 2},     {"length", 2, 2},   {"control", 4, 1},
    {"type", 5, 1},         {"dest_net", 6, 4}, {"dest_node", 10, 6},
    {"dest_socket", 16, 2}, {"src_net", 18, 4}, {"src_node", 22, 6},
    {"src_socket", 28, 2},
};
constexpr std::size_t Length_At = 2;

void put_shown_bytes(Line& line, const unsigned char* bytes, int length) {
  const int shown = length < Shown_Data_Bytes ? length : Shown_Data_Bytes;
  put_hex_bytes(line, bytes, static_cast<std::size_t>(shown));
  if (length > shown) put_text(line, "..");
}

// key=HEX of size bytes, or key=null for a null pointer.
void describe_bytes(Line& line, const char* key, const unsigned char* bytes,
                    std::size_t size) {
  put_text(line, key);
  put_char(line, '=');
  if (bytes)
    put_hex_bytes(line, bytes, size);
  else
    put_text(line, "null");
}

}  // namespace

// The header's length counts the header too, in network byte order.
int packet_data_length(const unsigned char* buffer) {
  const int length = buffer[Length_At] << 8 | buffer[Length_At + 1];
  if (length <= Header_Size) return 0;
  const int data = length - Header_Size;
  return data < Most_Data_Delivered ? data : Most_Data_Delivered;
}

void describe_socket_number(Line& line, int socket_number) {
  put_text(line, "socket=");
  put_hex_number(line, static_cast<std::uint32_t>(socket_number), 4);
}

void describe_data(Line& line, const void* data, int length) {
  put_text(line, "length=");
  put_decimal(line, length);
  if (length <= 0) return;
  put_text(line, " data=");
  if (!data) {
    put_text(line, "null");
    return;
  }
  put_shown_bytes(line, static_cast<const unsigned char*>(data), length);
}

void describe_node(Line& line, const char* key, const unsigned char* node) {
  describe_bytes(line, key, node, Node_Size);
}

void describe_network(Line& line, const unsigned char* address) {
  describe_bytes(line, "network", address, Network_Size);
}

void describe_packet(Line& line, const unsigned char* buffer) {
  for (const Field& field : Header_Fields) {
    put_text(line, field.key);
    put_char(line, '=');
    put_hex_bytes(line, buffer + field.at, field.size);
    put_char(line, ' ');
  }
  const int length = packet_data_length(buffer);
  put_text(line, "data_length=");
  put_decimal(line, length);
  if (length == 0) return;
  put_text(line, " data=");
  put_shown_bytes(line, buffer + Header_Size, length);
}

}  // namespace trace
