#include "describe.h"

#include <cstddef>
#include <cstring>

#include "header_fields.h"

namespace trace {

namespace {

constexpr int Node_Size = CORVID_NODE_SIZE;
constexpr int Network_Size = 4;
constexpr int Header_Size = CORVID_HEADER_SIZE;
// What one delivered packet carries at most behind its header.
constexpr int Most_Data_Delivered = CORVID_MAX_RECEIVED_DATA;


// The quote is left out so that the text's end stays plain.
bool printable(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"';
}

// Mostly text: names, chat and commands; binary data would show as dots.
bool shown_as_text(const unsigned char* bytes, int shown) {
  int printables = 0;
  for (int i = 0; i < shown; ++i) printables += printable(bytes[i]) ? 1 : 0;
  return 2 * printables >= shown;
}

void put_shown_bytes(Line& line, const unsigned char* bytes, int length) {
  const int shown = length < Shown_Data_Bytes ? length : Shown_Data_Bytes;
  put_hex_bytes(line, bytes, static_cast<std::size_t>(shown));
  if (length > shown) put_text(line, "..");
  if (!shown_as_text(bytes, shown)) return;
  put_text(line, " \"");
  for (int i = 0; i < shown; ++i)
    put_char(line, printable(bytes[i]) ? static_cast<char>(bytes[i]) : '.');
  put_char(line, '"');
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
  const int length = buffer[CORVID_LENGTH_AT] << 8 | buffer[CORVID_LENGTH_AT + 1];
  if (length <= Header_Size) return 0;
  const int data = length - Header_Size;
  return data < Most_Data_Delivered ? data : Most_Data_Delivered;
}

bool from_this_machine(const unsigned char* buffer) {
  const unsigned char self[Node_Size] = CORVID_SELF_NODE;
  return std::memcmp(buffer + CORVID_SRC_NODE_AT, self, Node_Size) == 0;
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
  for (const corvid_tools::Header_Field& field : corvid_tools::Header_Fields) {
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
