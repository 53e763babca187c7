// Broadcasts where the system has no route for 255.255.255.255, and a host
// that listens before its network is up.
#include <chrono>
#include <thread>

#include "lan_fixture.h"
#include "corvid.h"
#include "kernel_view.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

std::size_t probes_in(const std::vector<lan::Datagram>& seen) {
  std::size_t probes = 0;
  for (const lan::Datagram& d : seen) probes += d.bytes.at(0) == 2 ? 1 : 0;
  return probes;
}

class No_Route_Test : public Lan_Test {
 protected:
  void drop_every_default_route() {
    for (int i = 0; i < lan_.hosts(); ++i)
      ASSERT_NO_FATAL_FAILURE(drop_default_route(i));
  }

  // Whether host i's eth1 has a carrier, as the system's flags say.
  bool has_carrier(int i) {
    return output_in(name(i), "ip -o link show dev eth1").find("NO-CARRIER") ==
           std::string::npos;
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
  expect(0, "poll 300", "poll 0");  // learns its own, or it would probe again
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
// about once a second until it does; then the host knows its address.
TEST_F(No_Route_Test, ProbeUnsentAtListenGoesOnceTheNetworkIsUp) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 down"), 0);
  ASSERT_NO_FATAL_FAILURE(start(0));
  for (int i = 0; i < 3; ++i) expect(0, "poll", "poll 0");
  expect(0, "broadcast 01", "broadcast 1");

  ASSERT_EQ(lan::run("ip -n " + name(0) + " link set eth0 up"), 0);
  ASSERT_NO_FATAL_FAILURE(restore_default_route(0));
  std::optional<lan::Datagram> probe;
  for (int i = 0; i < 40 && !probe; ++i) {
    expect(0, "poll 200", "poll 0");
    probe = wire.receive(50);
  }
  ASSERT_TRUE(probe) << "no probe once the network was up";
  EXPECT_EQ(probe->bytes.size(), 5u);
  EXPECT_EQ(probe->bytes.at(0), 2);
  expect(0, "poll 300", "poll 0");  // takes its echo
  const std::string data = hex_of(text("up at last"));
  expect(0, "broadcast " + data, "broadcast 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], data);
  EXPECT_EQ(got["src_node"], Self_Node);
  const std::vector<lan::Datagram> seen = wire.receive_all(300);
  ASSERT_EQ(seen.size(), 1u) << "no probe once the address is known";
  EXPECT_EQ(lan::hex(seen[0].bytes), lan::hex(datagram(0, text("up at last"))));
}

// Windows routes 255.255.255.255 by loopback whatever the network, so a
// host started before its network has a probe that leaves and comes back
// from no address of the LAN's. Here the same: eth0 without an address and
// the one route for the limited broadcast by lo, where the echo comes from
// 0.0.0.0.
TEST_F(No_Route_Test, AddressLearntOnceTheNetworkIsUpThoughTheProbeCameBack) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  lan_.ip(0, {"address flush dev eth0", "route flush dev eth0",
              "route add 255.255.255.255/32 dev lo"});
  ASSERT_NO_FATAL_FAILURE(start(1));
  ASSERT_NO_FATAL_FAILURE(start(0));
  wire.receive_all(300);  // host 1's probe
  expect(0, "poll 300", "poll 0");  // the echo, which teaches nothing
  expect(0, "broadcast 01", "broadcast 1");
  Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << "own broadcast did not come back: " << got.line;
  EXPECT_EQ(got["src_node"], Self_Node) << "this machine's, from off the network";

  lan_.ip(0, {"route del 255.255.255.255/32 dev lo",
              "address add " + lan_.address(0) + "/24 dev eth0",
              "route add default dev eth0"});
  std::optional<lan::Datagram> probe;
  for (int i = 0; i < 40 && !probe; ++i) {
    expect(0, "poll 200", "poll 0");
    probe = wire.receive(50);
  }
  ASSERT_TRUE(probe) << "no probe once the network was up";
  EXPECT_EQ(probe->sender, address(0));
  expect(0, "poll 300", "poll 0");  // its echo, from the address at last
  const std::string data = hex_of(text("now on the LAN"));
  expect(0, "broadcast " + data, "broadcast 1");
  got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], data);
  EXPECT_EQ(got["src_node"], Self_Node);
  expect(0, "send " + Self_Node + " 02", "send 1");
  got = poll(0);
  ASSERT_TRUE(got.delivered()) << "a send to this machine's node went nowhere";
  EXPECT_EQ(got["src_node"], Self_Node);
  const Answer at_peer = poll(1);
  ASSERT_TRUE(at_peer.delivered()) << at_peer.line;
  EXPECT_EQ(at_peer["data"], data);
  EXPECT_EQ(at_peer["src_node"], node(0));
}

// However fast the host calls, a machine that never hears its probe's echo
// sends it again about once a second, no more.
TEST_F(No_Route_Test, UnansweredProbeGoesAgainAboutOnceASecond) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  const Clock::time_point began = Clock::now();
  ASSERT_NO_FATAL_FAILURE(start_without_probe(0));
  int polls = 0;
  while ((ms_since(began) < 3500 || polls < 5) && polls < 100) {
    expect(0, "poll 100", "poll 0");
    ++polls;
  }
  const long long elapsed_ms = ms_since(began);
  const std::size_t probes = probes_in(wire.receive_all(300));
  EXPECT_GE(probes, 2u) << "the probe never went again";
  EXPECT_LE(probes, static_cast<std::size_t>(elapsed_ms / 1000 + 1))
      << "in " << elapsed_ms << " ms of " << polls << " polls";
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
  // Past the probe's second, so that one still due would go at the poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  expect(0, "open 0x4545", "open 0");
  expect(0, "poll", "poll 0");
  ASSERT_NO_FATAL_FAILURE(expect(0, "listen", "listen 1"));
  expect(0, "poll 300", "poll 0");  // takes the echo of the probe
  expect(0, "broadcast 03", "broadcast 1");
  const Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["src_node"], Self_Node) << "own address not learnt";
}

// However late the first calls come, sends never probe (only a poll can
// take the echo) and a poll takes the echo still waiting before it would;
// once that taught the address, no other probe follows.
TEST_F(No_Route_Test, ProbeAnsweredIsNotSentAgain) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(start(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  expect(0, "broadcast 01", "broadcast 1");
  expect(0, "poll", "poll 0");  // the echo
  const Answer own = poll(0);
  ASSERT_TRUE(own.delivered()) << own.line;
  EXPECT_EQ(own["src_node"], Self_Node);
  const Clock::time_point began = Clock::now();
  int polls = 0;
  while (ms_since(began) < 1500 && polls < 30) {
    expect(0, "poll 100", "poll 0");
    ++polls;
  }
  expect(0, "send " + node(1) + " 02", "send 1");
  const std::vector<lan::Datagram> seen = wire.receive_all(300);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes.at(0), 2);
  EXPECT_EQ(lan::hex(seen[1].bytes), lan::hex(datagram(0, {1})));
}

// An adapter without a carrier yet when the interface list is read (a
// Wi-Fi still associating, a VPN adapter just made; here a cable whose
// other end is down) is left out of it, and each broadcast reached no
// segment, the host none the wiser, until the next reading a second later.
// A broadcast that reaches nothing reads the list again at once, so the
// first one once the carrier is there leaves. Host 0's one adapter is a
// cable to host 2 alone. Windows's list says nothing of a carrier, so there
// the adapter was listed all along.
TEST_F(No_Route_Test, FirstBroadcastOnceTheCarrierComesLeaves) {
  lan_.add_cable(0, 2, "10.91.0.11/24", "10.91.0.13/24");
  lan_.ip(0, {"link set eth0 down"});
  lan_.ip(2, {"link set eth1 down"});
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_TRUE(wait_until([&] { return !has_carrier(0); }, 10000)) << "eth1 kept its carrier";
  ASSERT_NO_FATAL_FAILURE(start(0));
  // Past the reading at listen, so that this broadcast reads the list
  // itself, just before the carrier comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  expect(0, "broadcast " + hex_of(text("no carrier")), "broadcast 1");
  const Clock::time_point unreached = Clock::now();
  lan_.ip(2, {"link set eth1 up"});
  ASSERT_TRUE(wait_until([&] { return has_carrier(0); }, 10000)) << "no carrier came";
  // A deadline, not a measure: past the least time between two readings,
  // yet well within the second after the last.
  std::this_thread::sleep_until(unreached + std::chrono::milliseconds(200));
  const std::string data = hex_of(text("carrier at last"));
  expect(0, "broadcast " + data, "broadcast 1");
  std::vector<lan::Datagram> seen;
  if (std::optional<lan::Datagram> first = wire.receive(3000)) {
    seen.push_back(*first);
    for (const lan::Datagram& d : wire.receive_all(300)) seen.push_back(d);
  }
  ASSERT_EQ(seen.size(), 1u) << "the first broadcast once the carrier came did not leave";
  EXPECT_EQ(hex_of(seen[0].bytes), "00" + data);
  EXPECT_EQ(lan::dotted(seen[0].sender), "10.91.0.11");
}

}  // namespace
