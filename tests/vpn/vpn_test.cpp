// Players behind NAT routers on a layer-2 VPN per machine. As OpenVPN's
// players start, with no route of their own, a broadcast leaves by the home
// LAN's default route and reaches no other player, while a packet sent to
// another player's VPN node crosses. With 255.255.255.255 routed to the
// VPN's device on every player (by tinc's tinc-up, or by hand), a broadcast
// reaches every player, from the sender's VPN address.
#include "vpn_fixture.h"

namespace {

class Vpn_Baseline : public Vpn_Test, public ::testing::WithParamInterface<Vpn_Kind> {
 protected:
  Vpn_Baseline() : Vpn_Test(GetParam()) {}

  void route_broadcasts_to_the_vpn() {
    for (int i = 0; i < players(); ++i) {
      const Shell_Result routed =
          run_in(i, "ip route replace 255.255.255.255/32 dev " + vpn_.vpn_device(i));
      ASSERT_EQ(routed.status, 0) << "player " << i << ": " << routed.output;
    }
  }
};

class Vpn_Without_Route : public Vpn_Test {
 protected:
  Vpn_Without_Route() : Vpn_Test(Vpn_Kind::Openvpn) {}
};

// Each directed packet comes before anything else at its receiver, and
// nothing follows it: the broadcast sent first never arrived.
TEST_F(Vpn_Without_Route, BroadcastStaysAtHomeWhileDirectedPacketsCross) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  ASSERT_NO_FATAL_FAILURE(send({0, Broadcast, text("from player 0")}));
  for (int receiver = 1; receiver < players(); ++receiver) {
    const Send directed{0, receiver, text("to player " + std::to_string(receiver))};
    ASSERT_NO_FATAL_FAILURE(send(directed));
    ASSERT_NO_FATAL_FAILURE(expect_delivered(directed, receiver));
  }
  for (int receiver = 1; receiver < players(); ++receiver) expect_nothing(receiver);
}

// The route is there before the hosts start, so each one's probe goes over
// the VPN too and it takes its VPN address for its own. tinc's players have
// it from tinc-up already; replacing it changes nothing there.
TEST_P(Vpn_Baseline, BroadcastRoutedToTheTapReachesEveryPlayer) {
  ASSERT_NO_FATAL_FAILURE(route_broadcasts_to_the_vpn());
  ASSERT_NO_FATAL_FAILURE(start_all());
  for (int sender : {0, players() - 1}) {
    const Send s{sender, Broadcast, text("from player " + std::to_string(sender))};
    ASSERT_NO_FATAL_FAILURE(send(s));
    for (int receiver = 0; receiver < players(); ++receiver)
      ASSERT_NO_FATAL_FAILURE(expect_delivered(s, receiver));
  }
  for (int i = 0; i < players(); ++i) expect_nothing(i);
}

INSTANTIATE_TEST_SUITE_P(PerMachine, Vpn_Baseline,
                         ::testing::Values(Vpn_Kind::Tinc, Vpn_Kind::Openvpn),
                         kind_name);

}  // namespace
