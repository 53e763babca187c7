// What every per-call benchmark works on: a three-host namespace LAN with
// this process inside host 0, where the library's socket lives; host 1 is
// the destination of every send; host 2 holds the raw socket, set up and
// bound as the library's is, so both sides send over equal paths.
#pragma once

#include <cstdint>
#include <memory>

#include "lan.h"

struct World {
  std::unique_ptr<lan::Lan> lan;
  int raw = -1;   // host 2, set up like the library's socket
  int sink = -1;  // host 1, bound to 8054 and never read: it fills, then drops
  int feeder = -1;  // host 1, queues datagrams for the poll benchmarks
  std::uint32_t library_host = 0;  // addresses in network byte order
  std::uint32_t destination = 0;
  std::uint32_t raw_host = 0;
};

World& world();
// Builds the LAN, enters host 0, opens and listens with the library and
// checks that a broadcast comes back delivered; false with a reason printed.
bool make_world();
void end_world();
// Empties the library's and the raw socket's receive queues.
void drain_receivers();
