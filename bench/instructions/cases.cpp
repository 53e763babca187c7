#include "cases.h"

#include <sys/socket.h>

#include "corvid.h"
#include "datagrams.h"
#include "library_like_socket.h"
#include "transport/wire.h"
#include "world.h"

namespace {

using lan::Bytes;

constexpr int Send_Sizes[] = {0, 64, 512, 2047};
constexpr int Waiting_Sizes[] = {64, 512, 1400};
// Queued before each batch of polls, far fewer than a receive buffer holds.
constexpr int Batch = 64;

unsigned char host_buffer[Receive_Buffer_Size];

// The raw side's call: glibc's wrapper of the system call, named as
// callgrind finds it in the C library's symbols.
constexpr const char* Raw_Send = "sendto";
constexpr const char* Raw_Receive = "recvfrom";

long raw_sends(const Bytes& datagram, std::uint32_t address, int calls) {
  const sockaddr_in to = lan::socket_address(address, Transport_Port);
  for (int i = 0; i < calls; ++i)
    sendto(world().raw, datagram.data(), datagram.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return 0;
}

Bytes data_of(int length) {
  return lan::pattern(static_cast<std::size_t>(length));
}

long corvid_sends(int length, int calls) {
  const Bytes data = data_of(length);
  const Bytes node = lan::node_of(world().destination);
  for (int i = 0; i < calls; ++i)
    corvid_send_packet(0, data.data(), length, 0, node.data());
  return 0;
}

long corvid_broadcasts(int length, int calls) {
  const Bytes data = data_of(length);
  for (int i = 0; i < calls; ++i) corvid_broadcast_packet(data.data(), length);
  return 0;
}

int corvid_take() { return corvid_get_outstanding_buffer(host_buffer); }
int raw_take() { return bench::raw_receive(world().raw, host_buffer); }

template <int (*Take)()>
long empty_polls(int calls) {
  long delivered = 0;
  for (int i = 0; i < calls; ++i) delivered += Take();
  return delivered;
}

// The feeder's sends are not counted: only the polls' own instructions are.
template <int (*Take)()>
long waiting_polls(int length, std::uint32_t address, int calls) {
  const Bytes datagram = lan::with_kind(Directed_Data, data_of(length));
  const sockaddr_in to = lan::socket_address(address, Transport_Port);
  long delivered = 0;
  for (int done = 0; done < calls; done += Batch) {
    for (int i = 0; i < Batch; ++i)
      sendto(world().feeder, datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    for (int i = 0; i < Batch; ++i) delivered += Take();
  }
  return delivered;
}

std::string bytes(int length) { return std::to_string(length) + " B"; }

}  // namespace

std::vector<Case> cases() {
  std::vector<Case> all;
  for (int n : Send_Sizes) {
    all.push_back({"send " + bytes(n), "corvid", "_IPX_Send_Packet95",
                   [n](int calls) { return corvid_sends(n, calls); }});
    all.push_back({"send " + bytes(n), "raw", Raw_Send, [n](int calls) {
                     return raw_sends(lan::with_kind(Directed_Data, data_of(n)),
                                      world().destination, calls);
                   }});
  }
  for (int n : Send_Sizes) {
    all.push_back({"broadcast " + bytes(n), "corvid", "_IPX_Broadcast_Packet95",
                   [n](int calls) { return corvid_broadcasts(n, calls); }});
    all.push_back({"broadcast " + bytes(n), "raw", Raw_Send, [n](int calls) {
                     return raw_sends(lan::with_kind(Broadcast_Data, data_of(n)),
                                      Limited_Broadcast, calls);
                   }});
  }
  all.push_back({"poll, empty socket", "corvid",
                 "_IPX_Get_Outstanding_Buffer95", empty_polls<corvid_take>});
  all.push_back(
      {"poll, empty socket", "raw", Raw_Receive, empty_polls<raw_take>});
  for (int n : Waiting_Sizes) {
    all.push_back({"poll, waiting " + bytes(n), "corvid",
                   "_IPX_Get_Outstanding_Buffer95",
                   [n](int calls) {
                     return waiting_polls<corvid_take>(n, world().library_host,
                                                       calls);
                   },
                   true});
    all.push_back({"poll, waiting " + bytes(n), "raw", Raw_Receive,
                   [n](int calls) {
                     return waiting_polls<raw_take>(n, world().raw_host, calls);
                   },
                   true});
  }
  return all;
}
