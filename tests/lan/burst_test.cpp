// A burst far beyond what the host's socket can hold arrives while the host
// does not poll: the kernel keeps the first datagrams and drops the rest.
// The host then gets exactly those first ones, whole and in order, the
// kernel's counters account for every one that was sent, and polling goes on
// as before.
#include <algorithm>
#include <chrono>
#include <iostream>

#include "datagrams.h"
#include "fault_fixture.h"

namespace {

constexpr int Least_Burst = 3000;
constexpr std::size_t Datagram_Size = 1000;

// The numbered data of datagram n of the burst: n in four bytes, most
// significant first, then a pattern that differs with n.
Bytes burst_data(int n) {
  Bytes number = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                  static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
  return concat(number, lan::pattern(Datagram_Size - 1 - number.size(),
                                     static_cast<unsigned char>(n)));
}

class Burst_Test : public Fault_Test {
 protected:
  // Several times what the socket can hold, on machines whose default
  // receive buffer is large too.
  int burst_size() {
    const long long buffer =
        std::stoll(output_in(name(0), "cat /proc/sys/net/core/rmem_default"));
    return static_cast<int>(std::max<long long>(Least_Burst, 3 * buffer / Datagram_Size));
  }
};

TEST_F(Burst_Test, KeepsTheFirstDatagramsWholeAndInOrderAndCountsTheDrops) {
  const int burst = burst_size();
  const long long drops_before = snmp_counters(name(0), "Udp")["RcvbufErrors"];
  for (int n = 0; n < burst; ++n)
    wire.send_to(address(0), CORVID_PORT, datagram(1, burst_data(n)));
  // The host's kernel has taken or dropped every datagram once the drops
  // stop growing.
  long long drops = -1;
  ASSERT_TRUE(wait_until([&] {
    const long long now = snmp_counters(name(0), "Udp")["RcvbufErrors"] - drops_before;
    const bool settled = now == drops;
    drops = now;
    return settled;
  }));

  const auto start = std::chrono::steady_clock::now();
  int delivered = 0;
  for (Answer got = ask(0, "poll"); got.delivered() && delivered < burst;
       got = ask(0, "poll")) {
    ASSERT_EQ(got["data"], hex_of(burst_data(delivered)))
        << "datagram " << delivered << " of those kept";
    ASSERT_EQ(got["src_node"], node(3));
    ++delivered;
  }
  const auto drain_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  std::cout << "burst of " << burst << ": " << delivered << " delivered in "
            << drain_ms << " ms, " << drops << " dropped by the kernel\n";
  RecordProperty("delivered", delivered);
  RecordProperty("dropped", static_cast<int>(drops));
  EXPECT_GT(delivered, 0);
  EXPECT_GT(drops, 0) << "the burst fitted: it tests nothing";
  EXPECT_EQ(delivered + drops, burst);

  const std::string fresh = hex_of(text("after the burst"));
  wire.send_to(address(0), CORVID_PORT, datagram(0, text("after the burst")));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, fresh, node(3), Broadcast_Node));
  expect(0, "poll", "poll 0");
}

}  // namespace
