// The exports that put datagrams on the network or record addresses.
#include <cstring>

#include "corvid.h"
#include "frame/endpoint_state.h"
#include "transport/datagram_out.h"
#include "transport/wire.h"

namespace {

// The C library's copy, chosen for this processor at load. The compiler
// knows the length is below 2048 and would copy inline with a string
// instruction instead: slower at a few hundred bytes, and counted by
// callgrind once for each 8 bytes. The empty asm hides what it knows.
inline void copy_data(unsigned char* to, const void* data, std::size_t length) {
  asm("" : "+r"(length));
  std::memcpy(to, data, length);
}

// A directed send's outcome is not the host's to see, so it is not examined.
[[gnu::always_inline]] inline void send_directed(const void* datagram,
                                                 std::size_t length,
                                                 std::uint32_t address) {
  socket_send_to(endpoint.socket_handle, datagram, length, address,
                 Transport_Port);
}

// The fallback, out of line, is reached only where the system has no route
// for the limited broadcast.
[[gnu::always_inline]] inline bool send_broadcast(const void* datagram,
                                                  std::size_t length) {
  const Send_Outcome sent = socket_send_to(endpoint.socket_handle, datagram,
                                           length, Limited_Broadcast,
                                           Transport_Port);
  if (sent == Send_Outcome::No_Route)
    return broadcast_without_route(datagram, length);
  if (sent == Send_Outcome::Sent) endpoint.fallback.in_use = false;
  return sent == Send_Outcome::Sent;
}

// The kind byte with one copy of the host's data behind it, inlined into
// each export.
template <Datagram_Kind Kind>
[[gnu::always_inline]] inline void send_data(const void* data,
                                             std::size_t length,
                                             std::uint32_t address) {
  unsigned char datagram[Send_Buffer_Size];
  datagram[0] = Kind;
  // Most sends carry data; the test keeps a host's null pointer with no
  // data from the copy.
  if (__builtin_expect(length > 0, 1)) copy_data(datagram + 1, data, length);
  if (Kind == Broadcast_Data)
    send_broadcast(datagram, length + 1);
  else
    send_directed(datagram, length + 1, address);
}

// A length that does not fit the buffer sends nothing rather than a cut
// packet.
bool fits(int length) {
  return static_cast<unsigned>(length) <= Max_Send_Data;
}

}  // namespace

bool broadcast_datagram(const void* datagram, std::size_t length) {
  return send_broadcast(datagram, length);
}

int CORVID_CALL corvid_start_listening(void) {
  if (endpoint.socket_handle == No_Socket) return 0;
  if (!socket_bind_any(endpoint.socket_handle, Transport_Port)) return 0;
  send_probe();
  endpoint.probing = true;
  return 1;
}

int CORVID_CALL corvid_broadcast_packet(const void* data, int length) {
  if (fits(length))
    send_data<Broadcast_Data>(data, static_cast<std::size_t>(length),
                              Limited_Broadcast);
  return 1;
}

int CORVID_CALL corvid_send_packet(int /*unused1*/, const void* data,
                                   int length, int /*unused2*/,
                                   const unsigned char* node) {
  const std::uint32_t destination =
      destination_for_node(node, endpoint.own_address);
  if (destination != No_Destination && fits(length))
    send_data<Directed_Data>(data, static_cast<std::size_t>(length),
                             destination);
  return 1;
}

int CORVID_CALL corvid_get_local_target(const unsigned char* address,
                                        int /*unused1*/, int /*unused2*/,
                                        unsigned char* node) {
  std::memcpy(endpoint.network_number, address, Network_Number_Size);
  std::memcpy(node, Self_Node, Node_Size);
  return 1;
}
