// Two sites whose routers run tinc and bridge their LANs with its tap: the
// players run no VPN and keep the routes they started with, one LAN subnet
// spanning both sites, so a broadcast leaves by the default route onto the
// LAN and reaches every player at either site. Player 0 and player 2 share
// site 0; player 1 is alone at site 1.
#include "vpn_fixture.h"

namespace {

constexpr int Check_Seconds = 20;

class Vpn_Router : public Vpn_Test {
 protected:
  Vpn_Router() : Vpn_Test(Vpn_Kind::Tinc_Router) {}
};

TEST_F(Vpn_Router, EveryCheckPassesWithEveryOtherPlayerHeardBothWays) {
  const std::vector<Check_Report> reports = check_all(Check_Seconds);
  for (int i = 0; i < players(); ++i) {
    const Check_Report& r = reports[i];
    SCOPED_TRACE("player " + std::to_string(i) + ":\n" + r.text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text.substr(0, r.text.find('\n')),
              "OK: this machine and " + std::to_string(players() - 1) +
                  " others hear each other both ways");
    for (int j = 0; j < players(); ++j) {
      if (j == i) continue;
      EXPECT_NE(r.text.find("\n  " + vpn_.vpn_address(j) + " node " + node(j) +
                            ", heard by broadcast and directly"),
                std::string::npos)
          << "player " << j;
    }
  }
}

// The sender hears its own broadcast too, as this machine; nothing else
// arrives anywhere.
TEST_F(Vpn_Router, BroadcastReachesEveryPlayerAtBothSites) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  for (int sender : {0, 1}) {
    const Send s{sender, Broadcast, text("from player " + std::to_string(sender))};
    ASSERT_NO_FATAL_FAILURE(send(s));
    for (int receiver = 0; receiver < players(); ++receiver)
      ASSERT_NO_FATAL_FAILURE(expect_delivered(s, receiver));
  }
  for (int i = 0; i < players(); ++i) expect_nothing(i);
}

}  // namespace
