// When the no-route fallback reads the interface list, on the fake socket
// layer, whose clock stands still until moved on: once a second while its
// broadcasts leave, and at once when one reaches no segment, though not
// more often than every 50 ms. So an adapter missing from the last reading
// (it had no carrier yet) is reached by the first broadcast once it is
// listed, and a machine with no network at all does not read the list for
// every broadcast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid.h"
#include "fake_socket_layer.h"
#include "frame/endpoint_state.h"

namespace {

// 10.66.0.11/24, network byte order.
const fake::Interface Lan{0x0B00420Au, 0x00FFFFFFu, 2};

// Each step moves the clock on, lists the LAN's adapter or not, and
// broadcasts: each broadcast puts out sent datagrams, and the list has
// been read readings times since the socket listened.
struct Step {
  std::uint32_t advance_ms;
  bool listed;
  int broadcasts;
  std::size_t sent;
  unsigned readings;
};

struct Relisting_Case {
  const char* what;
  bool listed_at_listen;
  std::vector<Step> steps;
};

const Relisting_Case Cases[] = {
    {"no network: a reading at most every 50 ms",
     false,
     {{0, false, 100, 0, 1}, {49, false, 1, 0, 1}, {1, false, 1, 0, 2}, {0, false, 100, 0, 2}}},
    {"an adapter listed after a reading: the first broadcast 50 ms on reaches it",
     false,
     {{10, true, 1, 0, 1}, {40, true, 1, 1, 2}, {0, true, 100, 1, 2}}},
    {"broadcasts that leave: a reading a second",
     true,
     {{50, true, 1, 1, 1}, {949, true, 100, 1, 1}, {1, true, 1, 1, 2}}},
};

TEST(Relisting, ReadsTheListOnceASecondAndSoonerWhenABroadcastReachedNothing) {
  const unsigned char data[] = {1, 2, 3};
  for (const Relisting_Case& c : Cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    endpoint = Endpoint_State{};
    endpoint.socket_handle = No_Socket;
    fake::set_no_route(true);
    fake::set_interfaces(c.listed_at_listen ? std::vector<fake::Interface>{Lan}
                                            : std::vector<fake::Interface>{});
    ASSERT_EQ(corvid_open_socket(0x4545), 0);
    ASSERT_EQ(corvid_start_listening(), 1);  // its probe reads the list first
    fake::take_sent();
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const Step& step = c.steps[s];
      SCOPED_TRACE("step " + std::to_string(s + 1));
      fake::advance_clock(step.advance_ms);
      fake::set_interfaces(step.listed ? std::vector<fake::Interface>{Lan}
                                       : std::vector<fake::Interface>{});
      for (int b = 0; b < step.broadcasts; ++b) {
        ASSERT_EQ(corvid_broadcast_packet(data, sizeof data), 1);
        const std::vector<fake::Sent> sent = fake::take_sent();
        ASSERT_EQ(sent.size(), step.sent) << "datagrams out of broadcast " << b + 1;
        for (const fake::Sent& d : sent) EXPECT_EQ(d.from, Lan.address);
      }
      EXPECT_EQ(fake::interface_readings(), step.readings) << "readings of the list";
    }
    EXPECT_EQ(corvid_close_socket(0), 1);
    EXPECT_TRUE(fake::faults().empty()) << fake::faults().front();
  }
}

}  // namespace
