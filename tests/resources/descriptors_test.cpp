// An open that finds every descriptor taken: the library must behave as if
// no socket were open, and must never touch a descriptor it does not own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvid.h"
#include "datagrams.h"
#include "inside_lan.h"

namespace {

// Slots above the descriptors already open, all of which the test fills.
constexpr rlim_t Spare_Slots = 64;

// Lowers the descriptor limit and fills every slot below it with a dup of
// one plain unbound UDP socket, so socket() fails; undone on destruction.
class Every_Descriptor_Taken {
 public:
  Every_Descriptor_Taken() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    original_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(original_) + 1 + Spare_Slots;
    setrlimit(RLIMIT_NOFILE, &tight);
    for (int fd; (fd = dup(original_)) >= 0;) fillers_.push_back(fd);
    fill_error_ = errno;
  }
  ~Every_Descriptor_Taken() {
    for (int fd : fillers_) close(fd);
    if (original_ >= 0) close(original_);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  int original() const { return original_; }
  int fill_error() const { return fill_error_; }
  const std::vector<int>& fillers() const { return fillers_; }

 private:
  rlimit saved_{};
  int original_ = -1;
  int fill_error_ = 0;
  std::vector<int> fillers_;
};

std::uint16_t bound_port(int fd) {
  sockaddr_in at{};
  socklen_t length = sizeof at;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) return 0xFFFF;
  return ntohs(at.sin_port);
}

int broadcast_option(int fd) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, &length);
  return value;
}

// Polls until a packet is delivered, for at most a second.
bool poll_delivered(unsigned char* buffer) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (corvid_get_outstanding_buffer(buffer) == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Out_Of_Descriptors, OpenBehavesAsClosedAndTouchesNoOtherDescriptor) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  lan::Lan& network = lan::process_lan();
  lan::Peer observer(network.host(1), 0, CORVID_PORT);
  ASSERT_TRUE(observer.ok());
  const lan::Bytes other_node = lan::node_of(network.address_bits(1));
  unsigned char buffer[2047];
  std::memset(buffer, 0xAA, sizeof buffer);

  // A socket opened and closed first leaves its descriptor number free for
  // the test's own: a library that kept the stale number would now use it.
  ASSERT_EQ(corvid_open_socket(0x4545), 0);
  ASSERT_EQ(corvid_close_socket(0x4545), 1);
  {
    Every_Descriptor_Taken taken;
    ASSERT_GE(taken.original(), 0);
    ASSERT_EQ(taken.fill_error(), EMFILE);
    ASSERT_FALSE(taken.fillers().empty());

    EXPECT_EQ(corvid_open_socket(0x4545), 0);
    EXPECT_EQ(corvid_get_connection_number(), 0);
    EXPECT_EQ(corvid_start_listening(), 0);
    EXPECT_EQ(corvid_broadcast_packet("all", 3), 1);
    EXPECT_EQ(corvid_send_packet(0, "one", 3, 0, other_node.data()), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(corvid_get_outstanding_buffer(buffer), 0);
    EXPECT_EQ(lan::hex(buffer, 64), lan::hex(lan::Bytes(64, 0xAA)));
    EXPECT_EQ(corvid_close_socket(0x4545), 1);

    std::optional<lan::Datagram> heard = observer.receive(300);
    EXPECT_FALSE(heard) << "host 1 received " << lan::hex(heard->bytes);
    // The fillers are dups of the original: one is enough to show a bind, a
    // send or an option, but each must still be open.
    std::vector<int> descriptors = taken.fillers();
    descriptors.push_back(taken.original());
    std::string touched;
    for (int fd : descriptors) {
      if (fcntl(fd, F_GETFD) < 0) touched += " " + std::to_string(fd) + " closed;";
      else if (bound_port(fd) != 0) touched += " " + std::to_string(fd) + " bound;";
      else if (broadcast_option(fd) != 0) touched += " " + std::to_string(fd) + " SO_BROADCAST;";
    }
    EXPECT_EQ(touched, "") << "of " << descriptors.size() << " descriptors";
  }

  // With descriptors free again the next open works in full.
  ASSERT_EQ(corvid_open_socket(0x4545), 0);
  EXPECT_EQ(corvid_get_connection_number(), 1);
  ASSERT_EQ(corvid_start_listening(), 1);
  // Behind the probe, whose echo teaches the own address before this arrives.
  EXPECT_EQ(corvid_broadcast_packet("back", 4), 1);
  ASSERT_TRUE(poll_delivered(buffer)) << "own broadcast never came back";
  EXPECT_EQ(lan::hex(buffer + 22, 6), "00 00 00 1F 76 1F")
      << "own address not learnt: the source is not this machine";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 30), 4), "back");
  corvid_close_socket(0x4545);
}

}  // namespace
