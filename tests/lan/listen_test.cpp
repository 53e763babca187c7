// Binding port 8054 and what a reopened socket keeps.
#include "lan_fixture.h"
#include "corvid.h"

namespace {


using Listen_Test = Lan_Test;

TEST_F(Listen_Test, RefusedWithoutSocketOrWhilePortIsHeld) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  expect(0, "listen", "listen 0");
  {
    lan::Peer holder(name(0), 0, CORVID_PORT);
    ASSERT_TRUE(holder.ok());
    expect(0, "open 1", "open 0");
    expect(0, "listen", "listen 0");
  }
  const std::optional<lan::Datagram> probe = wire.receive(300);
  EXPECT_FALSE(probe) << "a refused listen sent " << lan::hex(probe->bytes);
}

TEST_F(Listen_Test, SecondListenIsRefusedAndTheFirstBindingStays) {
  ASSERT_NO_FATAL_FAILURE(start(0));
  ASSERT_NO_FATAL_FAILURE(start(1));
  expect(0, "listen", "listen 0");
  expect(1, "send " + node(0) + " " + hex_of(text("still here")), "send 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], hex_of(text("still here")));
}

// The host's network number outlives the socket; the learnt address does
// not, since the next socket may be on another network.
TEST_F(Listen_Test, ReopenForgetsOwnAddressButKeepsNetworkNumber) {
  expect(0, "connection", "connection 0");
  ASSERT_NO_FATAL_FAILURE(start(0, 0x1111));
  expect(0, "open 0x1111", "open 255");
  expect(0, "connection", "connection 1");
  expect(0, "target 0A0B0C0D", "target 1 node=" + Self_Node);
  expect(0, "broadcast 01", "broadcast 1");
  Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  ASSERT_EQ(got["src_node"], Self_Node) << "address not learnt to begin with";

  expect(0, "close", "close 1");
  expect(0, "connection", "connection 0");
  ASSERT_NO_FATAL_FAILURE(start_without_probe(0, 0x2233));
  expect(0, "broadcast 02", "broadcast 1");
  got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], "02");
  EXPECT_EQ(got["src_node"], node(0));
  EXPECT_EQ(got["dest_net"], "0A0B0C0D");
  EXPECT_EQ(got["src_net"], "0A0B0C0D");
  EXPECT_EQ(got["dest_socket"], "3322");
}

}  // namespace
