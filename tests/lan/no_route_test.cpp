// Broadcasts where the system has no route for 255.255.255.255, and a host
// that listens before its network is up.
#include "lan_fixture.h"
#include "corvid.h"

namespace {


class No_Route_Test : public Lan_Test {
 protected:
  void drop_every_default_route() {
    for (int i = 0; i < lan_.hosts(); ++i)
      ASSERT_NO_FATAL_FAILURE(drop_default_route(i));
  }
};

// Machines joined by a switch alone, with static addresses and no gateway:
// the system refuses the limited broadcast, so corvid names each interface.
TEST_F(No_Route_Test, StaticLanWithoutGatewayLearnsAddressesAndBroadcasts) {
  ASSERT_NO_FATAL_FAILURE(drop_every_default_route());
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  for (int i = 0; i < 3; ++i)
    expect(i, "poll 300", "poll 0");  // takes the probes, learning its own

  for (int sender = 0; sender < 3; ++sender) {
    const std::string data = hex_of(text("no gateway " + std::to_string(sender)));
    expect(sender, "broadcast " + data, "broadcast 1");
    for (int receiver = 0; receiver < 3; ++receiver) {
      SCOPED_TRACE("host " + std::to_string(sender) + " to host " +
                   std::to_string(receiver));
      Answer got = poll(receiver);
      // Other hosts' probes may still wait in front.
      for (int i = 0; i < 3 && got.line == "poll 0"; ++i) got = poll(receiver);
      ASSERT_TRUE(got.delivered()) << got.line;
      EXPECT_EQ(got["data"], data);
      EXPECT_EQ(got["dest_node"], Broadcast_Node);
      EXPECT_EQ(got["src_node"], receiver == sender ? Self_Node : node(sender));
    }
  }
  const std::string data = hex_of(text("directed"));
  expect(0, "send " + node(1) + " " + data, "send 1");
  const Answer got = poll(1);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], data);
  EXPECT_EQ(got["src_node"], node(0));
}

// On the wire the fallback is one datagram with the interface's address as
// sender, sent to 255.255.255.255 like any other broadcast on Linux; the
// Windows build, whose system has an on-link route for it, falls back to
// the interface's subnet broadcast under Wine.
TEST_F(No_Route_Test, FallbackBroadcastLooksLikeAnyOther) {
  const std::uint32_t destination = platform_of(0) == Platform::Wine
                                        ? lan::ipv4("10.66.0.255")
                                        : lan::ipv4("255.255.255.255");
  ASSERT_NO_FATAL_FAILURE(drop_default_route(0));
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "broadcast 0102", "broadcast 1");
  const std::vector<lan::Datagram> seen = wire.receive_all(300);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes.at(0), 2) << "the probe first";
  EXPECT_EQ(lan::hex(seen[1].bytes), lan::hex(datagram(0, {1, 2})));
  for (const lan::Datagram& d : seen) {
    EXPECT_EQ(d.sender, address(0));
    EXPECT_EQ(d.sender_port, CORVID_PORT);
    EXPECT_EQ(lan::dotted(d.destination), lan::dotted(destination));
  }
}

// Listening while the link is down: the probe cannot leave, so it goes again
// at each call until it does, once; then the host knows its address.
TEST_F(No_Route_Test, ProbeUnsentAtListenGoesOnceTheNetworkIsUp) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 down"), 0);
  ASSERT_NO_FATAL_FAILURE(start(0));
  for (int i = 0; i < 3; ++i) expect(0, "poll", "poll 0");
  expect(0, "broadcast 01", "broadcast 1");

  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 up"), 0);
  ASSERT_NO_FATAL_FAILURE(restore_default_route(0));
  // This poll sends the probe, the next takes its echo.
  expect(0, "poll", "poll 0");
  expect(0, "poll 300", "poll 0");
  const std::string data = hex_of(text("up at last"));
  expect(0, "broadcast " + data, "broadcast 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], data);
  EXPECT_EQ(got["src_node"], Self_Node);

  expect(0, "poll", "poll 0");
  expect(0, "send " + node(1) + " 02", "send 1");
  const std::vector<lan::Datagram> seen = wire.receive_all(300);
  ASSERT_EQ(seen.size(), 2u) << "one probe, then the broadcast";
  EXPECT_EQ(seen[0].bytes.size(), 5u);
  EXPECT_EQ(seen[0].bytes.at(0), 2);
  EXPECT_EQ(lan::hex(seen[1].bytes), lan::hex(datagram(0, text("up at last"))));
}

// A probe left unsent by one socket is not the next socket's to send. Were
// it kept, the poll before listen would send it from the unbound socket,
// which the system binds to a port of its choosing, and listen could no
// longer bind 8054 in that opening.
TEST_F(No_Route_Test, ReopenedHostListensAfterAProbeLeftUnsent) {
  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 down"), 0);
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "close", "close 1");
  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 up"), 0);
  ASSERT_NO_FATAL_FAILURE(restore_default_route(0));

  expect(0, "open 0x4545", "open 0");
  expect(0, "poll", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect(0, "listen", "listen 1"));
  expect(0, "poll 300", "poll 0");  // takes the echo of the probe
  expect(0, "broadcast 03", "broadcast 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["src_node"], Self_Node) << "own address not learnt";
}

// Where the first probe left, later calls send no other.
TEST_F(No_Route_Test, ProbeThatLeftIsNotSentAgain) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(start_without_probe(0));
  for (int i = 0; i < 3; ++i) expect(0, "poll", "poll 0");
  expect(0, "broadcast 01", "broadcast 1");
  expect(0, "send " + node(1) + " 02", "send 1");
  const std::vector<lan::Datagram> seen = wire.receive_all(300);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes.at(0), 2);
  EXPECT_EQ(lan::hex(seen[1].bytes), lan::hex(datagram(0, {1})));
}

}  // namespace
