// A firewall in a host's own namespace that turns UDP port 8054 away, put up
// and taken down while the host runs: every call still answers as it always
// does, nothing passes the rule, what had arrived is delivered, and traffic
// resumes both ways once the rule goes.
#include <sstream>

#include "fault_fixture.h"

namespace {

constexpr const char* Table = "inet corvid_fault";

class Firewall_Test : public Fault_Test {
 protected:
  void nft(const std::string& command) {
    ASSERT_EQ(lan::run("ip netns exec " + name(0) + " nft '" + command + "'"), 0)
        << command;
  }
  // A chain on the hook whose one rule does verdict to port 8054, counting.
  void add_rule(const std::string& hook, const std::string& verdict) {
    ASSERT_NO_FATAL_FAILURE(nft(std::string("add table ") + Table));
    ASSERT_NO_FATAL_FAILURE(nft(std::string("add chain ") + Table + " " + hook +
                                " { type filter hook " + hook + " priority 0; }"));
    ASSERT_NO_FATAL_FAILURE(nft(std::string("add rule ") + Table + " " + hook +
                                " udp dport 8054 counter " + verdict));
  }
  void remove_rules() { ASSERT_NO_FATAL_FAILURE(nft(std::string("delete table ") + Table)); }
  // How many packets the hook's rule has turned away.
  long long turned_away(const std::string& hook) {
    std::istringstream words(
        output_in(name(0), std::string("nft list chain ") + Table + " " + hook));
    for (std::string word; words >> word;)
      if (word == "packets" && words >> word) return std::stoll(word);
    return -1;
  }
  // Something for host 0 is waiting when the rule goes up.
  void queue_for_host_0(const std::string& data) {
    expect(1, "send " + node(0) + " " + data, "send 1");
    ASSERT_NO_FATAL_FAILURE(await_queued(0));
  }
  void expect_broadcast_reaches_all(int from, const std::string& data) {
    expect(from, "broadcast " + data, "broadcast 1");
    for (int i = 0; i < 3; ++i)
      ASSERT_NO_FATAL_FAILURE(expect_delivered(
          i, data, i == from ? Self_Node : node(from), Broadcast_Node));
  }
};

TEST_F(Firewall_Test, OutboundRejectedNothingLeavesUntilTheRuleGoes) {
  const std::string waiting = hex_of(text("waiting when the rule came"));
  ASSERT_NO_FATAL_FAILURE(queue_for_host_0(waiting));
  ASSERT_NO_FATAL_FAILURE(add_rule("output", "reject"));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, waiting, node(1), Self_Node));

  expect(0, "broadcast " + hex_of(text("rejected broadcast")), "broadcast 1");
  for (const std::string& to : {node(1), node(3), Self_Node})
    expect(0, "send " + to + " " + hex_of(text("rejected send")), "send 1");
  expect(0, "poll 300", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect_nothing_on_the_wire("outbound rejected"));
  EXPECT_EQ(turned_away("output"), 4) << "every send met the rule";
  const std::string inbound = hex_of(text("inbound still passes"));
  ASSERT_NO_FATAL_FAILURE(queue_for_host_0(inbound));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, inbound, node(1), Self_Node));

  ASSERT_NO_FATAL_FAILURE(remove_rules());
  const std::string out = hex_of(text("rule gone"));
  ASSERT_NO_FATAL_FAILURE(expect_broadcast_reaches_all(0, out));
  // The first thing on the wire since the rule: nothing rejected went late.
  const std::optional<lan::Datagram> seen = wire.receive();
  ASSERT_TRUE(seen);
  EXPECT_EQ(lan::hex(seen->bytes), lan::hex(datagram(0, text("rule gone"))));
  const std::string directed = hex_of(text("directed, rule gone"));
  expect(0, "send " + node(2) + " " + directed, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(2, directed, node(0), Self_Node));
}

TEST_F(Firewall_Test, InboundDroppedNothingDeliveredUntilTheRuleGoes) {
  const std::string waiting = hex_of(text("waiting when the rule came"));
  ASSERT_NO_FATAL_FAILURE(queue_for_host_0(waiting));
  ASSERT_NO_FATAL_FAILURE(add_rule("input", "drop"));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, waiting, node(1), Self_Node));

  expect(1, "send " + node(0) + " " + hex_of(text("dropped send")), "send 1");
  const std::string from_2 = hex_of(text("dropped broadcast"));
  expect(2, "broadcast " + from_2, "broadcast 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(1, from_2, node(2), Broadcast_Node));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(2, from_2, Self_Node, Broadcast_Node));
  // Its own broadcast goes out, but its copy of it meets the rule too.
  const std::string own = hex_of(text("out while inbound is dropped"));
  expect(0, "broadcast " + own, "broadcast 1");
  for (int i = 1; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(expect_delivered(i, own, node(0), Broadcast_Node));
  expect(0, "poll 300", "poll 0");
  EXPECT_EQ(turned_away("input"), 3);

  ASSERT_NO_FATAL_FAILURE(remove_rules());
  const std::string in = hex_of(text("directed, rule gone"));
  expect(1, "send " + node(0) + " " + in, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, in, node(1), Self_Node));
  ASSERT_NO_FATAL_FAILURE(expect_broadcast_reaches_all(0, hex_of(text("rule gone"))));
  ASSERT_NO_FATAL_FAILURE(expect_broadcast_reaches_all(2, hex_of(text("from 2"))));
}

// The probe's send at listen fails too; the host sends it again at its next
// call once it can, and learns its address from the echo.
TEST_F(Firewall_Test, ListenWhileOutboundRejectedLearnsOnceTheRuleGoes) {
  expect(0, "close", "close 1");
  ASSERT_NO_FATAL_FAILURE(add_rule("output", "reject"));
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "broadcast " + hex_of(text("rejected")), "broadcast 1");
  expect(0, "poll 300", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect_nothing_on_the_wire("listen while rejected"));
  EXPECT_GE(turned_away("output"), 2) << "the probe and the broadcast";

  ASSERT_NO_FATAL_FAILURE(remove_rules());
  expect(0, "poll 300", "poll 0");
  const std::optional<lan::Datagram> probe = wire.receive();
  ASSERT_TRUE(probe) << "no probe once the rule went";
  EXPECT_EQ(probe->bytes.size(), 5u) << lan::hex(probe->bytes);
  EXPECT_EQ(probe->bytes.at(0), 2) << lan::hex(probe->bytes);
  EXPECT_EQ(probe->sender, address(0));
  for (int i = 1; i < 3; ++i) expect(i, "poll 300", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect_broadcast_reaches_all(0, hex_of(text("learnt"))));
}

}  // namespace
