#include "frame/endpoint_state.h"

Endpoint_State endpoint = {No_Socket, 0, {0, 0, 0, 0}, 0, 0, false};

std::uint32_t instance_id_from(std::uint32_t random_bits) {
  const std::uint32_t r1 = (random_bits >> 16) & 0x7FFF;
  const std::uint32_t r2 = random_bits & 0x7FFF;
  return (r1 << 16) | r2;
}

namespace {

// A failed start-up took no count from the socket library, so the unload
// must give none back: that count would be the host's own.
bool socket_library_started = false;

}  // namespace

void endpoint_load(std::uint32_t random_bits) {
  socket_library_started = socket_library_start();
  endpoint.instance_id = instance_id_from(random_bits);
}

void endpoint_close() {
  if (endpoint.socket_handle == No_Socket) return;
  socket_close(endpoint.socket_handle);
  endpoint.socket_handle = No_Socket;
}

void endpoint_unload() {
  endpoint_close();
  if (socket_library_started) socket_library_stop();
  socket_library_started = false;
}
