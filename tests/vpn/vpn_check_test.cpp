// corvid-host --check on players who have just joined a VPN per machine, as
// the guide's steps 2 and 3 run it. tinc's tinc-up routes broadcasts into
// tap0 as tinc comes up, so the first check passes. OpenVPN's player line
// sets no route: broadcasts leave by the home LAN, where nobody else is, so
// each check finds the others only by its calls out of tap0, names tap0,
// and prints the route for it. That line, run on every player as printed,
// and every check passes with every other player heard both ways.
#include "examples.h"
#include "guide.h"
#include "vpn_fixture.h"

namespace {

constexpr int Failing_Seconds = 3;
constexpr int Passing_Seconds = 20;

std::string verdict(const Check_Report& report) {
  return report.text.substr(0, report.text.find('\n'));
}

// The commands of the report's fix steps, as a player copies them.
std::vector<std::string> route_commands(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& rest : lines_after(text, "    ip route "))
    found.push_back("ip route " + rest);
  return found;
}

class Vpn_Check_Tinc : public Vpn_Test {
 protected:
  Vpn_Check_Tinc() : Vpn_Test(Vpn_Kind::Tinc) {}
};

class Vpn_Check_Openvpn : public Vpn_Test {
 protected:
  Vpn_Check_Openvpn() : Vpn_Test(Vpn_Kind::Openvpn) {}
};

TEST_F(Vpn_Check_Tinc, TheFirstCheckPassesWithTheRouteFromTincUp) {
  expect_all_heard_both_ways(check_all(Passing_Seconds));
}

TEST_F(Vpn_Check_Openvpn, TheRoutePrintedAtTheStartRunOnEveryPlayerMakesEveryCheckPass) {
  const std::vector<Check_Report> start = check_all(Failing_Seconds);
  std::vector<std::string> printed;
  for (int i = 0; i < players(); ++i) {
    const Check_Report& r = start[i];
    SCOPED_TRACE("player " + std::to_string(i) + " at the start:\n" + r.text);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(verdict(r), "PROBLEM: broadcasts leave by eth0, but the others are on tap0");
    const std::vector<std::string> commands = route_commands(r.text);
    ASSERT_EQ(commands,
              std::vector<std::string>{"ip route replace 255.255.255.255/32 dev tap0"});
    // OpenVPN's tap0 is a tap device, which Linux tells and Windows' list
    // does not: the route says so of the VPN, or under Wine as a condition.
    const bool linux_host = platform_of(i) == Platform::Linux;
    EXPECT_EQ(r.text.find(" broadcast 10.90.0.255 tun/tap\n") != std::string::npos, linux_host);
    EXPECT_NE(r.text.find(linux_host ? "(on a VPN, every player needs the same)"
                                     : "(if tap0 is a VPN's, every player on it needs the same)"),
              std::string::npos);
    printed.push_back(commands[0]);
  }
  for (int i = 0; i < players(); ++i) {
    const Shell_Result ran = run_in(i, printed[i]);
    ASSERT_EQ(ran.status, 0) << "player " << i << ": " << ran.output;
  }
  expect_all_heard_both_ways(check_all(Passing_Seconds), " with the route");
}

// The warning the guide tells players is harmless is the one they see.
TEST_F(Vpn_Check_Openvpn, EveryPlayerPrintsTheWarningTheGuideExplains) {
  std::string warning = Guide("ACROSS-INTERNET.md")
                            .section(Openvpn_Section)
                            .block("WARNING: using --pull/--client and --ifconfig");
  warning.pop_back();
  for (int i = 0; i < players(); ++i)
    EXPECT_NE(vpn_.vpn_output(i).find(warning), std::string::npos)
        << "player " << i << " printed:\n"
        << vpn_.vpn_output(i);
}

// So is the line the guide says the hub prints, which names the player as
// it came from its home, "p1/ADDRESS:PORT", for each player.
TEST_F(Vpn_Check_Openvpn, TheHubPrintsForEachPlayerTheLineTheGuideSaysIsExpected) {
  const std::string shown = Guide("ACROSS-INTERNET.md")
                                .section(Openvpn_Section)
                                .block("MULTI: no dynamic or static remote --ifconfig");
  const std::size_t from = shown.find("MULTI: ");
  const std::size_t to = shown.rfind(" for " + example::Player + "/");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << shown;
  const std::string words = shown.substr(from, to - from) + " for ";
  const std::string hub = vpn_.hub_output();
  for (int i = 0; i < players(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    EXPECT_NE(hub.find(words + name + "/"), std::string::npos)
        << "the hub printed no '" << words << name << "/...':\n"
        << hub;
  }
}

}  // namespace
