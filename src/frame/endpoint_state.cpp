#include "frame/endpoint_state.h"

Endpoint_State endpoint = {No_Socket, 0, {0, 0, 0, 0}, 0, 0, false, false, false, 0, {}};

std::uint32_t instance_id_from(std::uint32_t random_bits) {
  const std::uint32_t r1 = (random_bits >> 16) & 0x7FFF;
  const std::uint32_t r2 = random_bits & 0x7FFF;
  return (r1 << 16) | r2;
}

// A probe of this opening's is not the next one's to send: sent from the
// unbound socket of the next, it would take a port and listen would fail.
void endpoint_close() {
  endpoint.probing = false;
  if (endpoint.socket_handle != No_Socket) {
    socket_close(endpoint.socket_handle);
    endpoint.socket_handle = No_Socket;
  }
  // A start that failed took no count from the socket library, so the close
  // gives none back: that count would be the host's own.
  if (endpoint.socket_library_started) socket_library_stop();
  endpoint.socket_library_started = false;
}

// Port 8054 must be free once the library is gone, but the clean-up stays
// out of the notification: the one start this leaves over only keeps the
// socket library loaded, and the process's end reclaims it.
void endpoint_unload() {
  if (endpoint.socket_handle == No_Socket) return;
  socket_close(endpoint.socket_handle);
  endpoint.socket_handle = No_Socket;
}
