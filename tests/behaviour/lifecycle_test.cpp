// Opening, closing and the calls that only report or do nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvid.h"
#include "endpoint_fixture.h"
#include "frame/endpoint_state.h"

namespace {

using Lifecycle = Endpoint_Test;

int fd() { return static_cast<int>(endpoint.socket_handle); }

TEST_F(Lifecycle, ConnectionNumberFollowsOpenAndClose) {
  EXPECT_EQ(corvid_get_connection_number(), 0);
  EXPECT_EQ(corvid_open_socket(1), 0);
  EXPECT_EQ(corvid_get_connection_number(), 1);
  EXPECT_EQ(corvid_close_socket(1), 1);
  EXPECT_EQ(corvid_get_connection_number(), 0);
}

TEST_F(Lifecycle, SecondOpenKeepsTheFirstSocketAndNumber) {
  ASSERT_EQ(corvid_open_socket(0x1234), 0);
  const Socket_Handle first = endpoint.socket_handle;
  EXPECT_EQ(corvid_open_socket(0x9999), 255);
  EXPECT_EQ(endpoint.socket_handle, first);
  EXPECT_EQ(endpoint.socket_number, 0x1234);
}

TEST_F(Lifecycle, KeepsOnlyTheLow16BitsOfTheSocketNumber) {
  ASSERT_EQ(corvid_open_socket(static_cast<int>(0xBEEF4545u)), 0);
  EXPECT_EQ(endpoint.socket_number, 0x4545);
}

TEST_F(Lifecycle, CloseWithNothingOpenChangesNothing) {
  ASSERT_EQ(corvid_open_socket(7), 0);
  ASSERT_EQ(corvid_close_socket(7), 1);
  const Endpoint_State before = endpoint;
  EXPECT_EQ(corvid_close_socket(0x1234), 1);
  EXPECT_EQ(endpoint.socket_handle, No_Socket);
  EXPECT_EQ(endpoint.socket_number, before.socket_number);
}

TEST_F(Lifecycle, InitialiseAndShutDownLeaveAnOpenSocketOpen) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  EXPECT_EQ(corvid_shut_down(), 1);
  EXPECT_EQ(corvid_initialise(), 1);
  EXPECT_EQ(corvid_get_connection_number(), 1);
  EXPECT_NE(fcntl(fd(), F_GETFD), -1) << "the socket was closed";
}

TEST_F(Lifecycle, SocketIsNonBlockingWithBroadcastAndNoAddressReuse) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  EXPECT_TRUE(fcntl(fd(), F_GETFL) & O_NONBLOCK);
  // No program the host starts may keep the port.
  EXPECT_TRUE(fcntl(fd(), F_GETFD) & FD_CLOEXEC);
  int value = -1;
  socklen_t length = sizeof value;
  ASSERT_EQ(getsockopt(fd(), SOL_SOCKET, SO_BROADCAST, &value, &length), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(getsockopt(fd(), SOL_SOCKET, SO_REUSEADDR, &value, &length), 0);
  EXPECT_EQ(value, 0);
  int type = 0;
  ASSERT_EQ(getsockopt(fd(), SOL_SOCKET, SO_TYPE, &type, &length), 0);
  EXPECT_EQ(type, SOCK_DGRAM);
}

TEST_F(Lifecycle, ReopenClearsOwnAddressButKeepsNetworkNumberAndIdentifier) {
  open_and_learn();
  const unsigned char network[4] = {0, 0, 0, 5};
  unsigned char node[6];
  corvid_get_local_target(network, 0, 0, node);
  const std::uint32_t identifier = endpoint.instance_id;
  ASSERT_EQ(corvid_close_socket(0), 1);
  EXPECT_EQ(endpoint.own_address, this_host()) << "close keeps what was learnt";

  ASSERT_EQ(corvid_open_socket(0x4545), 0);
  EXPECT_EQ(endpoint.own_address, 0u);
  EXPECT_EQ(endpoint.instance_id, identifier);
  ASSERT_EQ(corvid_start_listening(), 1);
  EXPECT_EQ(poll_next(), 0);
  EXPECT_EQ(endpoint.own_address, this_host()) << "the next probe is learnt afresh";

  const Bytes hello = {'h', 'i'};
  corvid_broadcast_packet(hello.data(), 2);
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 6, 4), "00 00 00 05");
  EXPECT_EQ(lan::hex(buffer.data() + 18, 4), "00 00 00 05");
}

// Holds every free descriptor slot shut while alive, so socket() fails.
class Descriptor_Limit {
 public:
  Descriptor_Limit() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~Descriptor_Limit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_;
};

TEST_F(Lifecycle, OpenThatCannotCreateASocketBehavesAsClosed) {
  endpoint.own_address = 1;
  {
    Descriptor_Limit limit;
    EXPECT_EQ(corvid_open_socket(0x0102), 0);
  }
  EXPECT_EQ(endpoint.socket_handle, No_Socket);
  EXPECT_EQ(endpoint.socket_number, 0x0102) << "stored even without a socket";
  EXPECT_EQ(endpoint.own_address, 0u);
  EXPECT_EQ(corvid_get_connection_number(), 0);
  EXPECT_EQ(corvid_start_listening(), 0);
  EXPECT_EQ(corvid_get_outstanding_buffer(buffer.data()), 0);
  EXPECT_EQ(corvid_broadcast_packet("x", 1), 1);
  EXPECT_EQ(corvid_open_socket(0x0304), 0) << "the next open tries again";
  EXPECT_EQ(corvid_get_connection_number(), 1);
}

}  // namespace
