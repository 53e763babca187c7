// What the kernel inside a host's namespace shows about its traffic, for
// tests that must know a datagram has arrived or been dropped without asking
// the host: protocol counters and the bytes waiting on a bound port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// snmp_counters(ns, protocol), the one reader of /proc/net/snmp.
#include "udp_counters.h"

// Bytes the kernel holds for the UDP socket bound to port, as /proc/net/udp
// reports them; 0 when none waits or no socket is bound there.
long long udp_bytes_queued(const std::string& ns, std::uint16_t port);

// Checks condition every few milliseconds until it holds or timeout_ms have
// passed; whether it held.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 2000);

// The output of a command line run in namespace ns (ip netns exec).
std::string output_in(const std::string& ns, const std::string& command);
