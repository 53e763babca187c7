// What every send of the library goes through, and the address probe.
#pragma once

#include <cstddef>
#include <cstdint>

// Broadcasts one datagram to port 8054, by the fallback where the system
// has no route; whether it left.
bool broadcast_datagram(const void* datagram, std::size_t length);

// Broadcasts the probe that teaches this instance its own address.
void send_probe();
// While the own address is unknown after listen, a poll that finds nothing
// waiting sends the probe again, at most about once a second however often
// the host polls. Only a poll can take the echo, so sends never do.
void probe_again_while_unknown();

// The limited broadcast that the system refused for want of a route, sent
// to each of this machine's segments instead; whether it left by any.
bool broadcast_without_route(const void* datagram, std::size_t length);
// Whether a received datagram of kind from sender is a second copy of an
// own broadcast or probe, looped back from another of this machine's
// addresses that the fallback sent from.
bool is_fallback_copy(std::uint8_t kind, std::uint32_t sender);
// How many such copies the latest fallback broadcast makes.
std::size_t fallback_copies();
