// Two sites whose routers run tinc or OpenVPN and bridge their LANs with its
// tap: the players run no VPN and keep the routes they started with, one LAN
// subnet spanning both sites, so a broadcast leaves by the default route onto
// the LAN and reaches every player at either site. Player 0 and player 2 share
// site 0; player 1 is alone at site 1.
#include "vpn_fixture.h"

namespace {

constexpr int Check_Seconds = 20;

class Vpn_Router : public Vpn_Test, public ::testing::WithParamInterface<Vpn_Kind> {
 protected:
  Vpn_Router() : Vpn_Test(GetParam()) {}
};

TEST_P(Vpn_Router, EveryCheckPassesWithEveryOtherPlayerHeardBothWays) {
  expect_all_heard_both_ways(check_all(Check_Seconds));
}

// The sender hears its own broadcast too, as this machine; nothing else
// arrives anywhere.
TEST_P(Vpn_Router, BroadcastReachesEveryPlayerAtBothSites) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  for (int sender : {0, 1}) {
    const Send s{sender, Broadcast, text("from player " + std::to_string(sender))};
    ASSERT_NO_FATAL_FAILURE(send(s));
    for (int receiver = 0; receiver < players(); ++receiver)
      ASSERT_NO_FATAL_FAILURE(expect_delivered(s, receiver));
  }
  for (int i = 0; i < players(); ++i) expect_nothing(i);
}

// The VPN came up through the port the guide's lines opened; its undo
// leaves the chain as it was before them.
TEST_P(Vpn_Router, TheGuidesUndoTakesAwayTheRulesThatOpenedTheListenersPort) {
  ASSERT_NE(vpn_.listener_rules(), vpn_.listener_rules_before());
  const Shell_Result undone = vpn_.close_listening_port();
  ASSERT_EQ(undone.status, 0) << undone.output;
  EXPECT_EQ(vpn_.listener_rules(), vpn_.listener_rules_before());
}

INSTANTIATE_TEST_SUITE_P(AtTheRouters, Vpn_Router,
                         ::testing::Values(Vpn_Kind::Tinc_Router, Vpn_Kind::Openvpn_Router),
                         kind_name);

}  // namespace
