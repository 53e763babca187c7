// A host's address is replaced while it listens, as a DHCP renewal that
// hands out another address does. The host keeps the address it learnt: its
// own packets now come from a stranger, and what it sends to itself goes to
// the old address, where nobody is. Reopening teaches it the new one.
#include "datagrams.h"
#include "fault_fixture.h"

namespace {

class Address_Change_Test : public Fault_Test {
 protected:
  std::string new_node() const { return hex_of(lan::node_of(new_address)); }
  const std::uint32_t new_address = lan::ipv4("10.66.0.21");
};

TEST_F(Address_Change_Test, OldAddressIsKeptUntilTheHostReopens) {
  const std::string waiting = hex_of(text("waiting at the old address"));
  expect(1, "send " + node(0) + " " + waiting, "send 1");
  ASSERT_NO_FATAL_FAILURE(await_queued(0));
  // Removing the only address takes its routes too.
  ASSERT_NO_FATAL_FAILURE(ip_in(0, "addr del " + lan_.address(0) + "/24 dev eth0"));
  ASSERT_NO_FATAL_FAILURE(ip_in(0, "addr add 10.66.0.21/24 dev eth0"));
  ASSERT_NO_FATAL_FAILURE(restore_default_route(0));
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, waiting, node(1), Self_Node));

  const std::string own = hex_of(text("own broadcast, renewed"));
  expect(0, "broadcast " + own, "broadcast 1");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(expect_delivered(i, own, new_node(), Broadcast_Node));
  const std::optional<lan::Datagram> seen = wire.receive();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->sender, new_address);

  expect(0, "send " + Self_Node + " " + hex_of(text("to the old address")), "send 1");
  expect(1, "send " + node(0) + " " + hex_of(text("to the old node")), "send 1");
  expect(0, "poll 300", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect_nothing_on_the_wire("sends to the old address"));
  const std::string to_new = hex_of(text("to the new node"));
  expect(1, "send " + new_node() + " " + to_new, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, to_new, node(1), Self_Node));

  expect(0, "close", "close 1");
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "poll 300", "poll 0");
  const std::string again = hex_of(text("own broadcast, reopened"));
  expect(0, "broadcast " + again, "broadcast 1");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(expect_delivered(
        i, again, i == 0 ? Self_Node : new_node(), Broadcast_Node));
  const std::string self = hex_of(text("to itself, reopened"));
  expect(0, "send " + Self_Node + " " + self, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, self, Self_Node, Self_Node));
}

}  // namespace
