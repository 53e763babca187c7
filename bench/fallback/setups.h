// The machines that the fallback benchmark makes of host 0 of its LAN, one
// after the other: the LAN with a route for the limited broadcast, then
// without one on 1, 2, 4 and 8 subnets, then with 256 and 1024 addresses.
// What the fallback sees of a machine is the system's list of its own
// addresses: a subnet is a segment it sends each broadcast to, and every
// listed address is looked through on every broadcast and on every
// received broadcast while the fallback is in use.
#pragma once

#include <string>
#include <vector>

#include "lan.h"

struct Setup {
  std::string name;
  bool routed;
  // The datagrams one broadcast puts out, and what the fallback sends of
  // them by sendmsg (none with a route).
  int datagrams;
  int fallback_sends;
  // That the system lists, loopback's included.
  int addresses;
};

const std::vector<Setup>& setups();

// Makes host 0 of lan the machine of setups()[index] from that of the one
// before it (the first from a fresh LAN); throws when a line fails.
void make_setup(lan::Lan& lan, std::size_t index);

// Gives host 0 its default route back, or takes it away again: a machine
// without a route beside its twin with one.
void give_route(lan::Lan& lan, bool route);

// Why host 0 is not the machine setup says (the route for the limited
// broadcast, the addresses listed), or empty when it is.
std::string setup_mismatch(const lan::Lan& lan, const Setup& setup);
