// The address probe: a broadcast of instance_id whose echo tells this
// instance its own address.
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

void send_probe() {
  unsigned char probe[Probe_Size];
  write_probe(probe, endpoint.instance_id);
  endpoint.probe_unsent = !send_datagram(probe, sizeof probe, Limited_Broadcast);
}

// Without this, a host that listened before its network was up would never
// learn its address in the whole opening.
void resend_unsent_probe() {
  if (endpoint.probe_unsent) send_probe();
}
