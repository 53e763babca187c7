// The exports that put datagrams on the network or record addresses.
#include <cstring>

#include "corvid.h"
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

bool send_datagram(const void* datagram, std::size_t length,
                   std::uint32_t address) {
  // Windows refuses a send to 0.0.0.0, but Linux and Wine deliver it to this
  // machine; refusing it here makes every platform behave alike.
  if (address == 0) return false;
  const Send_Outcome sent = socket_send_to(endpoint.socket_handle, datagram,
                                           length, address, Transport_Port);
  if (sent == Send_Outcome::No_Route && address == Limited_Broadcast)
    return broadcast_without_route(datagram, length);
  if (sent == Send_Outcome::Sent && address == Limited_Broadcast)
    endpoint.fallback.in_use = false;
  return sent == Send_Outcome::Sent;
}

namespace {

// One copy of the host's data behind the kind byte and one send. A length
// that does not fit the buffer sends nothing rather than a cut packet. It returns the exports' result, 1, so
// that they end by jumping here and keep no stack frame of their own.
int send_data(Datagram_Kind kind, const void* data, int length,
              std::uint32_t address) {
  if (length < 0 || static_cast<std::size_t>(length) > Max_Send_Data) return 1;
  unsigned char datagram[Send_Buffer_Size];
  datagram[0] = kind;
  if (length > 0) std::memcpy(datagram + 1, data, length);
  send_datagram(datagram, static_cast<std::size_t>(length) + 1, address);
  return 1;
}

}  // namespace

int CORVID_CALL corvid_start_listening(void) {
  if (endpoint.socket_handle == No_Socket) return 0;
  if (!socket_bind_any(endpoint.socket_handle, Transport_Port)) return 0;
  send_probe();
  endpoint.probing = true;
  return 1;
}

int CORVID_CALL corvid_broadcast_packet(const void* data, int length) {
  return send_data(Broadcast_Data, data, length, Limited_Broadcast);
}

int CORVID_CALL corvid_send_packet(int /*unused1*/, const void* data,
                                   int length, int /*unused2*/,
                                   const unsigned char* node) {
  const std::optional<std::uint32_t> destination =
      destination_for_node(node, endpoint.own_address);
  if (destination) return send_data(Directed_Data, data, length, *destination);
  return 1;
}

int CORVID_CALL corvid_get_local_target(const unsigned char* address,
                                        int /*unused1*/, int /*unused2*/,
                                        unsigned char* node) {
  std::memcpy(endpoint.network_number, address, Network_Number_Size);
  std::memcpy(node, Self_Node, Node_Size);
  return 1;
}
