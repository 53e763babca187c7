// What both network twins do alike with a socket of the tool's own: the
// address of port 8054, and a UDP socket allowed to broadcast. Each twin
// includes its system's socket header first; the socket's type is the
// system's (SOCKET, int), and an invalid one is handed back as socket()
// gave it.
#pragma once

#include <cstdint>

#include "check/system/network.h"

namespace host {

// Port 8054 at address, which is in network byte order.
inline sockaddr_in port_address(std::uint32_t address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(Corvid_Port);
  to.sin_addr.s_addr = address;
  return to;
}

// Winsock takes the option as chars, BSD sockets as anything; an int is
// what both read.
inline auto broadcast_socket() {
  const auto s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
  return s;
}

}  // namespace host
