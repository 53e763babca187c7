// Broadcasts reach every host, the sender too, and the sender recognises
// its own only once the echo of its probe has taught it its address.
#include "lan_fixture.h"

namespace {

using Broadcast_Test = Lan_Test;

TEST_F(Broadcast_Test, ReachesEveryHostAndTheSenderSeesItsOwnAsSelf) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  for (int sender = 0; sender < 3; ++sender) {
    const std::string data = hex_of(text("from host " + std::to_string(sender)));
    expect(sender, "broadcast " + data, "broadcast 1");
    for (int receiver = 0; receiver < 3; ++receiver) {
      const Answer got = poll(receiver);
      SCOPED_TRACE("host " + std::to_string(sender) + " to host " +
                   std::to_string(receiver) + ": " + got.line);
      ASSERT_TRUE(got.delivered());
      EXPECT_EQ(got["data"], data);
      EXPECT_EQ(got["dest_node"], Broadcast_Node);
      EXPECT_EQ(got["src_node"], receiver == sender ? Self_Node : node(sender));
    }
  }
}

// Nothing taught host 0 its address, so its own packets look like anyone's,
// and a send to this machine's node has nowhere to go.
TEST_F(Broadcast_Test, BeforeTheAddressIsKnownTheSenderSeesItsRealAddress) {
  ASSERT_NO_FATAL_FAILURE(start_without_probe(0));
  ASSERT_NO_FATAL_FAILURE(start(1));
  ASSERT_NO_FATAL_FAILURE(start(2));
  expect(0, "send " + Self_Node + " " + hex_of(text("to self")), "send 1");
  const std::string data = hex_of(text("who am I"));
  expect(0, "broadcast " + data, "broadcast 1");
  for (int receiver = 0; receiver < 3; ++receiver) {
    const Answer got = poll(receiver);
    SCOPED_TRACE("host " + std::to_string(receiver) + ": " + got.line);
    ASSERT_TRUE(got.delivered());
    EXPECT_EQ(got["data"], data) << "the send to self came first";
    EXPECT_EQ(got["src_node"], node(0));
  }
}

}  // namespace
