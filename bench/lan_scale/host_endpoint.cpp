/*
 * Sends and receives one host's datagrams through either a raw socket or the library's exports.
 * The constructor picks the side; from then on a non-negative raw_ is the descriptor to use, and a
 * negative one routes broadcast, take and the destructor to the library.
 */
#include "host_endpoint.h"

#include <sys/socket.h>
#include <unistd.h>

#include "lan.h"
#include "corvid.h"
#include "library_like_socket.h"
#include "transport/wire.h"

namespace {
constexpr int Socket_Number = 0x4545;
}

Host_Endpoint::Host_Endpoint(bool raw, const std::string& name) {
  if (raw) {
    raw_ = bench::library_like_socket(name, Transport_Port);
    ok_ = raw_ >= 0;
  } else {
    ok_ =
        corvid_open_socket(Socket_Number) == 0 && corvid_start_listening() == 1;
  }
}

Host_Endpoint::~Host_Endpoint() {
  if (raw_ >= 0)
    close(raw_);
  else
    corvid_close_socket(0);
}

void Host_Endpoint::broadcast(unsigned char* datagram, int data_length) {
  if (raw_ < 0) {
    // The library gets only the host's data, while the raw path sends the kind byte too: 100 bytes
    // of data leave there as 101.
    corvid_broadcast_packet(datagram + 1, data_length);
    return;
  }
  // The raw host builds the datagram in place and saves the library's copy.
  datagram[0] = Broadcast_Data;
  const sockaddr_in to = lan::socket_address(Limited_Broadcast, Transport_Port);
  sendto(raw_, datagram, static_cast<std::size_t>(data_length) + 1, 0,
         reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool Host_Endpoint::take(unsigned char* host_buffer) {
  if (raw_ < 0) return corvid_get_outstanding_buffer(host_buffer) == 1;
  return bench::raw_receive(raw_, host_buffer) == 1;
}
