// A host's link goes down under a running session and comes back up, as when
// a cable is pulled and plugged in again: while it is down every call still
// answers, nothing leaves and only what had arrived is delivered; once it is
// up and its routes are back, everything flows again without the host
// reopening anything.
#include "fault_fixture.h"

namespace {

using Link_Fault_Test = Fault_Test;

TEST_F(Link_Fault_Test, NothingLeavesWhileDownAndAllFlowsOnceUpAgain) {
  const std::string before = hex_of(text("arrived before the fault"));
  expect(1, "send " + node(0) + " " + before, "send 1");
  ASSERT_NO_FATAL_FAILURE(await_queued(0));
  ASSERT_NO_FATAL_FAILURE(ip_in(0, "link set eth0 down"));

  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, before, node(1), Self_Node));
  expect(0, "poll", "poll 0");
  expect(0, "broadcast " + hex_of(text("broadcast while down")), "broadcast 1");
  for (int to : {1, 3})
    expect(0, "send " + node(to) + " " + hex_of(text("sent while down")), "send 1");
  expect(1, "send " + node(0) + " " + hex_of(text("to a host whose link is down")),
         "send 1");
  // The host's own address stays on the downed link, so a send to itself
  // still takes the loopback.
  const std::string self = hex_of(text("to itself while down"));
  expect(0, "send " + Self_Node + " " + self, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, self, Self_Node, Self_Node));
  expect(0, "poll 300", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect_nothing_on_the_wire("link down"));

  ASSERT_NO_FATAL_FAILURE(ip_in(0, "link set eth0 up"));
  // The link brings back the route to its own subnet, not the default route.
  const std::string routes = output_in(name(0), "ip route");
  EXPECT_EQ(routes.find("default"), std::string::npos) << routes;
  EXPECT_NE(routes.find("10.66.0.0/24 dev eth0"), std::string::npos) << routes;
  const std::string there = hex_of(text("directed, link up"));
  const std::string back = hex_of(text("directed back"));
  expect(0, "send " + node(1) + " " + there, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(1, there, node(0), Self_Node));
  expect(1, "send " + node(0) + " " + back, "send 1");
  ASSERT_NO_FATAL_FAILURE(expect_delivered(0, back, node(1), Self_Node));
  // Without a default route a broadcast still leaves by each interface that
  // is up.
  const std::string early = hex_of(text("broadcast, no default route"));
  expect(0, "broadcast " + early, "broadcast 1");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(
        expect_delivered(i, early, i == 0 ? Self_Node : node(0), Broadcast_Node));

  // As a network manager would.
  ASSERT_NO_FATAL_FAILURE(restore_default_route(0));
  const std::string out = hex_of(text("broadcast, routes back"));
  expect(0, "broadcast " + out, "broadcast 1");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(
        expect_delivered(i, out, i == 0 ? Self_Node : node(0), Broadcast_Node));
  // The first things on the wire since the fault: nothing sent while the
  // link was down went out late.
  for (const char* data : {"broadcast, no default route", "broadcast, routes back"}) {
    const std::optional<lan::Datagram> seen = wire.receive();
    ASSERT_TRUE(seen) << data;
    EXPECT_EQ(lan::hex(seen->bytes), lan::hex(datagram(0, text(data))));
  }
  const std::string in = hex_of(text("broadcast from host 2"));
  expect(2, "broadcast " + in, "broadcast 1");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(
        expect_delivered(i, in, i == 2 ? Self_Node : node(2), Broadcast_Node));
  expect(0, "poll 300", "poll 0");
}

}  // namespace
