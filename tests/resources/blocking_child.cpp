// Run by blocking_test with the non-blocking switch made to fail: drives the
// library in-process and prints each call's result, one a line. A call that
// waits on the network hangs here, which the parent sees as a hang.
//
//   blocking_child calls OTHER_HOST_ADDRESS   every call once
//   blocking_child burst OTHER_HOST_ADDRESS   broadcasts into a full send
//                                             buffer (the parent slows eth0)
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvid.h"
#include "datagrams.h"
#include "frame/endpoint_state.h"
#include "lan.h"

namespace {

int fd() { return static_cast<int>(endpoint.socket_handle); }

// Waits, bounded, until something is there to take, so that the poll after
// it finds a datagram even on a socket that blocks.
void await_datagram() {
  pollfd waiting{fd(), POLLIN, 0};
  poll(&waiting, 1, 1000);
}

bool report(const char* what, int result, int expected) {
  std::printf("%s %d\n", what, result);
  std::fflush(stdout);
  return result == expected;
}

bool open_blocking() {
  if (!report("open", corvid_open_socket(0x4545), 0)) return false;
  const bool blocking = (fcntl(fd(), F_GETFL) & O_NONBLOCK) == 0;
  return report("blocking", blocking, 1);
}

bool drive_calls(const lan::Bytes& other_node) {
  unsigned char buffer[2047];
  if (!open_blocking()) return false;
  if (!report("listen", corvid_start_listening(), 1)) return false;
  await_datagram();
  bool ok = report("poll-probe", corvid_get_outstanding_buffer(buffer), 0);
  ok &= report("poll-empty", corvid_get_outstanding_buffer(buffer), 0);
  ok &= report("broadcast", corvid_broadcast_packet("all", 3), 1);
  ok &= report("send", corvid_send_packet(0, "one", 3, 0, other_node.data()), 1);
  await_datagram();
  ok &= report("poll-broadcast", corvid_get_outstanding_buffer(buffer), 1);
  ok &= report("poll-empty", corvid_get_outstanding_buffer(buffer), 0);
  ok &= report("close", corvid_close_socket(0x4545), 1);
  ok &= report("poll-closed", corvid_get_outstanding_buffer(buffer), 0);
  return ok;
}

// A small send buffer fills after a few datagrams whatever the system's
// default; the burst is many times that, and bounded.
constexpr int Send_Buffer_Bytes = 8192;
constexpr int Burst = 64;

// Whether a send of our own that may not wait finds no room, which shows
// that the burst did fill the buffer.
bool send_buffer_full(std::uint32_t other_address) {
  const unsigned char kind_alone = 0;
  sockaddr_in to = lan::socket_address(other_address, Transport_Port);
  const ssize_t sent =
      sendto(fd(), &kind_alone, 1, MSG_DONTWAIT,
             reinterpret_cast<sockaddr*>(&to), sizeof to);
  return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool drive_burst(std::uint32_t other_address) {
  if (!open_blocking()) return false;
  const int size = Send_Buffer_Bytes;
  setsockopt(fd(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (!report("listen", corvid_start_listening(), 1)) return false;
  unsigned char data[Max_Send_Data];
  std::memset(data, 0x5A, sizeof data);
  int returned = 0;
  for (int i = 0; i < Burst; ++i)
    returned += corvid_broadcast_packet(data, sizeof data) == 1;
  bool ok = report("burst", returned, Burst);
  ok &= report("full", send_buffer_full(other_address), 1);
  ok &= report("close", corvid_close_socket(0x4545), 1);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "calls" && mode != "burst") {
    std::fprintf(stderr, "usage: blocking_child calls|burst OTHER_HOST_ADDRESS\n");
    return 2;
  }
  if (!lan::in_test_namespace()) {
    std::fprintf(stderr, "refusing to send from outside a test namespace\n");
    return 2;
  }
  const std::uint32_t other = lan::ipv4(argv[2]);
  const bool ok = mode == "calls" ? drive_calls(lan::node_of(other))
                                  : drive_burst(other);
  std::printf("done\n");
  return ok ? 0 : 1;
}
