#include "vpn_fixture.h"

#include "platform.h"

namespace {

constexpr int Quiet_Ms = 500;

std::vector<std::string> tool(int i, const std::string& ns,
                              std::vector<std::string> arguments) {
  arguments.push_back(built_library(platform_of(i)));
  return tool_command(platform_of(i), ns, arguments);
}

}  // namespace

void PrintTo(Vpn_Kind kind, std::ostream* out) {
  *out << (kind == Vpn_Kind::Tinc                  ? "tinc"
           : kind == Vpn_Kind::Openvpn             ? "OpenVPN"
           : kind == Vpn_Kind::Tinc_Router         ? "tinc on the routers"
           : kind == Vpn_Kind::Openvpn_Router      ? "OpenVPN on the routers"
           : kind == Vpn_Kind::Tinc_Site_Clash     ? "tinc at a site numbered as the homes"
           : kind == Vpn_Kind::Tinc_Site_In_Vpn    ? "tinc at a site inside the VPN's subnet"
           : kind == Vpn_Kind::Openvpn_Site_In_Vpn ? "OpenVPN at a site inside the VPN's subnet"
           : kind == Vpn_Kind::Tinc_Late_Host_File ? "tinc with a host file late"
                                                   : "tinc with a host file late, then ALRM");
}

std::string kind_name(const ::testing::TestParamInfo<Vpn_Kind>& info) {
  return info.param == Vpn_Kind::Tinc                  ? "Tinc"
         : info.param == Vpn_Kind::Openvpn             ? "OpenVpn"
         : info.param == Vpn_Kind::Tinc_Router         ? "TincRouter"
         : info.param == Vpn_Kind::Openvpn_Router      ? "OpenVpnRouter"
         : info.param == Vpn_Kind::Tinc_Site_Clash     ? "SiteClash"
         : info.param == Vpn_Kind::Tinc_Site_In_Vpn    ? "SiteInVpnSubnet"
         : info.param == Vpn_Kind::Openvpn_Site_In_Vpn ? "OpenVpnSiteInVpnSubnet"
         : info.param == Vpn_Kind::Tinc_Late_Host_File ? "LateHostFile"
                                                       : "LateHostFileAlarm";
}

Vpn_Test::Vpn_Test(Vpn_Kind kind, int players) : vpn_(players, kind), hosts_(players) {
  RecordProperty("vpn_up_ms", vpn_.come_up_ms());
}

Host_Process& Vpn_Test::host(int i) {
  std::unique_ptr<Host_Process>& process = hosts_.at(i);
  if (!process) process = std::make_unique<Host_Process>(tool(i, vpn_.player(i), {}));
  return *process;
}

Answer Vpn_Test::ask(int i, const std::string& command, int timeout_ms) {
  const std::string line = host(i).ask(command, timeout_ms);
  if (line.empty()) ADD_FAILURE() << "player " << i << " did not answer '" << command << "'";
  return parse_answer(line);
}

Answer Vpn_Test::poll(int i, int wait_ms) {
  return ask(i, "poll " + std::to_string(wait_ms), wait_ms + 5000);
}

void Vpn_Test::start_all() {
  for (int i = 0; i < players(); ++i) {
    ASSERT_EQ(ask(i, "open 0x4545").line, "open 0") << "player " << i;
    ASSERT_EQ(ask(i, "listen").line, "listen 1") << "player " << i;
  }
}

std::vector<Check_Report> Vpn_Test::check_all(int seconds, int expect) {
  std::vector<std::string> check = {"--check", "--seconds", std::to_string(seconds)};
  if (expect > 0) check.insert(check.end(), {"--expect", std::to_string(expect)});
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < players(); ++i) commands.push_back(tool(i, vpn_.player(i), check));
  return run_checks(commands, seconds);
}

void Vpn_Test::expect_all_heard_both_ways(const std::vector<Check_Report>& reports,
                                          const std::string& when) {
  for (int i = 0; i < players(); ++i) {
    const Check_Report& r = reports.at(i);
    SCOPED_TRACE("player " + std::to_string(i) + when + ":\n" + r.text);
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

std::string Vpn_Test::node(int i) const {
  return hex_of(lan::node_of(vpn_.vpn_address_bits(i)));
}

void Vpn_Test::send(const Send& s) {
  const std::string command = s.to == Broadcast ? "broadcast " + hex_of(s.data)
                                                : "send " + node(s.to) + " " + hex_of(s.data);
  ASSERT_EQ(ask(s.from, command).result, "1") << command;
}

void Vpn_Test::expect_delivered(const Send& s, int receiver) {
  const Answer got = poll(receiver);
  SCOPED_TRACE("player " + std::to_string(s.from) + " to player " + std::to_string(receiver) +
               ": " + got.line.substr(0, 160));
  ASSERT_TRUE(got.delivered());
  EXPECT_EQ(got["data"], hex_of(s.data));
  EXPECT_EQ(got["dest_node"], s.to == Broadcast ? Broadcast_Node : Self_Node);
  EXPECT_EQ(got["src_node"], receiver == s.from ? Self_Node : node(s.from));
}

void Vpn_Test::expect_nothing(int receiver) {
  const Answer got = poll(receiver, Quiet_Ms);
  EXPECT_FALSE(got.delivered()) << "player " << receiver << ": " << got.line;
}
