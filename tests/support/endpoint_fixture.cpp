/*
 * Gives each test a closed endpoint to start from and helpers that wait on the library's own
 * socket handle before polling the export. open_and_learn has to run before the helpers that need
 * an open socket; it also takes the probe's echo, so that later polls meet only the test's
 * traffic.
 */
#include "endpoint_fixture.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "frame/endpoint_state.h"

namespace {

bool readable(int timeout_ms) {
  pollfd waiting{static_cast<int>(endpoint.socket_handle), POLLIN, 0};
  return poll(&waiting, 1, timeout_ms) == 1;
}

}  // namespace

std::uint32_t this_host() { return lan::process_lan().address_bits(0); }
std::uint32_t other_host() { return lan::process_lan().address_bits(1); }

void Endpoint_Test::SetUp() {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  corvid_close_socket(0);
}

void Endpoint_Test::TearDown() {
  corvid_close_socket(0);
  EXPECT_EQ(buffer.overrun(), "") << "written past the host's 2047-byte buffer";
}

void Endpoint_Test::open_and_learn(int socket_number) {
  ASSERT_EQ(corvid_open_socket(socket_number), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_EQ(poll_next(), 0) << "the own probe is never delivered";
  ASSERT_EQ(endpoint.own_address, this_host()) << "the own probe did not come back";
}

bool Endpoint_Test::poll_delivered(int timeout_ms) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls at least once, even with a timeout of 0. The 10 ms wait paces the loop, and datagrams
  // still queued at the deadline are polled before giving up.
  do {
    if (corvid_get_outstanding_buffer(buffer.data()) == 1) return true;
  } while (readable(10) || std::chrono::steady_clock::now() < end);
  return false;
}

int Endpoint_Test::poll_next(int timeout_ms) {
  readable(timeout_ms);
  return corvid_get_outstanding_buffer(buffer.data());
}

void Endpoint_Test::steal_next_datagram() {
  ASSERT_TRUE(readable(1000));
  // A longer datagram is cut to 64 bytes and its rest discarded, so one recv removes it whole.
  unsigned char sink[64];
  ASSERT_GE(recv(static_cast<int>(endpoint.socket_handle), sink, sizeof sink, 0), 0);
}

Bytes probe_of(std::uint32_t id) {
  // An id of 0x11223344 gives 02 44 33 22 11.
  return {2, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
          static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
}

std::string header_hex(const unsigned char* buffer) {
  return lan::hex(buffer, CORVID_HEADER_SIZE);
}
