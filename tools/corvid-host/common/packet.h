// Reading the IPX header the library writes in front of received data.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "corvid.h"
#include "common/hex.h"

namespace host {

// The smallest buffer the library may be given, so that a library writing
// past it is not hidden by spare room.
constexpr std::size_t Buffer_Size = CORVID_BUFFER_SIZE;
constexpr std::size_t Header_Size = CORVID_HEADER_SIZE;
constexpr std::size_t Node_Size = CORVID_NODE_SIZE;
using Buffer = std::array<unsigned char, Buffer_Size>;

// The data behind the header, as long as the length field says, within the
// buffer.
Bytes packet_data(const Buffer& buffer);
std::string source_node_hex(const Buffer& buffer);
// Every header field as key=hex of its bytes in buffer order, then data=.
std::string describe_packet(const Buffer& buffer);

}  // namespace host
