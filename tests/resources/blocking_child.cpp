// Run by blocking_test with the non-blocking switch made to fail: drives the
// library in-process and prints each call's result, one a line. A call that
// waits on the network hangs here, which the parent sees as a hang.
//
//   blocking_child OTHER_HOST_ADDRESS
#include <fcntl.h>
#include <poll.h>

#include <cstdio>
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

bool drive(const lan::Bytes& other_node) {
  unsigned char buffer[2047];
  if (!report("open", corvid_open_socket(0x4545), 0)) return false;
  const bool blocking = (fcntl(fd(), F_GETFL) & O_NONBLOCK) == 0;
  if (!report("blocking", blocking, 1)) return false;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blocking_child OTHER_HOST_ADDRESS\n");
    return 2;
  }
  if (!lan::in_test_namespace()) {
    std::fprintf(stderr, "refusing to send from outside a test namespace\n");
    return 2;
  }
  const bool ok = drive(lan::node_of(lan::ipv4(argv[1])));
  std::printf("done\n");
  return ok ? 0 : 1;
}
