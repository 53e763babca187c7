// Broadcasts without a route for 255.255.255.255 from a machine with more
// than one interface: each of its segments gets each broadcast once, and
// the copies the system loops back from its other addresses never make it
// a second machine to its own host.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "lan_fixture.h"
#include "corvid.h"
#include "kernel_view.h"
#include "udp_counters.h"

namespace {

// A link of host 0's own, with address on one end of a veth pair whose other
// end is up, so that both have a carrier; every kernel has veth.
std::vector<std::string> link(const std::string& name, const std::string& address) {
  return {"link add " + name + " type veth peer name " + name + "p",
          "address add " + address + " dev " + name, "link set " + name + "p up",
          "link set " + name + " up"};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

class Interfaces_Test : public Lan_Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < lan_.hosts(); ++i)
      ASSERT_NO_FATAL_FAILURE(drop_default_route(i));
  }

  long long datagrams_sent(int i) {
    return snmp_counters(name(i), "Udp")["OutDatagrams"];
  }

  // Broadcasts three packets from host 0, which has learnt its address,
  // and checks that each left once for each of its segments, and what host
  // 0 and the wire each got of them.
  void expect_each_broadcast_once(lan::Peer& wire, int segments) {
    ASSERT_NO_FATAL_FAILURE(start(0));
    expect(0, "poll 300", "poll 0");  // the probe's echo, and any copies
    std::vector<std::string> sent;
    const long long before = datagrams_sent(0);
    for (int k = 0; k < 3; ++k) {
      sent.push_back(hex_of(text("copy " + std::to_string(k))));
      expect(0, "broadcast " + sent.back(), "broadcast 1");
    }
    EXPECT_EQ(datagrams_sent(0) - before, 3 * segments) << "datagrams that left";
    // Generous: under Wine on a loaded machine, taking the copies from 40
    // other addresses that come before each own one takes a while.
    std::vector<Answer> own;
    for (int n = 0; n < 20; ++n) {
      const Answer got = poll(0, 3000);
      if (!got.delivered()) break;
      own.push_back(got);
    }
    ASSERT_EQ(own.size(), sent.size()) << "copies of own broadcasts";
    for (std::size_t k = 0; k < own.size(); ++k) {
      EXPECT_EQ(own[k]["data"], sent[k]);
      EXPECT_EQ(own[k]["src_node"], Self_Node) << own[k].line;
    }
    const std::vector<lan::Datagram> seen = wire.receive_all(300);
    ASSERT_EQ(seen.size(), 1 + sent.size()) << "on the wire: the probe, then each";
    EXPECT_EQ(seen[0].bytes.at(0), 2);
    for (std::size_t k = 0; k < sent.size(); ++k)
      EXPECT_EQ(hex_of(seen[k + 1].bytes), "00" + sent[k]);
  }

  // With lines making host 0's other interfaces, its LAN interface listed
  // last and no default route: each broadcast leaves once per segment, and
  // host 1 gets the first.
  void expect_lan_listed_last_carries_broadcasts(const std::vector<std::string>& lines,
                                                 int segments) {
    lan_.ip(0, lines);
    lan_.move_link_last(0);
    ASSERT_NO_FATAL_FAILURE(drop_default_route(0));
    ASSERT_NO_FATAL_FAILURE(start(1));
    expect(1, "poll 300", "poll 0");
    lan::Peer wire(name(2), 0, CORVID_PORT);  // after host 1's probe
    ASSERT_TRUE(wire.ok());
    ASSERT_NO_FATAL_FAILURE(expect_each_broadcast_once(wire, segments));
    const Answer got = poll(1);
    ASSERT_TRUE(got.delivered()) << got.line;
    EXPECT_EQ(got["data"], hex_of(text("copy 0")));
    EXPECT_EQ(got["src_node"], node(0));
  }
};

// Two adapters on one switch: one subnet, so one datagram. Linux would send
// out of both, one per interface, and every peer would get each twice.
TEST_F(Interfaces_Test, TwoAdaptersOnOneLanSendEachBroadcastOnce) {
  lan_.add_second_adapter(0, 90);
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  expect_each_broadcast_once(wire, 1);
}

// Beside the LAN: another subnet where nobody listens, a link of its own, a
// /32 (whose "broadcast" would be its own address) and an adapter without a
// cable. The system loops back each segment's copy from that segment's
// address; only the own address's reaches the host.
TEST_F(Interfaces_Test, OwnCopiesFromOtherAddressesAreKeptFromTheHost) {
  lan_.add_far_link(0, "10.77.0.11/24");
  lan_.ip(0, joined({link("side0", "10.78.0.1/24"), link("side1", "10.79.0.1/32"),
                     link("side2", "10.80.0.1/24"), {"link set side2p down"}}));
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  // The LAN, the far subnet and side0; Windows's interface list says
  // nothing of a cable, so there side2 gets one too, which goes nowhere.
  const int segments = platform_of(0) == Platform::Wine ? 4 : 3;
  ASSERT_NO_FATAL_FAILURE(expect_each_broadcast_once(wire, segments));

  // Directed data is never held back, whichever of this machine's
  // addresses it comes from, and a peer's broadcast gets through.
  lan::Peer local(name(0), lan::ipv4("10.78.0.1"), 0);
  ASSERT_TRUE(local.ok());
  local.send_to(address(0), CORVID_PORT, datagram(1, text("from side0")));
  Answer got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], hex_of(text("from side0")));
  EXPECT_EQ(got["src_node"], "0A4E0001761F");
  lan::Peer peer(name(1), 0, CORVID_PORT);
  ASSERT_TRUE(peer.ok());
  peer.send_to(lan::ipv4("10.66.0.255"), CORVID_PORT, datagram(0, text("peer")));
  got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["src_node"], node(1));
}

// More interfaces than the old fixed lists held (32), the LAN's the last:
// Linux's list stopped short of it and Windows's failed whole.
TEST_F(Interfaces_Test, LanInterfaceAfterFortyOthersStillCarriesBroadcasts) {
  std::vector<std::vector<std::string>> links;
  for (int k = 0; k < 40; ++k)
    links.push_back(link("side" + std::to_string(k),
                         "10.100." + std::to_string(k) + ".1/24"));
  expect_lan_listed_last_carries_broadcasts(joined(links), 41);
}

// A list past the 256 addresses the fallback once kept, the LAN's last:
// it was left out, and nothing reached the LAN. Linux sends once out of
// the side link, whose 300 subnets share its interface; Windows's list
// names no interface, so there each subnet gets its own.
TEST_F(Interfaces_Test, LanAddressAfterThreeHundredOthersStillCarriesBroadcasts) {
  std::vector<std::string> lines = link("side0", "10.99.0.1/24");
  for (int k = 1; k < 300; ++k)
    lines.push_back("address add 10." + std::to_string(100 + k / 200) + "." +
                    std::to_string(k % 200) + ".1/24 dev side0");
  expect_lan_listed_last_carries_broadcasts(lines, platform_of(0) == Platform::Wine ? 301 : 2);
}

}  // namespace

namespace {

// Each subnet's copy leaves from the address the fallback chose, not from
// whichever the system would pick for the interface: here another subnet's
// address comes first on eth0 once the LAN's address has been taken off
// and put back, and the system's own pick would be it. The broadcast then
// came from an address that no peer knows this machine by, and its copy
// back was kept from the host as another address's.
TEST_F(Interfaces_Test, FallbackBroadcastLeavesFromTheOwnAddressThoughAnotherComesFirst) {
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "poll 300", "poll 0");  // the own address learnt
  lan_.ip(0, {"address add 10.55.0.11/24 dev eth0", "address del 10.66.0.11/24 dev eth0",
              "address add 10.66.0.11/24 dev eth0"});
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  const std::string own = hex_of(text("own"));
  expect(0, "broadcast " + own, "broadcast 1");
  const std::optional<lan::Datagram> seen = wire.receive(3000);
  ASSERT_TRUE(seen) << "the broadcast did not reach the LAN";
  EXPECT_EQ(lan::dotted(seen->sender), lan_.address(0));
  const Answer got = poll(0, 3000);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], own);
  EXPECT_EQ(got["src_node"], Self_Node);
}

}  // namespace

namespace {

// A game that polls until nothing comes takes what it is sent as it would
// with a route, however many subnets its broadcasts go out to: each
// subnet's copy comes back to this machine, and a poll passes over the
// fallback's own copies for the next datagram. Without that, each copy made
// a poll return 0, and the game took one datagram a frame behind them.
class Fallback_Copies_Test : public Interfaces_Test,
                             public ::testing::WithParamInterface<int> {};

TEST_P(Fallback_Copies_Test, APollPassesOverTheFallbacksOwnCopies) {
  const int subnets = GetParam();
  std::vector<std::vector<std::string>> links;
  for (int k = 1; k < subnets; ++k)
    links.push_back(link("side" + std::to_string(k), "10.10" + std::to_string(k) + ".0.1/24"));
  if (!links.empty()) lan_.ip(0, joined(links));
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "poll 300", "poll 0");  // the probe's echo, and its copies
  lan::Peer peer(name(1), 0, 0);
  ASSERT_TRUE(peer.ok());
  const long long before = datagrams_sent(0);
  const std::string own = hex_of(text("own"));
  expect(0, "broadcast " + own, "broadcast 1");
  EXPECT_EQ(datagrams_sent(0) - before, subnets) << "datagrams that left";
  // The copies come back at once; the peer's datagram is sent once they
  // wait, as a game's peer sends while it broadcasts. Should it come first
  // after all, the polls below take the same.
  long long queued = 0;
  wait_until([&] {
    const long long now = udp_bytes_queued(name(0), CORVID_PORT);
    const bool settled = now > 0 && now == queued;
    queued = now;
    return settled;
  });
  peer.send_to(address(0), CORVID_PORT, datagram(1, text("to the game")));
  ASSERT_TRUE(wait_until([&] { return udp_bytes_queued(name(0), CORVID_PORT) > queued; }, 5000))
      << "the peer's datagram did not arrive";
  std::vector<Answer> taken;
  for (int n = 0; n < subnets + 2; ++n) {
    const Answer got = ask(0, "poll");
    if (!got.delivered()) break;
    taken.push_back(got);
  }
  ASSERT_EQ(taken.size(), 2u) << "polls until one found nothing";
  EXPECT_EQ(taken[0]["data"], own);
  EXPECT_EQ(taken[0]["src_node"], Self_Node);
  EXPECT_EQ(taken[1]["data"], hex_of(text("to the game")));
  EXPECT_EQ(taken[1]["src_node"], node(1));
}

INSTANTIATE_TEST_SUITE_P(Subnets, Fallback_Copies_Test, ::testing::Values(1, 2, 4, 8));

}  // namespace

namespace {

// Host 0's interface list changes while its socket stays open. The
// fallback reads it again at the first broadcast a second after its last
// reading, and each segment still gets each broadcast once: here the LAN,
// and a VPN on which host 0 has two addresses. The segments found in one
// reading are places in its list; were they kept into the next, after an
// address had come or gone before them, two would be the VPN's, and its
// peer would get every broadcast twice.
struct List_Change {
  const char* name;
  // Host 0's lines before it starts, beside its VPN adapter.
  std::vector<std::string> before;
  // Each change is followed by a broadcast once the list is read again.
  std::vector<std::vector<std::string>> changes;
};

// The name stands for the case in the test's name.
void PrintTo(const List_Change& change, std::ostream* out) { *out << change.name; }

// Long enough that the next broadcast reads the list again, however slow
// the machine (a deadline waited out, not a measure); the margin is for
// Windows's tick, which is coarser.
constexpr std::chrono::milliseconds Past_Relisting{1500};

class Relisted_Test : public Interfaces_Test,
                      public ::testing::WithParamInterface<List_Change> {
 protected:
  // Broadcasts from host 0, and checks that each peer got it once: host 2
  // on the LAN alone, host 1 on the VPN alone.
  void expect_once_on_each_segment(const std::string& when, lan::Peer& on_lan,
                                   lan::Peer& on_vpn) {
    const std::string data = hex_of(text(when));
    expect(0, "broadcast " + data, "broadcast 1");
    const struct {
      const char* where;
      lan::Peer& peer;
    } segments[] = {{"the LAN", on_lan}, {"the VPN", on_vpn}};
    for (const auto& segment : segments) {
      // A second copy leaves by the same call as the first, just after it.
      std::vector<lan::Datagram> seen;
      if (std::optional<lan::Datagram> first = segment.peer.receive(3000)) {
        seen.push_back(*first);
        for (const lan::Datagram& d : segment.peer.receive_all(300)) seen.push_back(d);
      }
      std::string senders;
      for (const lan::Datagram& d : seen) senders += " " + lan::dotted(d.sender);
      ASSERT_EQ(seen.size(), 1u) << "broadcast " << when << " on " << segment.where << ", from"
                                 << senders;
      EXPECT_EQ(hex_of(seen[0].bytes), "00" + data) << segment.where;
    }
  }
};

TEST_P(Relisted_Test, EachSegmentGetsEachBroadcastOnceAsTheListChanges) {
  const List_Change& change = GetParam();
  lan_.add_vpn_adapter(0, "10.90.0.11/24");
  lan_.add_vpn_adapter(1, "10.90.0.12/24");
  lan_.ip(1, {"link set eth0 down"});
  lan_.ip(0, change.before);
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "poll 300", "poll 0");  // the probe's echo, and its copies
  lan::Peer on_lan(name(2), 0, CORVID_PORT);
  lan::Peer on_vpn(name(1), 0, CORVID_PORT);
  ASSERT_TRUE(on_lan.ok() && on_vpn.ok());
  ASSERT_NO_FATAL_FAILURE(expect_once_on_each_segment("as listed at first", on_lan, on_vpn));
  for (std::size_t k = 0; k < change.changes.size(); ++k) {
    lan_.ip(0, change.changes[k]);
    std::this_thread::sleep_for(Past_Relisting);
    ASSERT_NO_FATAL_FAILURE(
        expect_once_on_each_segment("after change " + std::to_string(k + 1), on_lan, on_vpn));
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, Relisted_Test,
                         ::testing::Values(
                             // eth0's new address is listed before the VPN's two, then goes.
                             List_Change{"AddressAddedThenRemoved",
                                         {"address add 10.90.0.21/24 dev eth1"},
                                         {{"address add 10.55.0.11/24 dev eth0"},
                                          {"address del 10.55.0.11/24 dev eth0"}}},
                             // The VPN's second address is listed before a link that came after
                             // the first: the list only grows.
                             List_Change{"AddressAddedBeforeAnotherLink",
                                         link("side0", "10.78.0.1/24"),
                                         {{"address add 10.90.0.21/24 dev eth1"}}}));

}  // namespace
