// corvid-host --check on namespace LANs: machines that hear each other, one
// whose firewall drops inbound UDP 8054, and one whose broadcasts leave by the
// wrong interface.
#include "lan_fixture.h"

namespace {

struct Report {
  int status;
  std::string text;
};

class Check_Test : public Lan_Test {
 protected:
  explicit Check_Test(int hosts = 3) : Lan_Test(hosts) {}

  // Runs the check on every host at once and collects what each printed.
  std::vector<Report> check_all() {
    std::vector<std::unique_ptr<Host_Process>> checks;
    for (int i = 0; i < lan_.hosts(); ++i) {
      std::vector<std::string> arguments = {"--check", "--seconds", "2"};
      // Host 0 finds the library beside the tool.
      if (i != 0) arguments.push_back(built_library(platform_of(i)));
      checks.push_back(std::make_unique<Host_Process>(
          tool_command(platform_of(i), name(i), arguments)));
    }
    std::vector<Report> reports;
    for (auto& check : checks) {
      const int status = check->finish(15000);
      reports.push_back({status, check->output() + check->errors()});
    }
    return reports;
  }

  // The report's line about host j, "" when it lists no such peer.
  std::string peer_line(const Report& report, int j) {
    const std::string start = "\n  " + lan_.address(j) + " node " + node(j);
    const std::size_t at = report.text.find(start);
    if (at == std::string::npos) return "";
    return report.text.substr(at + 1, report.text.find('\n', at + 1) - at - 1);
  }

  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

class Check_Four : public Check_Test {
 protected:
  Check_Four() : Check_Test(4) {}
};

// Host 3 has no default route, as on a LAN of static addresses without a
// gateway: corvid sends its broadcasts out of each interface instead, so it
// takes part like the others.
TEST_F(Check_Four, HostsThatHearEachOtherListEachOther) {
  ASSERT_NO_FATAL_FAILURE(drop_default_route(3));
  const std::vector<Report> reports = check_all();
  for (int i = 0; i < 4; ++i) {
    const Report& r = reports[i];
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + r.text);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.text, " " + lan_.address(i) + "/24 broadcast 10.66.0.255\n"));
    EXPECT_TRUE(has(r.text, "port 8054: bound\n"));
    EXPECT_TRUE(has(r.text, i < 3 ? "broadcasts leave by: eth0 (" + lan_.address(i) + ")\n"
                                  : "broadcasts leave by: each interface above (no route for "
                                    "255.255.255.255, so corvid sends out of each)\n"));
    EXPECT_TRUE(has(r.text, "own probe: came back; own address learnt: " +
                                lan_.address(i) + " (own broadcasts return in "));
    EXPECT_TRUE(has(r.text, "peers: 3\n"));
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      const std::string line = peer_line(r, j);
      EXPECT_TRUE(has(line, " ms sees us as " + node(i) +
                                ", heard by broadcast and directly")) << line;
    }
  }
}

TEST_F(Check_Test, NamesAFirewallThatDropsInboundUdp) {
  ASSERT_EQ(lan::run("ip netns exec " + name(2) +
                     " nft 'add table inet corvid; "
                     "add chain inet corvid input { type filter hook input priority 0; }; "
                     "add rule inet corvid input udp dport 8054 drop'"),
            0);
  const std::vector<Report> reports = check_all();
  const Report& blocked = reports[2];
  SCOPED_TRACE("blocked host:\n" + blocked.text);
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(has(blocked.text, "own probe: did not come back"));
  EXPECT_TRUE(has(blocked.text, "likely: a firewall on this machine drops inbound UDP port 8054"));
  EXPECT_TRUE(has(blocked.text, "peers: 0\n"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    EXPECT_EQ(reports[i].status, 0);
    EXPECT_TRUE(has(peer_line(reports[i], 2), ", heard only by broadcast"));
    EXPECT_TRUE(has(peer_line(reports[i], 1 - i), ", heard by broadcast and directly"));
  }
}

// Host 2's default route points at a second link where nobody listens: its
// own probe comes back, but its broadcasts never reach the LAN.
TEST_F(Check_Test, WarnsWhenBroadcastsLeaveByTheWrongInterface) {
  lan_.add_far_link(2, "10.77.0.11/24");
  ASSERT_EQ(lan::run("ip -n " + name(2) + " route replace default dev eth1"), 0);
  const std::vector<Report> reports = check_all();
  const Report& misrouted = reports[2];
  SCOPED_TRACE("misrouted host:\n" + misrouted.text);
  EXPECT_EQ(misrouted.status, 0);
  EXPECT_TRUE(has(misrouted.text, "own address learnt: 10.77.0.11 "));
  EXPECT_TRUE(has(misrouted.text, "eth1 10.77.0.11/24 broadcast 10.77.0.255\n"));
  EXPECT_TRUE(has(misrouted.text, "broadcasts leave by: eth1 (10.77.0.11)\n"));
  EXPECT_TRUE(has(misrouted.text,
                  "warning: broadcasts leave by eth1 (10.77.0.11), where no peer "
                  "answered, but peers answered on eth0 (" + lan_.address(2) + ")"));
  for (int j = 0; j < 2; ++j)
    EXPECT_TRUE(has(peer_line(misrouted, j), ", heard only by broadcast"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    EXPECT_TRUE(has(peer_line(reports[i], 2), ", heard only directly"));
    EXPECT_FALSE(has(reports[i].text, "warning:"));
  }
}

}  // namespace
