// A peer quits while host 0 still sends to it: each directed send to that
// machine brings back an ICMP port-unreachable, since nothing listens on its
// port any more, and the host's first poll after each such send still
// delivers what a live peer sent it. Neither Linux nor Wine reports those
// ICMP messages on an unconnected socket, so this shows what the host sees
// here; it cannot show Windows' own report, which corvid turns off there.
#include "fault_fixture.h"

namespace {

constexpr int Rounds = 6;

class Port_Unreachable_Test : public Fault_Test {
 protected:
  long long unreachables_at_host_0() {
    return snmp_counters(name(0), "Icmp")["InDestUnreachs"];
  }
  // Host 0 sends to the quit peer and waits until the kernel's answer is in.
  void send_to_quit_peer(int round) {
    const long long before = unreachables_at_host_0();
    expect(0, "send " + node(2) + " " + hex_of(text("to the quit peer " +
                                                      std::to_string(round))),
           "send 1");
    ASSERT_TRUE(wait_until([&] { return unreachables_at_host_0() > before; }))
        << "round " << round << ": no port-unreachable came back";
  }
  void send_from_live_peer(const std::string& data) {
    expect(1, "send " + node(0) + " " + data, "send 1");
    ASSERT_NO_FATAL_FAILURE(await_queued(0));
  }
};

TEST_F(Port_Unreachable_Test, FirstPollAfterEachSendToItDeliversTheLivePeersPacket) {
  restart(2);
  // Every send to it is answered, not only the first few a second.
  ASSERT_EQ(lan::run("ip netns exec " + name(2) +
                     " sh -c 'echo 0 > /proc/sys/net/ipv4/icmp_ratelimit'"),
            0);
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(udp_bytes_queued(name(0), CORVID_PORT), 0);
    const std::string live = hex_of(text("live " + std::to_string(round)));
    // The unreachable arrives after the live packet, then before it.
    if (round % 2 == 0) {
      ASSERT_NO_FATAL_FAILURE(send_from_live_peer(live));
      ASSERT_NO_FATAL_FAILURE(send_to_quit_peer(round));
    } else {
      ASSERT_NO_FATAL_FAILURE(send_to_quit_peer(round));
      ASSERT_NO_FATAL_FAILURE(send_from_live_peer(live));
    }
    const Answer got = ask(0, "poll");
    ASSERT_TRUE(got.delivered()) << "the first poll gave " << got.line;
    EXPECT_EQ(got["data"], live);
    EXPECT_EQ(got["src_node"], node(1));
    expect(0, "poll", "poll 0");
  }
  // Nothing reached anyone else, and the session goes on as before.
  expect(1, "poll 300", "poll 0");
  const std::optional<lan::Datagram> seen = wire.receive(100);
  EXPECT_FALSE(seen) << lan::hex(seen->bytes);
  const std::string out = hex_of(text("still here"));
  expect(0, "broadcast " + out, "broadcast 1");
  for (int i = 0; i < 2; ++i)
    ASSERT_NO_FATAL_FAILURE(
        expect_delivered(i, out, i == 0 ? Self_Node : node(0), Broadcast_Node));
}

}  // namespace
