// Directed sends go to the one machine the node names, and nowhere for the
// broadcast node or for this machine's node before its address is known.
#include "lan_fixture.h"

namespace {

using Directed_Test = Lan_Test;

TEST_F(Directed_Test, ReachesOnlyTheNamedHost) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  const struct {
    int from, to;
  } sends[] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& s : sends)
    expect(s.from, "send " + node(s.to) + " " + hex_of(text("to " + node(s.to))),
           "send 1");
  for (const auto& s : sends) {
    const Answer got = poll(s.to);
    SCOPED_TRACE("host " + std::to_string(s.from) + " to host " +
                 std::to_string(s.to) + ": " + got.line);
    ASSERT_TRUE(got.delivered());
    EXPECT_EQ(got["data"], hex_of(text("to " + node(s.to))));
    EXPECT_EQ(got["dest_node"], Self_Node);
    EXPECT_EQ(got["src_node"], node(s.from));
    EXPECT_EQ(poll(s.to, 300).line, "poll 0") << "one packet per host";
  }
}

TEST_F(Directed_Test, NodesWithAllOnesAddressSendNothing) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  for (const std::string& all_ones : {Broadcast_Node, std::string("FFFFFFFF761F")})
    expect(0, "send " + all_ones + " " + hex_of(text("to " + all_ones)), "send 1");
  // Sent last, so it is the first thing any host gets unless a send above
  // went out.
  const std::string marker = hex_of(text("marker"));
  expect(0, "broadcast " + marker, "broadcast 1");
  for (int i = 0; i < 3; ++i) {
    const Answer got = poll(i);
    EXPECT_TRUE(got.delivered() && got["data"] == marker)
        << "host " << i << ": " << got.line;
  }
}

// Learning happens when a poll takes the probe's echo, so a send between
// listen and the first poll still has no address for this machine.
TEST_F(Directed_Test, SelfNodeComesBackOnlyOnceTheAddressIsKnown) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  const std::string early = hex_of(text("too early"));
  const std::string late = hex_of(text("in time"));
  expect(0, "send " + Self_Node + " " + early, "send 1");
  expect(0, "poll 300", "poll 0");
  expect(0, "send " + Self_Node + " " + late, "send 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], late);
  EXPECT_EQ(got["src_node"], Self_Node);
  EXPECT_EQ(got["dest_node"], Self_Node);
  for (int i = 1; i < 3; ++i) expect(i, "poll 300", "poll 0");
}

}  // namespace
