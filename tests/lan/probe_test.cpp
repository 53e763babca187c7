// A host takes as its own the address of whoever sends it its own probe
// while it does not know its address yet. From outside, the probe's
// identifier is only known by catching it on the wire.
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

TEST_F(Probe_Test, ReplayOfOwnProbeMakesTheReplayersAddressOwn) {
  // Host 2 runs no corvid: it catches host 0's probe and replays it.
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

  const struct {
    const char* what;
    bool knows_own_address;
    std::vector<Bytes> replays;
    bool learnt;
  } cases[] = {
      {"another identifier", false, {other_id}, false},
      // The first datagram leaves the fifth byte in the host's buffer.
      {"first four bytes", false, {other_id, cut}, false},
      {"the probe as caught", false, {probe}, true},
      {"10 bytes starting with it", false, {concat(probe, {1, 2, 3, 4, 5})}, true},
      {"the probe, address known", true, {probe}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The echo of the caught probe is still waiting; reopening discards it.
    if (c.knows_own_address)
      ASSERT_NO_FATAL_FAILURE(reopen_knowing(wire));
    else
      ASSERT_NO_FATAL_FAILURE(reopen_unknowing(wire, probe));
    for (const Bytes& replay : c.replays) wire.send_to(address(0), CORVID_PORT, replay);
    wire.send_to(address(0), CORVID_PORT, datagram(0, text("marker")));
    const Answer got = poll(0);
    ASSERT_TRUE(got.delivered()) << got.line;
    EXPECT_EQ(got["data"], hex_of(text("marker")));
    EXPECT_EQ(got["src_node"], c.learnt ? Self_Node : node(2));

    // A send to this machine's node now goes to the replayer, or not.
    expect(0, "send " + Self_Node + " " + hex_of(text("where")), "send 1");
    // Host 0 probes again each second while it knows no address.
    std::optional<lan::Datagram> sent = wire.receive(c.learnt ? 1000 : 300);
    while (sent && sent->bytes.at(0) == 2) sent = wire.receive(300);
    if (c.learnt) {
      ASSERT_TRUE(sent);
      EXPECT_EQ(lan::hex(sent->bytes), lan::hex(datagram(1, text("where"))));
      EXPECT_EQ(sent->sender, address(0));
    } else {
      EXPECT_FALSE(sent) << lan::hex(sent->bytes);
    }
  }
}

}  // namespace
