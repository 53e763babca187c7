// What the check reports about this machine's IPv4 set-up, asked of the
// system directly rather than of the library, which sees none of it. One
// implementation per platform: network_linux.cpp, network_win32.cpp; what
// both read alike of an address is in network.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvid.h"

namespace host {

constexpr std::uint16_t Corvid_Port = CORVID_PORT;

// Addresses in network byte order.
struct Interface {
  std::string name;
  std::uint32_t address;
  std::uint32_t netmask;
  std::uint32_t broadcast;
  // The interface metric, by which Windows picks the adapter that carries
  // broadcasts; Linux has none.
  std::optional<unsigned long> metric;
  // A tun or tap device, as VPNs make on Linux (tinc, OpenVPN, ZeroTier,
  // n2n), which Linux tells; Windows' adapter list does not (a TAP adapter
  // calls itself Ethernet, and Wine lists a tap as one), so there never.
  bool tun_or_tap = false;
};

std::vector<Interface> ipv4_interfaces();

// The source address the system picks for a datagram to 255.255.255.255,
// which names the interface that broadcasts leave by; none when there is no
// route for them. Sends nothing.
std::optional<std::uint32_t> broadcast_source();

// Sends data as corvid's broadcast to 255.255.255.255 port 8054 out of the
// adapter of from only, from a socket of the tool's own, whatever the routes
// say; false when the system would not send it.
bool broadcast_out_of(const Interface& from, const std::string& data);

// Sends an empty datagram, which corvid drops as too short, to
// 255.255.255.255 port 8054 from a socket of the tool's own. The system's
// reason when it refused the send as its firewall does; none when the
// datagram left, or failed for another reason, such as no route.
std::optional<std::string> refused_send();

// Why a bind of port 8054 fails, which the library's listen does not tell:
// the port is held by another program, refused to this one (a reserved
// range, a port kept for root), or failed otherwise.
enum class Port_Bind { Free, Held, Refused, Failed };
struct Port_Probe {
  Port_Bind outcome = Port_Bind::Free;
  std::string reason;  // the system's words, but for Free
};

// Binds port 8054 on every address from a socket of the tool's own, set up
// as the library sets up its own, and closes it again. Sends nothing.
Port_Probe probe_port_bind();

std::string dotted(std::uint32_t address);
std::size_t prefix_length(std::uint32_t netmask);
// A /31 or /32 address is a point-to-point link's, with no broadcast address
// of its own.
bool has_broadcast_address(const Interface& adapter);
bool in_subnet(const Interface& adapter, std::uint32_t address);

}  // namespace host
