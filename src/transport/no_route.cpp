// Broadcasts where the system has no route for 255.255.255.255 (Linux, and
// Wine on it, without a default route): one datagram for each segment this
// machine is on, and the copies that come back to it from its other
// addresses kept from the host, which would take them for other machines.
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

namespace {

// Interfaces come and go (a VPN, a cable), but the list is not read for
// every broadcast of a host that sends many a second.
constexpr std::uint32_t Relist_Interval_Ms = 1000;
// A list read while an adapter had no carrier yet (a Wi-Fi associating, a
// VPN adapter just made) lacks it, and every broadcast until the next
// reading would reach nothing, the host none the wiser. So a broadcast
// that reaches no segment reads the list again at once, but not more often
// than this: a machine with no network at all reads it at most 20 times a
// second, however often its host broadcasts.
constexpr std::uint32_t Unreached_Relist_Interval_Ms = 50;

std::uint32_t broadcast_of(const Interface_Address& a) {
  return a.address | ~a.netmask;
}

// The hosts' part of a netmask, in host byte order.
std::uint32_t host_part(std::uint32_t netmask) {
  const auto* b = reinterpret_cast<const unsigned char*>(&netmask);
  return ~((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
           (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
}

// /31 and /32 have no broadcast address: theirs would be a host's.
bool has_broadcast(const Interface_Address& a) {
  return host_part(a.netmask) > 1;
}

bool same_segment(const Interface_Address& a, const Interface_Address& b) {
  return broadcast_of(a) == broadcast_of(b) || (a.index != 0 && a.index == b.index);
}

// A segment reached by an address listed before it is one: the same subnet
// (two adapters on one LAN), or the same interface where the limited
// broadcast leaves by interface (an interface with addresses in two
// subnets). Compared once a reading, not for every broadcast.
void find_segments() {
  Fallback_State& f = endpoint.fallback;
  f.segments = 0;
  for (std::size_t i = 0; i < f.count; ++i) {
    if (!has_broadcast(f.listed[i])) continue;
    bool known = false;
    for (std::size_t s = 0; s < f.segments && !known; ++s)
      known = same_segment(f.listed[f.segment_first[s]], f.listed[i]);
    if (!known) f.segment_first[f.segments++] = static_cast<std::uint16_t>(i);
  }
}

// Reads the list unless the last reading is younger than interval; whether
// it read it.
bool relist_if_older_than(std::uint32_t interval) {
  Fallback_State& f = endpoint.fallback;
  const std::uint32_t now = clock_milliseconds();
  if (f.read_once && now - f.read_at < interval) return false;
  f.count = socket_list_interfaces(endpoint.socket_handle, f.listed,
                                   Max_Fallback_Addresses);
  f.read_once = true;
  f.read_at = now;
  find_segments();
  return true;
}

bool send_from(const Interface_Address& from, const void* datagram, std::size_t length) {
  Fallback_State& f = endpoint.fallback;
  if (!socket_broadcast_from(endpoint.socket_handle, datagram, length, from, Transport_Port))
    return false;
  if (f.first_sender == 0)
    f.first_sender = from.address;
  else
    ++f.copies;
  return true;
}

bool is_listed(std::uint32_t address) {
  const Fallback_State& f = endpoint.fallback;
  for (std::size_t i = 0; i < f.count; ++i)
    if (f.listed[i].address == address) return true;
  return false;
}

// The own address goes first, so that its segment's copy is the one that
// comes back from it, and the host takes it for its own; its segment is
// then not sent to again. Whether it left by any.
bool send_to_segments(const void* datagram, std::size_t length) {
  Fallback_State& f = endpoint.fallback;
  f.first_sender = 0;
  f.copies = 0;
  const Interface_Address* own = nullptr;
  for (std::size_t i = 0; i < f.count && !own; ++i)
    if (f.listed[i].address == endpoint.own_address && has_broadcast(f.listed[i]))
      own = &f.listed[i];
  if (own) send_from(*own, datagram, length);
  for (std::size_t s = 0; s < f.segments; ++s) {
    const Interface_Address& first = f.listed[f.segment_first[s]];
    if (!own || !same_segment(first, *own)) send_from(first, datagram, length);
  }
  f.in_use = f.first_sender != 0;
  return f.in_use;
}

}  // namespace

[[gnu::noinline]] bool broadcast_without_route(const void* datagram, std::size_t length) {
  relist_if_older_than(Relist_Interval_Ms);
  if (send_to_segments(datagram, length)) return true;
  return relist_if_older_than(Unreached_Relist_Interval_Ms) &&
         send_to_segments(datagram, length);
}

// Exactly one copy reaches the host: the one from the first address that
// sent, the own address where it could; while the own address is unknown
// that copy is also the probe's echo that teaches it. Directed data is never
// held back.
bool is_fallback_copy(std::uint8_t kind, std::uint32_t sender) {
  if (!endpoint.fallback.in_use) return false;
  if (kind != Broadcast_Data && kind != Address_Probe) return false;
  return is_listed(sender) && sender != endpoint.fallback.first_sender;
}

std::size_t fallback_copies() { return endpoint.fallback.copies; }
