// A host takes as its own the address its own probe comes back from while
// it does not know its address yet, but only an address the system calls
// this machine's: the probe is a broadcast, so any machine on the LAN can
// catch its identifier and echo it back from its own address, which the
// host took for its own before (after a link flap, a peer echoing it at 500
// datagrams a second did so in 2 of 2 reopenings). Nor is an address that
// is no machine's: a socket on Linux binds to the LAN's broadcast address,
// which a stranger with root wrote as the source of a probe it had caught,
// and the host's sends to its own node then went to every machine.
#include "lan_fixture.h"
#include "corvid.h"

namespace {


class Probe_Test : public Lan_Test {
 protected:
  // Reopens host 0 with the echo of its probe lost, so that its own address
  // is unknown. The probe itself reaches the wire, as the same bytes: one
  // load keeps its identifier across reopening.
  void reopen_unknowing(lan::Peer& wire, const Bytes& probe) {
    expect(0, "close", "close 1");
    ASSERT_NO_FATAL_FAILURE(start_without_probe(0));
    const std::vector<lan::Datagram> seen = wire.receive_all(200);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(lan::hex(seen[0].bytes), lan::hex(probe));
  }
  // Reopens host 0 and lets it learn its own address from its probe.
  void reopen_knowing(lan::Peer& wire) {
    expect(0, "close", "close 1");
    let_own_probes_back(0);
    ASSERT_NO_FATAL_FAILURE(start(0));
    expect(0, "poll 300", "poll 0");
    wire.receive_all(200);
  }
};

TEST_F(Probe_Test, OnlyAnEchoFromAnOwnAddressTeachesIt) {
  // Host 2 runs no corvid: it catches host 0's probe and replays it, as
  // does a socket on host 0 at a second address of its own.
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(start(0));
  const std::optional<lan::Datagram> caught = wire.receive();
  ASSERT_TRUE(caught);
  ASSERT_EQ(caught->bytes.size(), 5u) << lan::hex(caught->bytes);
  ASSERT_EQ(caught->bytes[0], 2);
  ASSERT_EQ(caught->sender, address(0));
  ASSERT_EQ(caught->destination, lan::ipv4("255.255.255.255"));
  const Bytes probe = caught->bytes;
  Bytes other_id = probe;
  other_id[1] ^= 0x01;
  const Bytes cut(probe.begin(), probe.begin() + 4);
  const std::uint32_t second = lan_.add_address(0, 50);
  lan::Peer own(name(0), second, 0);
  ASSERT_TRUE(own.ok());
  // Host 2 again, writing the source address itself; host 0's reverse-path
  // filter lets that in (0, as on many a machine).
  lan::Forger forger(name(2));
  ASSERT_TRUE(forger.ok());
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " sysctl -qw net.ipv4.conf.all.rp_filter=0 "
                     "net.ipv4.conf.eth0.rp_filter=0"),
            0);
  const std::uint32_t broadcast = lan::ipv4("10.66.0.255");
  const std::uint32_t network = lan::ipv4("10.66.0.0");

  const struct {
    const char* what;
    bool knows_own_address;
    lan::Peer* from;  // or null, for the forger
    std::uint32_t forged_source;
    std::vector<Bytes> replays;
    bool learnt;
  } cases[] = {
      {"another identifier", false, &own, 0, {other_id}, false},
      // The first datagram leaves the fifth byte in the host's buffer.
      {"first four bytes", false, &own, 0, {other_id, cut}, false},
      {"the probe as caught", false, &own, 0, {probe}, true},
      {"10 bytes starting with it", false, &own, 0, {concat(probe, {1, 2, 3, 4, 5})}, true},
      {"the probe, address known", true, &own, 0, {probe}, false},
      {"the probe from another machine", false, &wire, 0, {probe}, false},
      {"the probe from another machine, many times", false, &wire, 0,
       std::vector<Bytes>(50, probe), false},
      {"forged from the LAN's broadcast address", false, nullptr, broadcast, {probe}, false},
      // A socket binds to this one too where the kernel keeps a broadcast
      // route for it, as older ones did.
      {"forged from the LAN's network address", false, nullptr, network, {probe}, false},
      // What stops this one is the kernel, which drops a datagram off the
      // wire from an address of this machine's own.
      {"forged from this machine's second address", false, nullptr, second, {probe}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The echo of the caught probe is still waiting; reopening discards it.
    if (c.knows_own_address)
      ASSERT_NO_FATAL_FAILURE(reopen_knowing(wire));
    else
      ASSERT_NO_FATAL_FAILURE(reopen_unknowing(wire, probe));
    for (const Bytes& replay : c.replays) {
      if (c.from)
        c.from->send_to(address(0), CORVID_PORT, replay);
      else
        forger.send_from(c.forged_source, address(0), CORVID_PORT, replay);
    }
    wire.send_to(address(0), CORVID_PORT, datagram(0, text("marker")));
    const Answer marker = poll(0);
    ASSERT_TRUE(marker.delivered()) << marker.line;
    EXPECT_EQ(marker["data"], hex_of(text("marker")));
    EXPECT_EQ(marker["src_node"], node(2)) << "host 2 taken for this machine";

    // A send to this machine's node goes to the address learnt (the second
    // one, or the first where it was known) and so back to this machine;
    // unknown, it goes nowhere, and the probes sent again meanwhile do not
    // come back. Learnt from the LAN's broadcast address, it went to every
    // machine.
    expect(0, "send " + Self_Node + " " + hex_of(text("where")), "send 1");
    const bool known = c.learnt || c.knows_own_address;
    const Answer sent = poll(0, known ? 3000 : 1500);
    EXPECT_EQ(sent.delivered(), known) << sent.line;
    if (sent.delivered()) {
      EXPECT_EQ(sent["data"], hex_of(text("where")));
    }
    // Nothing went to host 2, which is not this machine.
    std::optional<lan::Datagram> on_wire = wire.receive(200);
    while (on_wire && on_wire->bytes.at(0) == 2) on_wire = wire.receive(200);
    EXPECT_FALSE(on_wire) << "host 2 got " << lan::hex(on_wire->bytes);
  }
}

// A machine whose one adapter is a point-to-point link (a tun VPN alone)
// learns its address as before: the fallback's list leaves such links out,
// but the system's own answer of which addresses are this machine's does not.
TEST_F(Probe_Test, LearnsItsAddressOnAPointToPointLinkAlone) {
  lan_.ip(0, {"address flush dev eth0", "address add 10.8.0.2 peer 10.8.0.1 dev eth0",
              "route add default dev eth0"});
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "poll 300", "poll 0");
  // A send to this machine's node comes back to it once its address is known.
  expect(0, "send " + Self_Node + " " + hex_of(text("here")), "send 1");
  const Answer got = poll(0, 3000);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], hex_of(text("here")));
}

}  // namespace
