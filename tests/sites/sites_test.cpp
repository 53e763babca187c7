// corvid hosts at two sites, two on each. Joined by a layer-2 tunnel the
// sites are one LAN to corvid: every host learns its address and packets
// cross unchanged. Joined by a route, directed packets cross but a broadcast
// to 255.255.255.255 stays on the sender's subnet.
#include <sstream>

#include "sites_fixture.h"

namespace {

constexpr int Broadcast = -1;
constexpr int Quiet_Ms = 500;
constexpr int Check_Seconds = 3;
// The largest data a receiver takes, which travels in IPv4 fragments; and
// the most that fits one 1500-byte IPv4 packet, sent unfragmented.
constexpr std::size_t Largest = 2017;
constexpr std::size_t Full_Frame = 1500 - 20 - 8 - 1;

struct Send {
  int from;
  int to;  // a host, or Broadcast
  Bytes data;
};

class Across_Sites : public Sites_Test {
 protected:
  using Sites_Test::Sites_Test;

  void send(const Send& s) {
    const std::string command =
        s.to == Broadcast ? "broadcast " + hex_of(s.data)
                          : "send " + node(s.to) + " " + hex_of(s.data);
    ASSERT_EQ(ask(s.from, command).result, "1") << command;
  }

  // The packet as receiver's host sees it: the data behind a header that
  // names the sender, itself as this machine.
  void expect_delivered(const Send& s, int receiver) {
    const Answer got = poll(receiver);
    SCOPED_TRACE("host " + std::to_string(s.from) + " to host " +
                 std::to_string(receiver) + ": " + got.line.substr(0, 160));
    ASSERT_TRUE(got.delivered());
    EXPECT_EQ(got["data"], hex_of(s.data));
    EXPECT_EQ(got["dest_node"], s.to == Broadcast ? Broadcast_Node : Self_Node);
    EXPECT_EQ(got["src_node"], receiver == s.from ? Self_Node : node(s.from));
  }

  void expect_nothing(int receiver) {
    const Answer got = poll(receiver, Quiet_Ms);
    EXPECT_FALSE(got.delivered()) << "host " << receiver << ": " << got.line;
  }
};

struct Tunnel_Test : Across_Sites {
  Tunnel_Test() : Across_Sites(Joining::Tunnel) {}
};

struct Route_Test : Across_Sites {
  Route_Test() : Across_Sites(Joining::Route) {}
};

// Hosts 0 and 1 are at site 0, hosts 2 and 3 at site 1. The sender seeing
// its own broadcast from this machine's node shows it learnt its address.
TEST_F(Tunnel_Test, HostsAtBothSitesLearnTheirAddressesAndExchangeUnchanged) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  const Send sends[] = {
      {0, Broadcast, text("from site 0")},
      {3, Broadcast, pattern(Largest)},
      {2, Broadcast, pattern(Full_Frame)},
      {1, Broadcast, text("from host 1")},
      {2, Broadcast, text("from host 2")},
      {2, 1, pattern(Largest)},
      {1, 3, text("across")},
  };
  for (const Send& s : sends) {
    ASSERT_NO_FATAL_FAILURE(send(s));
    for (int receiver = 0; receiver < sites_.hosts(); ++receiver) {
      if (s.to == Broadcast || s.to == receiver) {
        ASSERT_NO_FATAL_FAILURE(expect_delivered(s, receiver));
      }
    }
  }
  // Nothing came twice, and no directed packet went astray.
  for (int i = 0; i < sites_.hosts(); ++i) expect_nothing(i);
}

TEST_F(Route_Test, DirectedPacketsCrossButBroadcastsStayOnTheirSite) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  for (int sender : {0, 2}) {
    const Send s{sender, Broadcast, text("from host " + std::to_string(sender))};
    ASSERT_NO_FATAL_FAILURE(send(s));
    for (int receiver = 0; receiver < sites_.hosts(); ++receiver) {
      if (same_site(sender, receiver)) {
        ASSERT_NO_FATAL_FAILURE(expect_delivered(s, receiver));
      } else {
        expect_nothing(receiver);
      }
    }
  }
  for (const Send& s : {Send{0, 3, pattern(Largest)}, Send{3, 0, text("back")}}) {
    ASSERT_NO_FATAL_FAILURE(send(s));
    ASSERT_NO_FATAL_FAILURE(expect_delivered(s, s.to));
  }
  for (int i = 0; i < sites_.hosts(); ++i) expect_nothing(i);
}

// The words of a report, so that an address is found whole.
std::vector<std::string> words(const std::string& report) {
  std::string spaced = report;
  for (char& c : spaced)
    if (c == '(' || c == ')' || c == ',' || c == ';') c = ' ';
  std::istringstream in(spaced);
  std::vector<std::string> all;
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

bool mentions(const std::vector<std::string>& words, const std::string& address) {
  return std::find(words.begin(), words.end(), address) != words.end();
}

// What people at both sites see when each runs the LAN check at once: each
// lists the hosts of its broadcast domain as peers, and only those.
class Sites_Check_Test : public Sites_Test,
                   public ::testing::WithParamInterface<Joining> {
 protected:
  Sites_Check_Test() : Sites_Test(GetParam()) {}
};

TEST_P(Sites_Check_Test, ListsThePeersOfItsBroadcastDomain) {
  const std::vector<Check_Report> reports = check_all(Check_Seconds);
  for (int i = 0; i < sites_.hosts(); ++i) {
    const Check_Report& report = reports.at(i);
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + report.text);
    EXPECT_EQ(report.status, 0) << "its own probe did not come back";
    const std::vector<std::string> said = words(report.text);
    for (int peer = 0; peer < sites_.hosts(); ++peer) {
      if (peer == i) continue;
      const bool heard = GetParam() == Joining::Tunnel || same_site(i, peer);
      EXPECT_EQ(mentions(said, sites_.address(peer)), heard)
          << "peer " << sites_.address(peer);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Joined, Sites_Check_Test,
                         ::testing::Values(Joining::Tunnel, Joining::Route),
                         [](const ::testing::TestParamInfo<Joining>& info) {
                           return info.param == Joining::Tunnel ? "ByTunnel"
                                                                : "ByRoute";
                         });

}  // namespace
