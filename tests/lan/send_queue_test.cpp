// Host 0's link is shaped far below what it is asked to send, so its queue
// fills: the kernel drops what the shaping cannot hold, or the socket's send
// buffer fills where a blocking send would wait. Every send still answers
// at once, what does leave arrives whole, and once the shaping goes traffic
// is normal again.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

#include "fault_fixture.h"

namespace {

constexpr int Least_Sends = 2000;
constexpr std::size_t Data_Size = 999;
// What the shaped link carries a second, in bits.
constexpr int Shaped_Rate = 100000;

class Send_Queue_Test : public Fault_Test {
 protected:
  void shape(const std::string& limit) {
    ASSERT_EQ(lan::run("ip netns exec " + name(0) + " tc qdisc add dev eth0 root tbf rate " +
                       std::to_string(Shaped_Rate) + "bit burst 2k limit " + limit),
              0)
        << "no tbf shaping on this kernel";
  }
  // The socket's default send buffer in bytes.
  long long send_buffer() {
    return std::stoll(output_in(name(0), "cat /proc/sys/net/core/wmem_default"));
  }
  void unshape() {
    ASSERT_EQ(lan::run("ip netns exec " + name(0) + " tc qdisc del dev eth0 root"), 0);
  }
  std::string qdisc_statistics() {
    return output_in(name(0), "tc -s qdisc show dev eth0");
  }
  // The number after label in the shaping's statistics: "(dropped 12,",
  // "backlog 0b".
  long long statistic(const std::string& label) {
    std::istringstream words(qdisc_statistics());
    for (std::string w; words >> w;)
      if ((w == label || w == "(" + label) && words >> w) return std::stoll(w);
    return -1;
  }
  // The kernel counts here both a datagram the shaping dropped, whose send
  // still succeeded, and a send refused because the send buffer was full.
  long long send_buffer_errors() {
    return snmp_counters(name(0), "Udp")["SndbufErrors"];
  }
  // Every flood datagram waiting at the wire, each checked.
  int count_arrivals() {
    const Bytes expected = datagram(1, pattern(Data_Size));
    int arrived = 0;
    for (const lan::Datagram& d : wire.receive_all(100)) {
      EXPECT_EQ(lan::hex(d.bytes), lan::hex(expected)) << "arrival " << arrived;
      ++arrived;
    }
    return arrived;
  }
  void expect_traffic_is_normal(const std::string& what) {
    const std::string out = hex_of(text(what));
    expect(0, "broadcast " + out, "broadcast 1");
    for (int i = 0; i < 3; ++i)
      ASSERT_NO_FATAL_FAILURE(
          expect_delivered(i, out, i == 0 ? Self_Node : node(0), Broadcast_Node));
    const std::optional<lan::Datagram> seen = wire.receive();
    ASSERT_TRUE(seen);
    EXPECT_EQ(lan::hex(seen->bytes), lan::hex(datagram(0, text(what))));
    expect(0, "send " + node(1) + " " + out, "send 1");
    ASSERT_NO_FATAL_FAILURE(expect_delivered(1, out, node(0), Self_Node));
  }
};

TEST_F(Send_Queue_Test, FullQueueNeverMakesASendWait) {
  const std::string send = "send " + node(3) + " pattern:" + std::to_string(Data_Size);
  // Learns host 3's link address first, so that no datagram waits for it.
  expect(0, send, "send 1");
  ASSERT_TRUE(wire.receive());
  // Several times what the send buffer holds, and room in the shaping for
  // more than it holds, on machines whose default buffer is large too.
  const long long buffer = send_buffer();
  const int sends = static_cast<int>(
      std::max<long long>(Least_Sends, 3 * buffer / (Data_Size + 1)));
  // How long the shaped link would need for the flood if sends waited.
  const long long shaped_flood_ms = 1000LL * sends * (Data_Size + 1) * 8 / Shaped_Rate;
  const struct {
    const char* what;
    std::string limit;
    bool shaping_drops;
  } cases[] = {
      {"the shaping drops what it cannot queue", "4k", true},
      {"the socket's send buffer fills", std::to_string(8 * buffer), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(shape(c.limit));
    const long long errors_before = send_buffer_errors();
    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    for (int n = 0; n < sends; ++n) answered += ask(0, send).line == "send 1";
    const long long flood_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
    EXPECT_EQ(answered, sends);
    EXPECT_LT(flood_ms, shaped_flood_ms / 2) << "sends waited for the link";
    const long long errors = send_buffer_errors() - errors_before;
    if (c.shaping_drops) {
      ASSERT_TRUE(wait_until([&] { return statistic("backlog") == 0; }, 5000))
          << qdisc_statistics();
    }
    const long long dropped = statistic("dropped");
    const long long queued = statistic("backlog");
    // Taking the shaping away discards what it still holds, so what has
    // arrived by then is all that left.
    ASSERT_NO_FATAL_FAILURE(unshape());
    const int arrived = count_arrivals();
    std::cout << c.what << ": " << sends << " sends in " << flood_ms << " ms, "
              << arrived << " arrived, the shaping dropped " << dropped
              << " and still held " << queued << " bytes, " << errors
              << " send buffer errors\n";
    EXPECT_GT(arrived, 0);
    EXPECT_LT(arrived, sends / 10) << "the link was not the bottleneck";
    if (c.shaping_drops) {
      EXPECT_EQ(arrived + dropped, sends) << qdisc_statistics();
      EXPECT_EQ(errors, dropped);
    } else {
      EXPECT_EQ(dropped, 0) << qdisc_statistics();
      EXPECT_GT(errors, 0) << "the send buffer never filled";
    }
    ASSERT_NO_FATAL_FAILURE(expect_traffic_is_normal(std::string("after: ") + c.what));
  }
}

}  // namespace
