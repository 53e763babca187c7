// A plain UDP socket set up the way the library sets up its own, so that a
// raw system call on it is the fair counterpart of an export.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Made inside the named namespace: non-blocking, broadcast allowed, bound to
// 0.0.0.0:port. -1 when any step fails.
int library_like_socket(const std::string& name, std::uint16_t port);

// The receive the library makes, on a raw socket: into the host's buffer at
// the same offset, with the same capacity and flags. 1 when a datagram came.
int raw_receive(int socket, unsigned char* host_buffer);

}  // namespace bench
