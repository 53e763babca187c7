// The host's one way to receive: at most one datagram per call.
#include "corvid.h"
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

namespace {

// A datagram of the kind byte alone carries nothing for the host.
constexpr std::size_t Min_Datagram = 2;

// An echo from 0.0.0.0 or from loopback came back without the network (a
// route for 255.255.255.255 by loopback, an interface with no address yet):
// it teaches nothing that a peer could send to. The probe is a broadcast,
// so any machine on the LAN hears its identifier and could echo it back
// from its own address, which the host would then take for this machine's:
// only an address the system calls this machine's own is taken, asked only
// of an echo that carries the identifier, while the address is unknown.
void learn_own_address(const unsigned char* datagram, std::size_t length,
                       std::uint32_t sender) {
  if (endpoint.own_address == 0 && !is_off_network(sender) &&
      is_own_probe(datagram, length, endpoint.instance_id) &&
      socket_is_own_address(endpoint.socket_handle, sender))
    endpoint.own_address = sender;
}

// What one datagram gives the host: 1 with its header written, 0 for none,
// or that it is a copy of the fallback's own.
constexpr int Fallback_Copy = -1;

// Data of length bytes at buffer's Datagram_Offset, its kind byte included,
// handed to the host behind its header. A leaf, called last in the export,
// so that it saves no register and the empty poll keeps none for it.
[[gnu::noinline]] int deliver_data(unsigned char* buffer, std::size_t length,
                                   std::uint32_t sender) {
  write_header(buffer, {buffer[Datagram_Offset], length - 1, sender, endpoint.network_number,
                        endpoint.socket_number, endpoint.own_address});
  return 1;
}

// Almost every datagram a game receives: data, where no broadcast of this
// machine's has left by the fallback, so none is a copy to pass over.
bool is_plain_data(std::uint8_t kind, std::size_t length) {
  return length >= Min_Datagram && (kind == Broadcast_Data || kind == Directed_Data) &&
         !endpoint.fallback.in_use;
}

int deliver(unsigned char* buffer, std::size_t length, std::uint32_t sender) {
  const unsigned char* datagram = buffer + Datagram_Offset;
  if (length == 0) return 0;
  // A copy of an own broadcast of no data is passed over like any other.
  const std::uint8_t kind = datagram[0];
  if (is_fallback_copy(kind, sender)) return Fallback_Copy;
  if (length < Min_Datagram) return 0;
  if (kind == Address_Probe) {
    learn_own_address(datagram, length, sender);
    return 0;
  }
  if (kind != Broadcast_Data && kind != Directed_Data) return 0;
  return deliver_data(buffer, length, sender);
}

Received receive(unsigned char* buffer) {
  return socket_receive(endpoint.socket_handle, buffer + Datagram_Offset,
                        Max_Received_Datagram);
}

// Every other datagram: the probe's echo, what is too short or of no known
// kind, and whatever arrives while the fallback is in use. Kept out of the
// export, so that an empty poll, the host's commonest call, saves and
// restores none of the registers that this loop needs. The fallback's own
// copies are no datagrams the host could ever see: a game that polls until
// nothing comes would take one datagram a frame behind them. So a poll
// passes over as many as the fallback makes for the next datagram, and no
// more, so that a flood cannot hold the host in one poll.
[[gnu::noinline]] int take_datagram(unsigned char* buffer, Received received) {
  for (std::size_t passed = 0;; ++passed) {
    const int taken = deliver(buffer, received.length, received.sender);
    if (taken != Fallback_Copy) return taken;
    if (passed == fallback_copies()) return 0;
    received = receive(buffer);
    if (received.outcome == Receive_Outcome::Nothing) probe_again_while_unknown();
    if (received.outcome != Receive_Outcome::Datagram) return 0;
  }
}

}  // namespace

int CORVID_CALL corvid_get_outstanding_buffer(unsigned char* buffer) {
  // Received in place, so the header is written in front of the data and
  // nothing is copied.
  const Received received = receive(buffer);
  // Only once the socket is empty: an echo still waiting would teach the
  // address without another probe.
  if (received.outcome == Receive_Outcome::Nothing) probe_again_while_unknown();
  if (received.outcome != Receive_Outcome::Datagram) return 0;
  if (is_plain_data(buffer[Datagram_Offset], received.length))
    return deliver_data(buffer, received.length, received.sender);
  return take_datagram(buffer, received);
}
