// The exports that only manage the endpoint's life.
#include "corvid.h"
#include "frame/endpoint_state.h"

namespace {

constexpr int Already_Open = 255;

}  // namespace

int CORVID_CALL corvid_initialise(void) { return 1; }

int CORVID_CALL corvid_shut_down(void) { return 1; }

// Each opening starts the socket library for itself, and its close stops it;
// a start that failed is tried again by the next open. The identifier is
// drawn here rather than at load: the system's generator lives in another
// library than the one the loader lock allows.
int CORVID_CALL corvid_open_socket(int socket_number) {
  if (endpoint.socket_handle != No_Socket) return Already_Open;
  if (!endpoint.identified) {
    endpoint.instance_id = instance_id_from(system_random_bits());
    endpoint.identified = true;
  }
  endpoint.own_address = 0;
  endpoint.fallback.in_use = false;
  endpoint.socket_library_started = socket_library_start();
  endpoint.socket_handle = socket_open_udp();
  if (endpoint.socket_handle == No_Socket) endpoint_close();
  socket_set_non_blocking(endpoint.socket_handle);
  socket_allow_broadcast(endpoint.socket_handle);
  endpoint.socket_number = static_cast<std::uint16_t>(socket_number & 0xFFFF);
  return 0;
}

int CORVID_CALL corvid_close_socket(int /*socket_number*/) {
  endpoint_close();
  return 1;
}

int CORVID_CALL corvid_get_connection_number(void) {
  return endpoint.socket_handle != No_Socket ? 1 : 0;
}
