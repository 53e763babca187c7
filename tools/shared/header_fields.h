// The fields of the header corvid writes in front of received data, in
// buffer order, under the keys that corvid-host's answers and corvid-trace's
// lines show them by.
#pragma once

#include <cstddef>

#include "corvid.h"

namespace corvid_tools {

struct Header_Field {
  const char* key;
  std::size_t at;
  std::size_t size;
};

constexpr Header_Field Header_Fields[] = {
    {"checksum", CORVID_CHECKSUM_AT, 2},
    {"length", CORVID_LENGTH_AT, 2},
    {"control", CORVID_CONTROL_AT, 1},
    {"type", CORVID_TYPE_AT, 1},
    {"dest_net", CORVID_DEST_NETWORK_AT, 4},
    {"dest_node", CORVID_DEST_NODE_AT, CORVID_NODE_SIZE},
    {"dest_socket", CORVID_DEST_SOCKET_AT, 2},
    {"src_net", CORVID_SRC_NETWORK_AT, 4},
    {"src_node", CORVID_SRC_NODE_AT, CORVID_NODE_SIZE},
    {"src_socket", CORVID_SRC_SOCKET_AT, 2},
};

}  // namespace corvid_tools
