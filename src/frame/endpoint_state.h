// The one endpoint a loaded library keeps for its host, shared by every
// export. The host makes one call at a time, so there are no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/socket_layer.h"
#include "transport/wire.h"

// As many as the socket layer reads: past a shorter list there is nothing
// left to rank by (what is down, loopback or point-to-point is already
// left out), so the LAN listed last would be reached by nothing.
constexpr std::size_t Max_Fallback_Addresses = 1024;

// What the no-route fallback knows of this machine's interfaces.
struct Fallback_State {
  Interface_Address listed[Max_Fallback_Addresses];
  std::size_t count;
  bool read_once;
  std::uint32_t read_at;  // clock_milliseconds() of the last reading
  // The first listed address of each segment that has a broadcast address,
  // in the list's order: found once a reading, for every broadcast after.
  std::uint16_t segment_first[Max_Fallback_Addresses];
  std::size_t segments;
  // The latest limited broadcast left by the fallback, not by a route.
  bool in_use;
  // The listed address that broadcast left from first.
  std::uint32_t first_sender;
  // How many more addresses it left from: the copies of it that come back
  // to this machine and are kept from the host.
  std::size_t copies;
};

struct Endpoint_State {
  Socket_Handle socket_handle;
  // Echoed in received headers as the host gave it, never byte-swapped.
  std::uint16_t socket_number;
  // Kept in the order the host gave its bytes.
  unsigned char network_number[Network_Number_Size];
  // Learnt from the echo of our own probe; 0 until then.
  std::uint32_t own_address;
  // Tells our probe apart from other machines'; drawn at the first open, as
  // nothing reads it before, and fixed for the whole load from then on.
  std::uint32_t instance_id;
  bool identified;
  // The socket library was started by this opening and is stopped by its
  // close.
  bool socket_library_started;
  // Listening since the last open, until its close: while own_address is
  // unknown, the probe goes again now and then.
  bool probing;
  std::uint32_t probe_sent_at;  // clock_milliseconds() of the last probe
  Fallback_State fallback;
};

extern Endpoint_State endpoint;

// Called by the platform's unload notification, which calls the socket
// library only to close a socket the host left open; a process that is
// ending need not unload at all. The load notification does nothing.
void endpoint_unload();

// 32 bits from the system's entropy source, defined beside the platform's
// load notification and called only outside it.
std::uint32_t system_random_bits();

// Closes the socket if one is open, and stops the socket library if this
// opening started it; what was learnt and stored stays.
void endpoint_close();

// instance_id from 32 random bits: two 15-bit draws in the two halves, so
// bits 15 and 31 are always 0.
std::uint32_t instance_id_from(std::uint32_t random_bits);
