// The address probe: a broadcast of instance_id whose echo tells this
// instance its own address.
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

namespace {

// A peer hears one probe a second from a machine still without an address;
// the host, however fast it polls, pays a clock reading per empty poll
// meanwhile.
constexpr std::uint32_t Probe_Interval_Ms = 1000;

// Out of line: an empty poll of a host that knows its address reads no
// clock and keeps no registers for it.
[[gnu::noinline]] void probe_if_due() {
  if (clock_milliseconds() - endpoint.probe_sent_at < Probe_Interval_Ms) return;
  send_probe();
}

}  // namespace

void send_probe() {
  unsigned char probe[Probe_Size];
  write_probe(probe, endpoint.instance_id);
  broadcast_datagram(probe, sizeof probe);
  endpoint.probe_sent_at = clock_milliseconds();
}

// Without this a host that listened before its network was up would never
// learn its address in the whole opening: its probe was refused, or, where
// the system keeps a loopback route for 255.255.255.255 beside each
// adapter's (as Windows does) and no adapter was connected yet, it came
// back from no address of the network's.
void probe_again_while_unknown() {
  if (endpoint.own_address != 0 || !endpoint.probing) return;
  probe_if_due();
}
