// What the check reads of an address alike on every platform.
#include "check/system/network.h"

#include <bitset>
#include <cstdio>

namespace host {

// The longest prefix that leaves a subnet its own broadcast address.
constexpr std::size_t Longest_Broadcast_Prefix = 30;

// Bytes in network order, as inet_ntop writes them.
std::string dotted(std::uint32_t address) {
  const auto* b = reinterpret_cast<const unsigned char*>(&address);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

// A contiguous mask's length is its count of one bits, in either byte order.
std::size_t prefix_length(std::uint32_t netmask) { return std::bitset<32>(netmask).count(); }

bool has_broadcast_address(const Interface& adapter) {
  return prefix_length(adapter.netmask) <= Longest_Broadcast_Prefix;
}

bool in_subnet(const Interface& adapter, std::uint32_t address) {
  return (adapter.address & adapter.netmask) == (address & adapter.netmask);
}

}  // namespace host
