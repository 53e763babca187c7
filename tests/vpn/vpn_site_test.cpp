// A site joined to the VPN at its router beside players who run the VPN at
// homes of their own: players 0 and 1 at the site, 2 and 3 at homes whose
// tinc-up, or OpenVPN up script, adds the broadcast route as the guide's
// does. Numbered as every home is (tinc), the site is answered out of each
// home's own LAN: every check names that and prints no route, which would
// take the players off the VPN, and with --expect it gives the shorter
// verdict the guide quotes for it. Numbered inside the VPN's subnet, every
// check passes, with tinc and with OpenVPN.
#include "guide.h"
#include "vpn_fixture.h"

namespace {

constexpr int Clash_Seconds = 10;
constexpr int Passing_Seconds = 20;
constexpr int At_Site = 2;

// A report's text with its lines' wrapping undone.
std::string unwrapped(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

class Vpn_Site_Clash : public Vpn_Test {
 protected:
  Vpn_Site_Clash() : Vpn_Test(Vpn_Kind::Tinc_Site_Clash, 4) {}
};

class Vpn_Site_In_Vpn_Subnet : public Vpn_Test, public ::testing::WithParamInterface<Vpn_Kind> {
 protected:
  Vpn_Site_In_Vpn_Subnet() : Vpn_Test(GetParam(), 4) {}
};

TEST_F(Vpn_Site_Clash, EveryCheckNamesTheClashAndPrintsNoRoute) {
  const std::vector<Check_Report> reports = check_all(Clash_Seconds);
  for (int i = 0; i < players(); ++i) {
    const Check_Report& r = reports[i];
    SCOPED_TRACE("player " + std::to_string(i) + ":\n" + r.text);
    EXPECT_EQ(r.status, 4);
    const std::string others =
        i < At_Site ? vpn_.vpn_address(2) + ", " + vpn_.vpn_address(3)
                    : vpn_.vpn_address(0) + ", " + vpn_.vpn_address(1);
    const std::string verdict =
        i < At_Site ? "PROBLEM: 2 machines broadcast here from outside this machine's networks"
                    : "PROBLEM: 2 machines have addresses of eth0's network, but are not on eth0";
    const std::string listed = i < At_Site ? "\n  outside its networks: " + others + "\n"
                                           : "\n  numbered as eth0's network, not on it: " +
                                                 others + "\n";
    EXPECT_EQ(r.text.substr(0, r.text.find('\n')), verdict);
    EXPECT_NE(r.text.find(listed), std::string::npos);
    // The site is told which VPN subnet to number its LAN in, by the players
    // it hears; their mask is the VPN's, which it cannot see.
    if (i < At_Site) {
      EXPECT_NE(unwrapped(r.text).find("number this LAN inside the VPN's network that holds " +
                                       vpn_.vpn_address(2) + " and " + vpn_.vpn_address(3) +
                                       ", with the mask of the players' VPN addresses, which "
                                       "this check cannot see (10.90.0.0/24 by "
                                       "ACROSS-INTERNET's lines)"),
                std::string::npos);
    }
    EXPECT_EQ(r.text.find("ip route"), std::string::npos);
    EXPECT_EQ(r.text.find("netsh interface ipv4 set interface"), std::string::npos);
  }
}

// Each check finds the clash and the others it did not hear both ways, so
// that the first line names the clash as briefly as it can, as the guide
// quotes it for both sides.
TEST_F(Vpn_Site_Clash, WithExpectEveryCheckGivesTheVerdictTheGuideQuotes) {
  const std::string verdict =
      "PROBLEM: machines are numbered as another network (and 1 more below)";
  Guide("ACROSS-SITES.md")
      .section("Joining the sites with tinc or OpenVPN")
      .says("With `--expect`, as below, both read `" + verdict + "`");
  const std::vector<Check_Report> reports = check_all(Clash_Seconds, players() - 1);
  for (int i = 0; i < players(); ++i) {
    const Check_Report& r = reports[i];
    SCOPED_TRACE("player " + std::to_string(i) + ":\n" + r.text);
    EXPECT_EQ(r.status, 6);  // fewer than expected heard both ways
    EXPECT_EQ(r.text.substr(0, r.text.find('\n')), verdict);
  }
}

TEST_P(Vpn_Site_In_Vpn_Subnet, EveryCheckPassesWithEveryOtherPlayerHeardBothWays) {
  expect_all_heard_both_ways(check_all(Passing_Seconds));
}

INSTANTIATE_TEST_SUITE_P(BesideHomes, Vpn_Site_In_Vpn_Subnet,
                         ::testing::Values(Vpn_Kind::Tinc_Site_In_Vpn,
                                           Vpn_Kind::Openvpn_Site_In_Vpn),
                         kind_name);

}  // namespace
