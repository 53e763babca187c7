#include "buffer_capacity.h"

#include <sys/socket.h>
#include <unistd.h>

#include "datagrams.h"
#include "library_like_socket.h"
#include "transport/wire.h"

namespace {
// Far more than any default buffer holds; each send completes its delivery
// before it returns, so the buffer is full when the loop ends.
constexpr int Sends = 2000;
}  // namespace

int receive_buffer_capacity(const lan::Lan& lan, int data_length) {
  const int receiver = bench::library_like_socket(lan.host(0), Transport_Port);
  const int sender = lan::udp_socket_in(lan.host(1));
  int kept = -1;
  if (receiver >= 0 && sender >= 0) {
    const lan::Bytes datagram =
        lan::with_kind(Broadcast_Data, lan::pattern(static_cast<std::size_t>(data_length)));
    const sockaddr_in to = lan::socket_address(lan.address_bits(0), Transport_Port);
    for (int i = 0; i < Sends; ++i)
      sendto(sender, datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    usleep(20000);
    unsigned char sink[Send_Buffer_Size];
    for (kept = 0; recv(receiver, sink, sizeof sink, 0) >= 0;) ++kept;
  }
  if (receiver >= 0) close(receiver);
  if (sender >= 0) close(sender);
  return kept;
}
