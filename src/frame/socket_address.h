// What both socket twins write alike on the system's own socket types: the
// address of a port. Each twin includes its system's socket headers first.
#pragma once

#include <cstdint>
#include <cstring>

// The address in network byte order, the port in host order, as the socket
// layer takes them.
inline sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  return to;
}
