/*
 * Brackets each test with socket closes, so that none inherits the endpoint state the library
 * keeps for the whole process, and learns the own address from the probe that listening sends out.
 */
#include "victim.h"

#include <poll.h>

#include <cstring>

#include "corvid.h"
#include "frame/endpoint_state.h"

void Victim_Test::SetUp() {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  corvid_close_socket(0);
}

void Victim_Test::TearDown() {
  corvid_close_socket(0);
  EXPECT_EQ(buffer.overrun(), "");
}

void Victim_Test::open_and_learn(int socket_number) {
  ASSERT_EQ(corvid_open_socket(socket_number), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_EQ(poll_once(1000), 0);
  ASSERT_EQ(endpoint.own_address, own()) << "the own probe did not come back";
}

int Victim_Test::poll_once(int wait_ms) {
  pollfd waiting{static_cast<int>(endpoint.socket_handle), POLLIN, 0};
  // The result is ignored: after a timeout the library is still polled once.
  poll(&waiting, 1, wait_ms);
  return corvid_get_outstanding_buffer(buffer.data());
}
