// The one endpoint a loaded library keeps for its host, shared by every
// export. The host makes one call at a time, so there are no locks.
#pragma once

#include <cstdint>

#include "frame/socket_layer.h"
#include "transport/wire.h"

struct Endpoint_State {
  Socket_Handle socket_handle;
  // Echoed in received headers as the host gave it, never byte-swapped.
  std::uint16_t socket_number;
  // Kept in the order the host gave its bytes.
  unsigned char network_number[Network_Number_Size];
  // Learnt from the echo of our own probe; 0 until then.
  std::uint32_t own_address;
  // Tells our probe apart from other machines'; fixed for the whole load.
  std::uint32_t instance_id;
  // The probe's send at listen failed (no network yet, a firewall); it is
  // sent again by the next call that reaches the socket.
  bool probe_unsent;
};

extern Endpoint_State endpoint;

// Called by the platform's load and unload notifications. random_bits come
// from the system's entropy source. The unload stops the socket library only
// if the load started it; a process that is ending need not unload at all.
void endpoint_load(std::uint32_t random_bits);
void endpoint_unload();

// Closes the socket if one is open; what was learnt and stored stays.
void endpoint_close();

// instance_id from 32 random bits: two 15-bit draws in the two halves, so
// bits 15 and 31 are always 0.
std::uint32_t instance_id_from(std::uint32_t random_bits);
