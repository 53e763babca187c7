// The check's whole report for what a check learnt, as a player reads it at
// an 80x25 console: a verdict first, the machines and the fixes in lines that
// fit the window, then the details, and last what the exit code means. The
// main outcomes on each system as a table of their shape, and the whole text
// of some; the LAN tests show that a check learns these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/findings/finding.h"
#include "check/report.h"

namespace {

using host::Adapter_Hello_Record;
using host::Check_Outcome;
using host::Check_State;
using host::Interface;
using host::Peer_Record;
using host::Port_Bind;
using host::System_Kind;

// 10.NET.0.0/24, the host's last byte given; the LAN is 10.66.0.0/24.
std::uint32_t address(unsigned last, unsigned net = 66) {
  return last << 24 | net << 8 | 0x0000000Au;
}
Interface eth(const char* name, unsigned last, unsigned net = 66) {
  return {name, address(last, net), 0x00FFFFFFu, address(255, net), {}};
}

// A machine at 10.66.0.11 on eth0, checking for 3 s.
Check_State machine(System_Kind kind = System_Kind::Linux) {
  Check_State state;
  state.limit = std::chrono::seconds(3);
  state.system.kind = kind;
  state.interfaces = {eth("eth0", 11)};
  state.broadcast_source = address(11);
  return state;
}

Check_State unbound(Port_Bind outcome, const char* reason,
                    System_Kind kind = System_Kind::Linux) {
  Check_State state = machine(kind);
  state.port = {outcome, reason};
  return state;
}

// Bound, but its own probe never came back.
Check_State unlearnt(System_Kind kind) {
  Check_State state = machine(kind);
  state.bound = true;
  return state;
}

Check_State learnt(System_Kind kind = System_Kind::Linux) {
  Check_State state = unlearnt(kind);
  state.echo_from_self = true;
  state.own_echo_ms = 1;
  return state;
}

std::string hex_byte(unsigned byte) {
  return {"0123456789ABCDEF"[byte / 16], "0123456789ABCDEF"[byte % 16]};
}

// Peer 10.NET.0.LAST, heard by its broadcasts, by its replies, or both.
Check_State& hearing(Check_State& state, unsigned last, bool by_broadcast, bool directly,
                     unsigned net = 66) {
  Peer_Record& peer = state.peers[address(last, net)];
  peer.node = "0A" + hex_byte(net) + "00" + hex_byte(last) + "761F";
  peer.heard_by_broadcast = by_broadcast;
  peer.heard_directly = directly;
  if (directly) {
    peer.round_trip_ms = 1;
    peer.sees_us_as = "0A42000B761F";
  }
  if (by_broadcast && directly) peer.both_ways_at_ms = 512;
  return state;
}

Check_State all_heard(System_Kind kind) {
  Check_State state = learnt(kind);
  hearing(state, 12, true, true);
  return hearing(state, 13, true, true);
}

// Inbound dropped: nothing comes back, nobody answers.
Check_State firewall_in(System_Kind kind) { return unlearnt(kind); }

// Outbound dropped: the others' hellos arrive, nothing of ours leaves.
Check_State firewall_out(System_Kind kind) {
  Check_State state = unlearnt(kind);
  return hearing(state, 12, true, false);
}

Check_State one_way(System_Kind kind) {
  Check_State state = all_heard(kind);
  return hearing(state, 13, true, false);
}

// The default route on eth1, a VPN's, where nobody answers; the others' hellos
// arrive on eth0, and they answer the adapter hello out of eth0.
Check_State wrong_adapter(System_Kind kind) {
  Check_State state = learnt(kind);
  state.interfaces = {eth("eth0", 13), eth("eth1", 11, 77)};
  if (kind != System_Kind::Linux) {
    state.interfaces[0].metric = 25;
    state.interfaces[1].metric = 10;
  }
  state.broadcast_source = address(11, 77);
  for (unsigned last : {12u, 14u}) {
    hearing(state, last, true, false);
    state.adapter_hellos[address(last)] = {"", "eth0", true};
  }
  return state;
}

// A VPN's adapter beside the LAN, as players at their homes have: broadcasts
// leave by the LAN, where nobody else is; the adapter hellos out of tap0 find
// the others there, one answering them, the other's own arriving.
Check_State vpn_start(System_Kind kind) {
  Check_State state = learnt(kind);
  state.interfaces.push_back(eth("tap0", 11, 90));
  // Linux tells a tap device; Windows' adapter list does not.
  state.interfaces[1].tun_or_tap = kind == System_Kind::Linux;
  if (kind != System_Kind::Linux) {
    state.interfaces[0].metric = 10;
    state.interfaces[1].metric = 25;
  }
  state.adapter_hellos[address(12, 90)] = {"m12", "tap0", true};
  state.adapter_hellos[address(13, 90)] = {"m13", "tap0", true};
  return state;
}

// One machine on the LAN hears us both ways; another is on tap0 only.
Check_State on_another_adapter(System_Kind kind) {
  Check_State state = vpn_start(kind);
  state.adapter_hellos.erase(address(12, 90));
  hearing(state, 12, true, true).peers[address(12)].machine = "m12";
  return state;
}

// Its broadcasts leave by eth0, ours by tap0: its hellos arrive from its LAN
// address, its replies from its VPN address.
Check_State two_addresses(System_Kind kind) {
  Check_State state = vpn_start(kind);
  state.adapter_hellos.clear();
  state.broadcast_source = address(11, 90);
  hearing(state, 12, true, false).peers[address(12)].machine = "m12";
  Peer_Record& replies = state.peers[address(12, 90)];
  replies = state.peers[address(12)];
  replies.node = "0A5A000C761F";
  replies.heard_by_broadcast = false;
  replies.heard_directly = true;
  return state;
}

// A player on the VPN, its broadcasts on tap0, beside a site joined to the VPN
// at its router and numbered as this home's LAN: the site's machines' hellos
// and adapter hellos arrive, but they answer none, not even the one out of
// eth0, while another player on the VPN hears us both ways.
Check_State beside_a_clashing_site(System_Kind kind) {
  Check_State state = vpn_start(kind);
  state.broadcast_source = address(11, 90);
  state.adapter_hellos.erase(address(13, 90));
  hearing(state, 12, true, true, 90).peers[address(12, 90)].machine = "m12";
  for (unsigned last : {20u, 21u}) {
    const std::string machine = "s" + std::to_string(last);
    hearing(state, last, true, false).peers[address(last)].machine = machine;
    state.adapter_hellos[address(last)] = {machine, "", false};
  }
  return state;
}

// At that site: the players on the VPN broadcast on its LAN from addresses
// of the VPN's subnet, which its router is the way to.
Check_State at_a_clashing_site(System_Kind kind) {
  Check_State state = learnt(kind);
  hearing(state, 12, true, true).peers[address(12)].machine = "s12";
  for (unsigned last : {12u, 13u}) {
    const std::string machine = "m" + std::to_string(last);
    hearing(state, last, true, false, 90).peers[address(last, 90)].machine = machine;
    state.adapter_hellos[address(last, 90)] = {machine, "", false};
  }
  return state;
}

// Every machine's hellos arrive, none of their replies: this machine drops
// what is sent to it directly.
Check_State firewall_in_directed(System_Kind kind) {
  Check_State state = learnt(kind);
  hearing(state, 12, true, false);
  return hearing(state, 13, true, false);
}

// Two machines expected, one of them heard.
Check_State one_short(System_Kind kind) {
  Check_State state = learnt(kind);
  state.expected = 2;
  return hearing(state, 12, true, true);
}

// One machine expected and heard both ways, another heard one way only
// besides it.
Check_State one_expected_one_way(System_Kind kind = System_Kind::Linux) {
  Check_State state = one_way(kind);
  state.expected = 1;
  return state;
}

Check_State own_hello_from_another_address(System_Kind kind) {
  Check_State state = all_heard(kind);
  state.interfaces.push_back(eth("eth0", 50));
  state.own_hello_from.insert(address(50));
  return state;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string report_of(const Check_State& state) {
  std::ostringstream out;
  host::write_report(state, 3004, out);
  return out.str();
}

struct Outcome {
  const char* what;
  Check_State (*state)(System_Kind);
  std::string verdict;
  Check_Outcome outcome;
  const char* command;  // one that the first screen gives, on Linux; none for advice
  const char* windows_command;
};

const Outcome Outcomes[] = {
    {"all heard", all_heard, "OK: this machine and 2 others hear each other both ways",
     Check_Outcome::Passed, nullptr, nullptr},
    {"alone", learnt,
     "PROBLEM: no other machine heard; start the check on them at the same time",
     Check_Outcome::Nobody_Heard, nullptr, nullptr},
    {"firewall in", firewall_in,
     "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in",
     Check_Outcome::Not_Learnt, "    nft insert rule inet filter input udp dport 8054",
     "    netsh advfirewall firewall add rule name=corvid dir=in"},
    {"firewall out", firewall_out,
     "PROBLEM: this machine's firewall drops UDP port 8054 going out",
     Check_Outcome::Not_Learnt, "    nft insert rule inet filter output udp dport 8054",
     "    netsh advfirewall firewall add rule name=corvid-out dir=out"},
    {"inbound directed dropped", firewall_in_directed,
     "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in",
     Check_Outcome::Partly_Heard, "    nft insert rule inet filter input udp dport 8054",
     "    netsh advfirewall firewall add rule name=corvid dir=in"},
    {"one of two expected", one_short, "PROBLEM: 1 of the 2 machines expected heard both ways",
     Check_Outcome::Fewer_Than_Expected, nullptr, nullptr},
    {"one machine one way", one_way,
     "PROBLEM: 10.66.0.13 is heard one way only; the check on it tells why",
     Check_Outcome::Partly_Heard, nullptr, nullptr},
    {"one machine expected, another one way", one_expected_one_way,
     "OK: this machine and 1 other hear each other both ways", Check_Outcome::Passed, nullptr,
     nullptr},
    {"port held", [](System_Kind kind) { return unbound(Port_Bind::Held, "in use", kind); },
     "PROBLEM: another program on this machine holds UDP port 8054",
     Check_Outcome::Not_Learnt, "    ss -uanp 'sport = :8054'",
     "    netstat -ano -p udp | findstr :8054"},
    {"port refused",
     [](System_Kind kind) { return unbound(Port_Bind::Refused, "Permission denied", kind); },
     "PROBLEM: the system refuses UDP port 8054 to this program", Check_Outcome::Not_Learnt,
     "    sysctl -w net.ipv4.ip_unprivileged_port_start=8054", "    net stop winnat"},
    {"wrong adapter", wrong_adapter,
     "PROBLEM: broadcasts leave by eth1, but the others are on eth0",
     Check_Outcome::Partly_Heard, "    ip route replace 255.255.255.255/32 dev eth0",
     "    netsh interface ipv4 set interface \"eth0\" metric=9"},
    {"VPN beside the LAN", vpn_start,
     "PROBLEM: broadcasts leave by eth0, but the others are on tap0",
     Check_Outcome::Partly_Heard, "    ip route replace 255.255.255.255/32 dev tap0",
     "    netsh interface ipv4 set interface \"tap0\" metric=9"},
    {"a machine on another adapter", on_another_adapter,
     "PROBLEM: 10.90.0.13 is on tap0, where broadcasts do not go",
     Check_Outcome::Partly_Heard, "    ip route replace 255.255.255.255/32 dev tap0",
     "    netsh interface ipv4 set interface \"tap0\" metric=9"},
    {"a site numbered as this home, from the home", beside_a_clashing_site,
     "PROBLEM: 2 machines have addresses of eth0's network, but are not on eth0",
     Check_Outcome::Partly_Heard, nullptr, nullptr},
    {"players beside the site, from the site", at_a_clashing_site,
     "PROBLEM: 2 machines broadcast here from outside this machine's networks",
     Check_Outcome::Partly_Heard, nullptr, nullptr},
    {"one machine at two addresses", two_addresses,
     "PROBLEM: 10.66.0.12 and 10.90.0.12 are one machine", Check_Outcome::Partly_Heard,
     nullptr, nullptr},
    {"own hello from another address", own_hello_from_another_address,
     "PROBLEM: a game would see this machine twice, also as 10.66.0.50",
     Check_Outcome::Partly_Heard, "    ip addr del 10.66.0.50/24 dev eth0",
     "    netsh interface ipv4 delete address \"eth0\" 10.66.0.50"},
};

// The first screen: the lines before the details.
std::vector<std::string> first_screen(const std::vector<std::string>& lines) {
  std::vector<std::string> screen;
  for (const std::string& line : lines) {
    if (line.rfind("details (corvid LAN check, ", 0) == 0) return screen;
    screen.push_back(line);
  }
  ADD_FAILURE() << "no details";
  return screen;
}

bool starts(const std::string& line, const std::string& start) {
  return line.rfind(start, 0) == 0;
}

// A verdict first, which is OK exactly when the check passed; the machines,
// then each fix with its commands, in at most 25 lines shorter than the
// window; the details after them, with the undo commands; and last the exit
// code. Under Wine the Linux commands alone on the first screen.
TEST(Report, OpensWithAVerdictAndItsFixesOnTheFirstScreen) {
  for (const Outcome& o : Outcomes)
    for (System_Kind kind : {System_Kind::Linux, System_Kind::Windows, System_Kind::Wine}) {
      const Check_State state = o.state(kind);
      const std::string text = report_of(state);
      const std::vector<std::string> lines = lines_of(text);
      SCOPED_TRACE(std::string(o.what) + ", system " + std::to_string(int(kind)) + ":\n" + text);
      ASSERT_GT(lines.size(), 3u);
      EXPECT_EQ(lines[0], o.verdict);
      EXPECT_EQ(host::outcome_of(state), o.outcome);
      EXPECT_EQ(starts(lines[0], "OK: "), o.outcome == Check_Outcome::Passed);
      EXPECT_EQ(starts(lines[1], "  this machine: 10.66.0.11 (eth0)") ||
                    starts(lines[1], "  this machine: 10.77.0.11 (eth1)") ||
                    starts(lines[1], "  this machine: 10.90.0.11 (tap0)"), true);
      const std::vector<std::string> screen = first_screen(lines);
      EXPECT_LE(screen.size(), 25u);
      for (const std::string& line : screen) EXPECT_LT(line.size(), host::Screen_Columns) << line;
      const bool fixes = o.outcome != Check_Outcome::Passed;
      EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                              [](const std::string& l) { return starts(l, "fix"); }) > 0,
                fixes);
      for (const std::string& line : screen) EXPECT_FALSE(starts(line, "  undo: ")) << line;
      const auto gives = [&screen](const char* command) {
        return std::any_of(screen.begin(), screen.end(),
                           [command](const std::string& l) { return starts(l, command); });
      };
      if (o.command) {
        EXPECT_EQ(gives(o.command), kind != System_Kind::Windows);
      }
      if (o.windows_command) {
        EXPECT_EQ(gives(o.windows_command), kind == System_Kind::Windows);
      }
      EXPECT_EQ(lines.back(), "exit code " + std::to_string(host::exit_code_of(o.outcome)) +
                                  ": " + lines.back().substr(lines.back().find(": ") + 2));
    }
}

// Under Wine the Linux system's routes and firewall decide, so its fixes
// fill the first screen, within the window's 25 lines also where ufw and
// firewalld are installed; the Windows ones, which change nothing there, are
// told whole with the details for whoever helps, but for Windows Firewall's
// (the rows whose command is netsh advfirewall), which Wine has not.
TEST(Report, UnderWineGivesTheLinuxFixesFirstAndTheWindowsOnesWithTheDetails) {
  for (const Outcome& o : Outcomes) {
    Check_State state = o.state(System_Kind::Wine);
    state.system.has_ufw = state.system.has_firewalld = true;
    const std::string text = report_of(state);
    SCOPED_TRACE(std::string(o.what) + ":\n" + text);
    const std::vector<std::string> lines = lines_of(text);
    const std::vector<std::string> screen = first_screen(lines);
    EXPECT_LE(screen.size(), 25u) << "the first screen does not fit the window";
    for (const std::string& line : screen)
      EXPECT_FALSE(starts(line, "fix on Windows")) << "a Windows fix on the first screen";
    EXPECT_EQ(text.find("Windows Firewall"), std::string::npos);
    if (!o.windows_command) continue;
    const bool firewall = starts(o.windows_command, "    netsh advfirewall");
    EXPECT_EQ(std::any_of(lines.begin() + screen.size(), lines.end(),
                          [&o](const std::string& l) { return starts(l, o.windows_command); }),
              !firewall)
        << "the details do not give " << o.windows_command;
  }
  // An adapter's name that sh cannot take but cmd can: the first screen
  // gives no command, so it says nothing of running the check after them.
  Check_State renamed = vpn_start(System_Kind::Wine);
  renamed.interfaces[1].name = "tap\x82";
  for (auto& [at, hello] : renamed.adapter_hellos) hello.adapter = "tap\x82";
  const std::string text = report_of(renamed);
  const std::vector<std::string> screen = first_screen(lines_of(text));
  EXPECT_EQ(std::count(screen.begin(), screen.end(),
                       "Then run the check again, here and on another machine at the same time."),
            0)
      << text;
  EXPECT_NE(text.find("\n    netsh interface ipv4 set interface \"tap\\x82\" metric=9\n"),
            std::string::npos)
      << text;
}

// The first screen in words a player knows: a network, not a subnet (but
// for ipconfig's "subnet mask" and the command's localsubnet), a metric that
// Windows ranks adapters by, and no node, which the details give; the
// details keep the exact words for whoever helps.
TEST(Report, SaysTheFirstScreenInAPlayersWords) {
  const std::regex node("[0-9A-F]{12}");
  for (const Outcome& o : Outcomes)
    for (System_Kind kind : {System_Kind::Linux, System_Kind::Windows, System_Kind::Wine}) {
      const std::string text = report_of(o.state(kind));
      SCOPED_TRACE(std::string(o.what) + ", system " + std::to_string(int(kind)) + ":\n" + text);
      // Its lines joined again, as a word may be wrapped onto the next.
      std::string screen;
      for (const std::string& line : first_screen(lines_of(text)))
        screen += " " + line.substr(line.find_first_not_of(' ') == std::string::npos
                                        ? line.size()
                                        : line.find_first_not_of(' '));
      for (const char* kept : {"subnet mask", "localsubnet"})
        for (std::size_t at; (at = screen.find(kept)) != std::string::npos;)
          screen.erase(at, std::strlen(kept));
      for (const char* word : {"subnet", "interface metric", "broadcast domain"})
        EXPECT_EQ(screen.find(word), std::string::npos) << word;
      EXPECT_FALSE(std::regex_search(screen, node));
    }
}

TEST(Report, TellsEachExitCodeAtTheEnd) {
  // The own probe lost, though a later broadcast came back; and on a
  // point-to-point link alone, which the verdict puts first, the probe not
  // back either: the own address is not learnt all the same.
  Check_State probe_lost = unlearnt(System_Kind::Linux);
  probe_lost.own_echo_ms = 1;
  Check_State tunnel_alone = unlearnt(System_Kind::Linux);
  tunnel_alone.interfaces = {{"tun0", address(11), 0xFFFFFFFFu, address(11), {}}};
  const struct {
    Check_State state;
    std::string end;
  } cases[] = {
      {all_heard(System_Kind::Linux), "exit code 0: every machine heard hears this one both ways"},
      {firewall_in(System_Kind::Linux), "exit code 1: this machine's own address was not learnt"},
      {probe_lost, "exit code 1: this machine's own address was not learnt"},
      {tunnel_alone, "exit code 1: this machine's own address was not learnt"},
      {one_way(System_Kind::Linux),
       "exit code 4: a machine was heard one way only, or there is a warning"},
      {learnt(), "exit code 5: no other machine was heard"},
      {one_short(System_Kind::Linux),
       "exit code 6: fewer machines than expected were heard both ways"},
      {one_expected_one_way(),
       "exit code 0: as many machines as expected hear this one both ways"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(report_of(c.state)).back(), c.end);
}

// The most important first, the others named below it with their fixes.
TEST(Report, NamesTheOtherFindingsBelowTheFirst) {
  Check_State state = own_hello_from_another_address(System_Kind::Linux);
  state.peers.clear();
  const std::vector<std::string> screen = first_screen(lines_of(report_of(state)));
  ASSERT_GE(screen.size(), 1u);
  EXPECT_EQ(screen[0], "PROBLEM: a game would see this machine twice (and 1 more below)");
  EXPECT_EQ(std::count(screen.begin(), screen.end(),
                       "also: no other machine heard; start the check on them at the same time"),
            1);
  // Adapters' names too long for the verdict: the verdict without them.
  Check_State long_name = wrong_adapter(System_Kind::Windows);
  long_name.interfaces[1].name = "vEthernet (WSL (Hyper-V firewall))";
  EXPECT_EQ(lines_of(report_of(long_name))[0], "PROBLEM: broadcasts leave by the wrong adapter");
}

// The details warn of this machine's own set-up before the others, though
// the verdict puts a machine at two addresses before its second address.
TEST(Report, WarnsOfThisMachineBeforeTheOthers) {
  Check_State state = two_addresses(System_Kind::Linux);
  state.interfaces.push_back(eth("eth0", 50));
  state.own_hello_from.insert(address(50));
  const std::vector<std::string> lines = lines_of(report_of(state));
  std::vector<std::string> warnings;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(warnings),
               [](const std::string& line) { return starts(line, "warning: "); });
  EXPECT_EQ(lines[0], "PROBLEM: 10.66.0.12 and 10.90.0.12 are one machine (and 1 more below)");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(starts(warnings[0], "warning: this machine's own greeting came back from "
                                  "10.66.0.50, another of its own addresses"))
      << warnings[0];
  EXPECT_TRUE(starts(warnings[1], "warning: 10.66.0.12 and 10.90.0.12 are one machine"))
      << warnings[1];
}

const std::string Details =
    "details (corvid LAN check, 3004 ms):\n"
    "interfaces:\n"
    "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
    "broadcasts leave by: eth0 (10.66.0.11)\n";
const std::string Learnt =
    "port 8054: bound\n"
    "own address learnt: 10.66.0.11 (this machine's own test packet came back; its "
    "broadcasts return in 1 ms)\n";

TEST(Report, WholeTextWhenAllHearEachOtherAndWhenTheFirewallDropsInbound) {
  EXPECT_EQ(report_of(all_heard(System_Kind::Linux)),
            "OK: this machine and 2 others hear each other both ways\n"
            "  this machine: 10.66.0.11 (eth0)\n"
            "  heard both ways: 10.66.0.12, 10.66.0.13\n"
            "\n" + Details + Learnt +
                "peers (other machines heard): 2\n"
                "  10.66.0.12 node 0A42000C761F, heard by broadcast and directly from 512 ms "
                "on; answers in 1 ms; hears us as 10.66.0.11 (node 0A42000B761F); answers no "
                "adapter greeting (an older check?)\n"
                "  10.66.0.13 node 0A42000D761F, heard by broadcast and directly from 512 ms "
                "on; answers in 1 ms; hears us as 10.66.0.11 (node 0A42000B761F); answers no "
                "adapter greeting (an older check?)\n"
                "exit code 0: every machine heard hears this one both ways\n");
  EXPECT_EQ(report_of(firewall_in(System_Kind::Linux)),
            "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in\n"
            "  this machine: 10.66.0.11 (eth0)\n"
            "  no other machine heard\n"
            "\n"
            "fix, as root: accept UDP port 8054 first in every nftables input chain\n"
            "    nft insert rule inet filter input udp dport 8054 accept comment corvid\n"
            "sudo corvid-host --check gives this machine's exact command; without root, the\n"
            "  check cannot read nftables and names the usual table, inet filter.\n"
            "Then run the check again, here and on another machine at the same time.\n"
            "Another fix may appear then, which this one kept the check from seeing.\n"
            "\n" + Details +
                "port 8054: bound\n"
                "own address not learnt: this machine's own test packet did not come back\n"
                "  likely: a firewall on this machine drops inbound UDP port 8054\n"
                "peers (other machines heard): 0\n"
                "fix, as root: accept UDP port 8054 first in every nftables input chain\n"
                "  undo: for h in $(nft -a list chain inet filter input | sed -n 's/.* "
                "comment \"corvid\" # handle //p'); do nft delete rule inet filter input "
                "handle $h; done\n"
                "  These name the usual table; `nft list chains` shows each chain with \"hook "
                "input\", and each needs the rule. It lasts until the rules are loaded again or "
                "the machine restarts. To keep it, add the line `udp dport 8054 accept comment "
                "\"corvid\"` to each such chain in /etc/nftables.conf, which nftables loads at "
                "start, just below the chain's \"hook input\" line; a chain that ufw or "
                "firewalld made is theirs, and their own fix keeps it.\n"
                "The verdict and what to do are at the top of this report.\n"
                "exit code 1: this machine's own address was not learnt\n");
}

struct Case {
  const char* what;
  Check_State state;
  std::string text;  // from the details on
  Check_Outcome outcome;
};

void expect_details(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string text = report_of(c.state);
    const std::size_t at = text.find("details (");
    EXPECT_EQ(at == std::string::npos ? text : text.substr(at), c.text) << c.what;
    EXPECT_EQ(host::outcome_of(c.state), c.outcome) << c.what;
  }
}

const std::string Unlearnt_End =
    "The verdict and what to do are at the top of this report.\n"
    "exit code 1: this machine's own address was not learnt\n";

TEST(Report, TellsWhyThePortCouldNotBeBound) {
  expect_details({
      {"held by another program", unbound(Port_Bind::Held, "Address already in use"),
       Details +
           "port 8054: cannot bind; another program on this machine holds it\n"
           "fix, as root: find the program that holds port 8054 (this changes nothing), "
           "then close it: only one program per machine can hold the port\n"
           "  It names the program and its process id in users:((...)).\n" + Unlearnt_End,
       Check_Outcome::Not_Learnt},
      {"refused, not taken", unbound(Port_Bind::Refused, "Permission denied"),
       Details +
           "port 8054: cannot bind; the system refused it, saying: Permission denied; the "
           "port is refused, not taken: no other program holds it\n"
           "fix, as root: ports below net.ipv4.ip_unprivileged_port_start are kept for "
           "root: if the first command shows more than 8054, lower it to 8054 so that every "
           "user may bind the port\n"
           "  undo: sysctl -w net.ipv4.ip_unprivileged_port_start=N\n"
           "  N is the number the first command showed; the change lasts until the machine "
           "restarts (to keep it, put it in /etc/sysctl.d). If it shows 8054 or less, a "
           "security module such as SELinux or AppArmor refused the bind, and its log "
           "names the rule: journalctl -k, or /var/log/audit/audit.log.\n" + Unlearnt_End,
       Check_Outcome::Not_Learnt},
      {"failed otherwise", unbound(Port_Bind::Failed, "Cannot assign requested address"),
       Details + "port 8054: cannot bind; the system said: Cannot assign requested address\n" +
           Unlearnt_End,
       Check_Outcome::Not_Learnt},
      {"free when the tool tried", unbound(Port_Bind::Free, ""),
       Details +
           "port 8054: the library could not bind it, yet it was free a moment later: "
           "another program may have let it go meanwhile\n" + Unlearnt_End,
       Check_Outcome::Not_Learnt},
  });
  EXPECT_EQ(lines_of(report_of(unbound(Port_Bind::Failed, "Cannot assign requested address")))[0],
            "PROBLEM: this machine cannot use UDP port 8054: Cannot assign requested address");
  EXPECT_EQ(lines_of(report_of(unbound(Port_Bind::Free, "")))[0],
            "PROBLEM: UDP port 8054 was taken for a moment; run the check again");
}

// A library checked in corvid's place that is not corvid's: its mark says
// it is another's, and none of its calls was made; or it has no mark and
// its listen failed with the port free, which corvid's listen does only
// when another program takes the port for a moment. Told by the file's
// name where the path would not fit, on each system in its words, with the
// first screen in the window; a library of corvid's own still gets the
// port taken for a moment.
TEST(Report, TellsALibraryThatIsNotCorvids) {
  const auto checking = [](const std::string& path, host::Library_Maker maker,
                           const std::string& name, System_Kind kind,
                           Port_Bind port = Port_Bind::Free) {
    Check_State state = unbound(port, "", kind);
    state.library = path;
    state.library_mark = {maker, name};
    return state;
  };
  const std::string game = "C:\\Games\\Hover Racers\\GAMEIPX.DLL";
  const std::string deep = "/home/player/.wine/drive_c/Program Files/Hover Racers/gameipx.so";
  using host::Library_Maker;
  const struct {
    const char* what;
    Check_State state;
    std::string verdict;
    Check_Outcome outcome;
    std::string fix;  // the first screen's first line of it
    std::string detail;
  } cases[] = {
      {"another product's, on Windows",
       checking(game, Library_Maker::Other, "Hover Racers Network", System_Kind::Windows),
       "PROBLEM: GAMEIPX.DLL is not corvid's DLL: it calls itself Hover Racers Network",
       Check_Outcome::Not_Corvid,
       "fix: copy corvid.dll over GAMEIPX.DLL, under that name, as step 1 of USERS.txt",
       "library: " + game +
           ", not corvid's: its version resource's ProductName is Hover "
           "Racers Network, where corvid's is corvid; the check made none of its calls\n"},
      {"another SONAME, on Linux, with a short path",
       checking("./libipx.so", Library_Maker::Other, "libipx.so.2", System_Kind::Linux),
       "PROBLEM: ./libipx.so is not corvid's library: it calls itself libipx.so.2",
       Check_Outcome::Not_Corvid,
       "fix: copy libcorvid.so over libipx.so, under that name, as step 1 of",
       "library: ./libipx.so, not corvid's: its SONAME is libipx.so.2, where corvid's is "
       "libcorvid.so; the check made none of its calls\n"},
      {"no mark, under Wine", checking(game, Library_Maker::Unmarked, "", System_Kind::Wine),
       "PROBLEM: GAMEIPX.DLL is likely not corvid's DLL: it fails with port 8054 free",
       Check_Outcome::Not_Learnt,
       "fix: copy corvid.dll over GAMEIPX.DLL, under that name, as step 1 of USERS.txt",
       "port 8054: the library could not bind it, yet it was free a moment later\n"
       "library: " +
           game +
           ", likely not corvid's: it has no version resource with a "
           "ProductName, where corvid's version resource's ProductName is corvid, and its "
           "listen failed while port 8054 was free\n"},
      {"no mark, on Linux, a path too long for the verdict's reason",
       checking(deep, Library_Maker::Unmarked, "", System_Kind::Linux),
       "PROBLEM: gameipx.so is likely not corvid's library", Check_Outcome::Not_Learnt,
       "fix: copy libcorvid.so over gameipx.so, under that name, as step 1 of",
       "library: " + deep +
           ", likely not corvid's: it has no SONAME, where corvid's SONAME "
           "is libcorvid.so, and its listen failed while port 8054 was free\n"},
      {"corvid's own, the port taken for a moment",
       checking(game, Library_Maker::Corvid, "corvid", System_Kind::Windows),
       "PROBLEM: UDP port 8054 was taken for a moment; run the check again",
       Check_Outcome::Not_Learnt, "",
       "port 8054: the library could not bind it, yet it was free a moment later: another "
       "program may have let it go meanwhile\nThe verdict"},
      {"no mark, the port held",
       checking(game, Library_Maker::Unmarked, "", System_Kind::Windows, Port_Bind::Held),
       "PROBLEM: another program on this machine holds UDP port 8054",
       Check_Outcome::Not_Learnt,
       "fix, in a command prompt run as administrator: find the program that holds",
       "port 8054: cannot bind; another program on this machine holds it\n"},
  };
  for (const auto& c : cases) {
    const std::string text = report_of(c.state);
    SCOPED_TRACE(std::string(c.what) + ":\n" + text);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.verdict);
    EXPECT_EQ(lines[1], "  this machine: 10.66.0.11 (eth0)");
    const std::vector<std::string> screen = first_screen(lines);
    EXPECT_LE(screen.size(), 25u);
    for (const std::string& line : screen) EXPECT_LT(line.size(), host::Screen_Columns) << line;
    if (!c.fix.empty()) {
      EXPECT_NE(std::find_if(screen.begin(), screen.end(),
                             [&c](const std::string& l) { return starts(l, c.fix); }),
                screen.end());
    }
    EXPECT_NE(text.find("\n" + c.detail), std::string::npos);
    EXPECT_EQ(text.find("taken for a moment") != std::string::npos, c.fix.empty());
    EXPECT_EQ(text.find("\nlibrary: ") != std::string::npos,
              c.verdict.find("not corvid's") != std::string::npos);
    EXPECT_EQ(host::outcome_of(c.state), c.outcome);
    EXPECT_EQ(lines.back(), "exit code " + std::to_string(host::exit_code_of(c.outcome)) +
                                ": " + lines.back().substr(lines.back().find(": ") + 2));
  }
  // Nothing else is known of a library whose calls were not made.
  EXPECT_EQ(report_of(checking(game, Library_Maker::Other, "Hover Racers Network",
                               System_Kind::Windows)),
            "PROBLEM: GAMEIPX.DLL is not corvid's DLL: it calls itself Hover Racers Network\n"
            "  this machine: 10.66.0.11 (eth0)\n"
            "\n"
            "fix: copy corvid.dll over GAMEIPX.DLL, under that name, as step 1 of USERS.txt\n"
            "  says (keep this file elsewhere first, if you want it back): it is the\n"
            "  program's own driver or another program's, and the program loads its driver\n"
            "  by that name; then run the check with it again\n"
            "\n"
            "details (corvid LAN check, 3004 ms):\n"
            "interfaces:\n"
            "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
            "broadcasts leave by: eth0 (10.66.0.11)\n"
            "library: " +
                game +
                ", not corvid's: its version resource's ProductName is Hover "
                "Racers Network, where corvid's is corvid; the check made none of its calls\n"
                "The verdict and what to do are at the top of this report.\n"
                "exit code 3: the library checked is not corvid's\n");
}

const std::string Second_Player =
    ", so a game would take this machine for a second player: a machine on two adapters "
    "of one LAN, an address that changed, or a copy looped back by another adapter; the "
    "other machines are not at fault\n";

// 10.66.0.50 is this machine's second address on eth0, 10.66.0.12 another
// machine's, 10.66.0.60 an address that came up during the check.
TEST(Report, NamesACopyOfTheOwnHelloFromAnotherOwnAddress) {
  Check_State second = learnt();
  second.own_hello_from = {address(50), address(12)};
  second.interfaces.push_back(eth("eth0", 50));
  Check_State later = learnt();
  later.own_hello_from = {address(60)};
  later.interfaces_at_end = {eth("eth0", 11), eth("eth1", 60)};
  Check_State other_machine = learnt();
  other_machine.own_hello_from = {address(12)};
  const std::string alone_end = "peers (other machines heard): 0\n";
  const std::string partly_end =
      "The verdict and what to do are at the top of this report.\n"
      "exit code 4: a machine was heard one way only, or there is a warning\n";
  expect_details({
      {"a second address on eth0, and a copy from another machine", second,
       "details (corvid LAN check, 3004 ms):\n"
       "interfaces:\n"
       "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
       "  eth0 10.66.0.50/24 broadcast 10.66.0.255\n"
       "broadcasts leave by: eth0 (10.66.0.11)\n" + Learnt + alone_end +
           "warning: this machine's own greeting came back from 10.66.0.50, another of its "
           "own addresses (on eth0)" + Second_Player +
           "fix, as root: remove 10.66.0.50 from eth0, so that this machine has one "
           "address on the LAN\n"
           "  undo: ip addr add 10.66.0.50/24 dev eth0\n"
           "  To keep it so, take the address out of the network configuration of eth0 as "
           "well.\n" + partly_end,
       Check_Outcome::Partly_Heard},
      {"an address that came up during the check", later,
       Details + Learnt + alone_end +
           "warning: this machine's own greeting came back from 10.66.0.60, another of its "
           "own addresses (on eth1)" + Second_Player + partly_end,
       Check_Outcome::Partly_Heard},
      {"a copy from another machine only", other_machine,
       Details + Learnt + alone_end +
           "The verdict and what to do are at the top of this report.\n"
           "exit code 5: no other machine was heard\n",
       Check_Outcome::Nobody_Heard},
  });
  const std::string during = report_of(later);
  EXPECT_NE(during.find("\nfix: 10.66.0.60 came up during the check: run the check again, "
                        "and leave the\n  network game and join it again,"),
            std::string::npos)
      << during;
}

// --expect N: the verdict counts the machines heard both ways against N,
// the fix names how many were not heard at all, and the exit code is its
// own; N heard both ways is a pass about those, and a machine heard one way
// only besides them, which any machine that sees a hello can be, is named
// under the verdict as not counted.
TEST(Report, CountsTheMachinesExpected) {
  const auto expecting = [](int n, std::vector<std::pair<unsigned, bool>> peers) {
    Check_State state = learnt();
    state.expected = n;
    for (const auto& [last, both_ways] : peers) hearing(state, last, true, both_ways);
    return state;
  };
  const struct {
    const char* what;
    Check_State state;
    std::string verdict;
    Check_Outcome outcome;
    const char* fix;  // the first fix line, none for none
    const char* one_way;  // the first screen's line of those heard one way only
  } cases[] = {
      {"one of one", expecting(1, {{12, true}}),
       "OK: this machine and 1 other hear each other both ways", Check_Outcome::Passed, nullptr,
       nullptr},
      {"none of two", expecting(2, {}), "PROBLEM: 0 of the 2 machines expected heard both ways",
       Check_Outcome::Fewer_Than_Expected,
       "fix: start the check on the 2 machines not heard at the same time; it waits up",
       nullptr},
      {"none of one", expecting(1, {}), "PROBLEM: 0 of the 1 machine expected heard both ways",
       Check_Outcome::Fewer_Than_Expected,
       "fix: start the check on the 1 machine not heard at the same time; it waits up",
       nullptr},
      {"one of two, the other one way",
       expecting(2, {{12, true}, {13, false}}),
       "PROBLEM: 1 of the 2 machines expected heard both ways (and 1 more below)",
       Check_Outcome::Fewer_Than_Expected,
       "fix: 10.66.0.13 does not hear us: run the check there and follow its fix",
       "  heard one way only: 10.66.0.13"},
      {"two of two, a third one way", expecting(2, {{12, true}, {13, true}, {14, false}}),
       "OK: this machine and 2 others hear each other both ways", Check_Outcome::Passed,
       nullptr,
       "  heard one way only, not counted: 10.66.0.14; if it is a player's machine, the"},
      {"one of one, two more one way", expecting(1, {{12, true}, {13, false}, {14, false}}),
       "OK: this machine and 1 other hear each other both ways", Check_Outcome::Passed, nullptr,
       "  heard one way only, not counted: 10.66.0.13, 10.66.0.14; if one is a player's"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = lines_of(report_of(c.state));
    SCOPED_TRACE(std::string(c.what) + ":\n" + report_of(c.state));
    EXPECT_EQ(lines[0], c.verdict);
    EXPECT_EQ(host::outcome_of(c.state), c.outcome);
    const std::vector<std::string> screen = first_screen(lines);
    const auto fix = std::find_if(screen.begin(), screen.end(),
                                  [](const std::string& l) { return starts(l, "fix"); });
    if (c.fix) {
      ASSERT_NE(fix, screen.end());
      EXPECT_EQ(*fix, c.fix);
    } else {
      EXPECT_EQ(fix, screen.end());
    }
    const auto one_way = std::find_if(screen.begin(), screen.end(), [](const std::string& l) {
      return starts(l, "  heard one way only");
    });
    if (c.one_way) {
      ASSERT_NE(one_way, screen.end());
      EXPECT_EQ(*one_way, c.one_way);
    } else {
      EXPECT_EQ(one_way, screen.end());
    }
    // Hearing nobody is said by the count.
    EXPECT_EQ(std::count(screen.begin(), screen.end(),
                         "also: no other machine heard; start the check on them at the same time"),
              0);
  }
}

// A line of text starts so.
bool has_line(const std::string& text, const std::string& start) {
  return text.find("\n" + start) != std::string::npos;
}

// Each side of a one-way fault is told what to do next: the side that hears
// to run the check on the other, the side that drops what is sent to it to
// let it in; a finding that explains the silence is not followed by advice
// to start more checks, nor a firewall's by another cause that one adapter
// rules out.
TEST(Report, GivesEveryMachineANextStep) {
  Check_State only_directly = all_heard(System_Kind::Linux);
  hearing(only_directly, 13, false, true);
  Check_State two_one_way = learnt();
  hearing(two_one_way, 12, true, false);
  hearing(two_one_way, 13, false, true);
  hearing(two_one_way, 14, true, true);
  Check_State deaf_two = all_heard(System_Kind::Linux);
  hearing(deaf_two, 14, true, false);
  hearing(deaf_two, 15, true, false);
  EXPECT_TRUE(has_line(report_of(one_way(System_Kind::Linux)),
                       "fix: 10.66.0.13 does not hear us: run the check there and follow its fix"));
  EXPECT_TRUE(has_line(report_of(only_directly),
                       "fix: 10.66.0.13's broadcasts do not reach us: run the check there and"));
  const std::string two = report_of(two_one_way);
  EXPECT_TRUE(
      has_line(two, "fix: 10.66.0.12 does not hear us: run the check there and follow its fix"))
      << two;
  EXPECT_TRUE(
      has_line(two, "fix: 10.66.0.13's broadcasts do not reach us: run the check there and"))
      << two;
  EXPECT_TRUE(has_line(report_of(deaf_two),
                       "fix: 10.66.0.14, 10.66.0.15 do not hear us: run the check on each and"));

  // Every machine one way, by broadcast: the inbound firewall, with its
  // likely cause; with one such machine, it may be that machine's.
  const std::string directed = report_of(firewall_in_directed(System_Kind::Linux));
  EXPECT_TRUE(has_line(directed, "  likely: a firewall on this machine drops inbound UDP port "
                                 "8054 sent to it directly: every other machine's greetings "
                                 "arrive, but none of their answers")) << directed;
  EXPECT_FALSE(has_line(directed, "fix: 10.66.0.12, 10.66.0.13 do not hear us: run the check on "
                                  "each and")) << directed;
  Check_State one_deaf = learnt();
  hearing(one_deaf, 12, true, false);
  EXPECT_EQ(lines_of(report_of(one_deaf))[0],
            "PROBLEM: 10.66.0.12 is heard one way only; the check on it tells why");

  // With two adapters that broadcast, the other may carry the broadcasts
  // away; with one, it cannot.
  Check_State two_adapters = firewall_in(System_Kind::Linux);
  two_adapters.interfaces.push_back(eth("eth1", 11, 77));
  const std::string other_cause = "or, if it is not the firewall: broadcasts leave by eth0";
  EXPECT_NE(report_of(two_adapters).find("\n" + other_cause), std::string::npos);
  EXPECT_EQ(report_of(firewall_in(System_Kind::Linux)).find(other_cause), std::string::npos);
  EXPECT_EQ(directed.find(other_cause), std::string::npos);

  // Machines expected and missing, but a firewall explains them.
  Check_State expecting_in = firewall_in(System_Kind::Linux);
  expecting_in.expected = 2;
  Check_State expecting_directed = firewall_in_directed(System_Kind::Linux);
  expecting_directed.expected = 3;
  for (const Check_State& state : {expecting_in, expecting_directed}) {
    const std::string text = report_of(state);
    EXPECT_EQ(text.find("start the check on"), std::string::npos) << text;
    EXPECT_EQ(lines_of(text)[0],
              "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in");
  }
  EXPECT_EQ(host::outcome_of(expecting_directed), Check_Outcome::Fewer_Than_Expected);
}

// Only root can list the chains, so a check without it names the usual
// table, which fails where the firewall keeps another ("inet homefw", say):
// the first screen says beside that command what gives this machine's. A
// Windows program reads no chain even as root, and a player with the zip
// alone has no Linux build of the check, so under Wine it names the Linux
// command that lists them, and never Wine run with sudo.
TEST(Report, WithoutTheChainsSaysBesideTheNftablesFixWhatNamesThem) {
  const std::string sudo_check = "sudo corvid-host --check gives this machine's exact command";
  const std::string list_chains = "sudo nft list chains, in a Linux terminal, shows this";
  const auto as_root = [](Check_State state) {
    state.system.root = true;
    state.system.input_chains = {"inet homefw input"};
    state.system.output_chains = {"inet homefw output"};
    return state;
  };
  const struct {
    const char* what;
    Check_State state;
    const char* command;  // the nft rule, to the port
    std::string beside;   // the line after it; "" for another fix or the end
  } cases[] = {
      {"inbound, Linux, without root", firewall_in(System_Kind::Linux),
       "    nft insert rule inet filter input udp dport 8054", sudo_check},
      {"outbound, Linux, without root", firewall_out(System_Kind::Linux),
       "    nft insert rule inet filter output udp dport 8054", sudo_check},
      {"inbound sent directly, Linux, without root", firewall_in_directed(System_Kind::Linux),
       "    nft insert rule inet filter input udp dport 8054", sudo_check},
      {"inbound, Linux, as root", as_root(firewall_in(System_Kind::Linux)),
       "    nft insert rule inet homefw input udp dport 8054", ""},
      {"outbound, Linux, as root", as_root(firewall_out(System_Kind::Linux)),
       "    nft insert rule inet homefw output udp dport 8054", ""},
      {"inbound, Wine", firewall_in(System_Kind::Wine),
       "    nft insert rule inet filter input udp dport 8054", list_chains},
      {"outbound, Wine", firewall_out(System_Kind::Wine),
       "    nft insert rule inet filter output udp dport 8054", list_chains},
  };
  for (const auto& c : cases) {
    const std::string text = report_of(c.state);
    SCOPED_TRACE(std::string(c.what) + ":\n" + text);
    const std::vector<std::string> screen = first_screen(lines_of(text));
    const auto command = std::find_if(screen.begin(), screen.end(), [&c](const std::string& l) {
      return starts(l, c.command);
    });
    ASSERT_NE(command, screen.end());
    ASSERT_NE(command + 1, screen.end());
    const std::string& after = *(command + 1);
    if (c.beside.empty()) {
      EXPECT_EQ(after.find("sudo"), std::string::npos) << "a check that listed the chains";
      EXPECT_TRUE(starts(after, "fix") || starts(after, "Then run the check again")) << after;
    } else {
      EXPECT_TRUE(starts(after, c.beside))
          << "the line after the command does not say \"" << c.beside << "\": " << after;
    }
    for (const std::string& line : screen) {
      EXPECT_EQ(line.find("sudo wine"), std::string::npos) << line;
      if (c.state.system.kind == System_Kind::Wine) {
        EXPECT_EQ(line.find("corvid-host --check"), std::string::npos) << line;
      }
    }
  }
}

// A report passed around names what made it and when, in its details.
TEST(Report, NamesWhatMadeItAndWhen) {
  Check_State state = all_heard(System_Kind::Linux);
  state.made = "corvid 1.2.0, 2026-12-25 14:30 UTC";
  EXPECT_NE(report_of(state).find(
                "\ndetails (corvid LAN check, 3004 ms, corvid 1.2.0, 2026-12-25 14:30 UTC):\n"),
            std::string::npos);
}

// The players' start on a VPN: nobody heard by corvid's route, the others named
// on the adapter that the adapter hellos found them on, and its route alone.
TEST(Report, WholeTextWhenTheOthersAreOnAVpnBesideTheLan) {
  EXPECT_EQ(report_of(vpn_start(System_Kind::Linux)),
            "PROBLEM: broadcasts leave by eth0, but the others are on tap0\n"
            "  this machine: 10.66.0.11 (eth0)\n"
            "  on tap0, not reached by broadcasts: 10.90.0.12, 10.90.0.13\n"
            "\n"
            "fix, as root: a route of its own for 255.255.255.255 on tap0, so that\n"
            "  broadcasts leave by it and by no other adapter (on a VPN, every player needs\n"
            "  the same); the default route and all other traffic stay as they are\n"
            "    ip route replace 255.255.255.255/32 dev tap0\n"
            "Then run the check again, here and on another machine at the same time.\n"
            "Another fix may appear then, which this one kept the check from seeing.\n"
            "\n"
            "details (corvid LAN check, 3004 ms):\n"
            "interfaces:\n"
            "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
            "  tap0 10.90.0.11/24 broadcast 10.90.0.255 tun/tap\n"
            "broadcasts leave by: eth0 (10.66.0.11)\n" + Learnt +
                "peers (other machines heard): 0\n"
                "machines found by greetings sent out of each adapter, past corvid's route:\n"
                "  10.90.0.12 on tap0, answers the greeting sent out of tap0\n"
                "  10.90.0.13 on tap0, answers the greeting sent out of tap0\n"
                "warning: broadcasts leave by eth0 (10.66.0.11), where no other machine "
                "answered, but others answered on tap0 (10.90.0.11)\n"
                "fix, as root: a route of its own for 255.255.255.255 on tap0, so that "
                "broadcasts leave by it and by no other adapter (on a VPN, every player needs "
                "the same); the default route and all other traffic stay as they are\n"
                "  undo: ip route del 255.255.255.255/32 dev tap0\n"
                "  It lasts until tap0 goes down or the machine restarts. To keep it, have the "
                "line `ip route replace 255.255.255.255/32 dev tap0` run each time tap0 comes "
                "up: as the last line of tinc-up for tinc, in the up script for OpenVPN, in a "
                "NetworkManager dispatcher hook, /etc/NetworkManager/dispatcher.d/90-corvid, for "
                "an adapter that NetworkManager brings up, or as the line `up ip route replace "
                "255.255.255.255/32 dev tap0` below `iface tap0` in /etc/network/interfaces; "
                "ACROSS-INTERNET, the guide for playing across the internet, shows the scripts "
                "and the hook under Making the route last.\n"
                "The verdict and what to do are at the top of this report.\n"
                "exit code 4: a machine was heard one way only, or there is a warning\n");
}

// A Windows check as it reads the version: what Windows reports, and whether
// it has what Vista added.
Check_State reporting(Check_State state, unsigned long major, unsigned long minor,
                      bool vista_functions) {
  host::read_windows_version(state.system, major, minor, vista_functions);
  return state;
}

// Each Windows gets the commands it has, on the first screen, whatever the
// check passed or found; one that reports XP though it has Vista's functions
// says so below this machine's address, with what made it report so.
TEST(Report, GivesEachWindowsItsOwnCommandsAndSaysWhereItReportsXp) {
  const std::string compatibility =
      "  Windows reports XP to this check, though it is later: compatibility mode is";
  const std::string wine_xp =
      "  Wine's Windows version (winecfg) is set to XP, not compatibility mode, so the";
  const std::string advfirewall = "    netsh advfirewall firewall add rule name=corvid dir=in";
  const std::string xp_firewall = "    netsh firewall add portopening protocol=UDP port=8054";
  const std::string cmdlets = "    Get-NetFirewallApplicationFilter -Program ";
  const std::string by_hand =
      "fix: remove the rules that block the game's .exe: press Windows+R, type wf.msc";
  const std::string wine_by_hand =
      "fix on Windows: remove the rules that block the game's .exe: press Windows+R,";
  const struct {
    const char* what;
    Check_State state;
    std::string note;                          // the line after this machine's, "" for none
    std::vector<std::string> present, absent;  // lines that start so
  } cases[] = {
      {"8.1 and later, firewall in", reporting(firewall_in(System_Kind::Windows), 6, 2, true),
       "", {advfirewall, cmdlets}, {xp_firewall, by_hand}},
      {"Vista or 7, firewall in", reporting(firewall_in(System_Kind::Windows), 6, 1, true), "",
       {advfirewall, by_hand}, {xp_firewall, cmdlets}},
      {"XP, firewall in", reporting(firewall_in(System_Kind::Windows), 5, 1, false), "",
       {xp_firewall, "fix, in a command prompt of an administrator account: let inbound"},
       {advfirewall, cmdlets, by_hand, "fix, in a command prompt run as administrator"}},
      {"XP, port held",
       reporting(unbound(Port_Bind::Held, "in use", System_Kind::Windows), 5, 1, false), "",
       {"    netstat -ano -p udp | findstr :8054", "    tasklist /fi \"PID eq N\""},
       {"    netstat -ano -p udpv6"}},
      {"7, port held",
       reporting(unbound(Port_Bind::Held, "in use", System_Kind::Windows), 6, 1, true), "",
       {"    netstat -ano -p udp | findstr :8054", "    netstat -ano -p udpv6 | findstr :8054"},
       {}},
      {"10 set to XP, firewall in", reporting(firewall_in(System_Kind::Windows), 5, 1, true),
       compatibility, {advfirewall, by_hand}, {xp_firewall, cmdlets}},
      {"10 set to XP, all heard", reporting(all_heard(System_Kind::Windows), 5, 1, true),
       compatibility, {}, {}},
      // Wine has no firewall of its own, whichever Windows it plays.
      {"Wine set to 7, firewall in", reporting(firewall_in(System_Kind::Wine), 6, 1, true), "",
       {}, {advfirewall, wine_by_hand, xp_firewall, cmdlets}},
      {"Wine set to XP, firewall in", reporting(firewall_in(System_Kind::Wine), 5, 1, true),
       wine_xp, {},
       {xp_firewall, "fix on Windows, in a command prompt of an administrator account: let",
        advfirewall, cmdlets, wine_by_hand}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> screen = first_screen(lines_of(report_of(c.state)));
    std::string shown;
    for (const std::string& line : screen) shown += line + "\n";
    SCOPED_TRACE(std::string(c.what) + ":\n" + shown);
    ASSERT_GE(screen.size(), 3u);
    if (c.note.empty()) {
      EXPECT_FALSE(starts(screen[2], "  Windows reports") || starts(screen[2], "  Wine's"));
    } else {
      EXPECT_TRUE(starts(screen[2], c.note)) << screen[2];
    }
    const auto shows = [&screen](const std::string& start) {
      return std::any_of(screen.begin(), screen.end(),
                         [&start](const std::string& line) { return starts(line, start); });
    };
    for (const std::string& line : c.present) EXPECT_TRUE(shows(line)) << "missing: " << line;
    for (const std::string& line : c.absent) EXPECT_FALSE(shows(line)) << "shown: " << line;
    EXPECT_LE(screen.size(), 25u);
    for (const std::string& line : screen) EXPECT_LT(line.size(), host::Screen_Columns) << line;
  }
}

// A fix for what keeps the others' packets from the check, or its own from
// them, hides whatever lies behind it: a firewall, a port, broadcasts that
// leave where nobody is. The report says that the next check may give
// another fix; a fix for something the check saw past says nothing of it.
TEST(Report, SaysAnotherFixMayFollowOneThatHidesTheRest) {
  const std::string more = "Another fix may appear then, which this one kept the check from seeing.";
  const struct {
    const char* what;
    Check_State state;
    bool hides;
  } cases[] = {
      {"firewall in", firewall_in(System_Kind::Linux), true},
      {"firewall out", firewall_out(System_Kind::Windows), true},
      {"only what is sent directly dropped", firewall_in_directed(System_Kind::Wine), true},
      {"port held", unbound(Port_Bind::Held, "in use"), true},
      {"broadcasts leave where nobody is", vpn_start(System_Kind::Linux), true},
      {"some machines on another adapter", on_another_adapter(System_Kind::Linux), false},
      {"own hello from another address", own_hello_from_another_address(System_Kind::Linux),
       false},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> screen = first_screen(lines_of(report_of(c.state)));
    const auto again = std::find(screen.begin(), screen.end(),
                                 "Then run the check again, here and on another machine at "
                                 "the same time.");
    ASSERT_NE(again, screen.end()) << c.what;
    EXPECT_EQ(again + 1 != screen.end() && *(again + 1) == more, c.hides) << c.what;
  }
}

// Nobody heard on a machine with two adapters up: one may be a VPN's that
// has not connected, though its adapter is up with its address. With one
// adapter up, a VPN's may not be up yet: OpenVPN makes its tap only once
// connected. Adapters carry no type, so either is said whatever their names,
// and on Linux where tinc's log is when tincd runs in the background.
TEST(Report, HearingNobodySaysAVpnMayNotBeConnectedOrItsAdapterNotUpYet) {
  const std::string several = "fix: more than one adapter is up here (";
  const std::string one = "fix: only eth0 is up here: if the players are on a VPN, its";
  Check_State two = learnt();
  two.interfaces.push_back(eth("wg-friends", 11, 90));
  Check_State two_expecting = two;
  two_expecting.expected = 2;
  Check_State two_hearing = two;
  hearing(two_hearing, 12, true, true);
  Check_State second_address = learnt();
  second_address.interfaces.push_back(eth("eth0", 50));
  Check_State one_expecting = learnt();
  one_expecting.expected = 2;
  Check_State one_hearing_one_way = learnt();
  hearing(one_hearing_one_way, 12, true, false);
  Check_State one_hearing_one_of_two = one_expecting;
  hearing(one_hearing_one_of_two, 12, true, true);
  const struct {
    const char* what;
    Check_State state;
    const std::string* said;  // the hint's start; none for none
    bool tinc_log;
  } cases[] = {
      {"two adapters, nobody heard", two, &several, true},
      {"two adapters, nobody of the two expected heard", two_expecting, &several, true},
      {"two adapters, a machine heard", two_hearing, nullptr, false},
      {"one adapter, nobody heard", learnt(), &one, true},
      {"one adapter, nobody of the two expected heard", one_expecting, &one, true},
      {"one adapter with two addresses", second_address, &one, true},
      {"one adapter, a machine heard one way", one_hearing_one_way, nullptr, false},
      {"one adapter, one of the two expected heard", one_hearing_one_of_two, nullptr, false},
      {"one adapter on Windows", learnt(System_Kind::Windows), &one, false},
      {"one adapter under Wine", learnt(System_Kind::Wine), &one, true},
  };
  for (const auto& c : cases) {
    const std::string text = report_of(c.state);
    SCOPED_TRACE(std::string(c.what) + ":\n" + text);
    for (const std::string* hint : {&several, &one})
      EXPECT_EQ(has_line(text, *hint), c.said == hint) << *hint;
    EXPECT_EQ(text.find("tinc@corvid") != std::string::npos, c.tinc_log);
  }
  EXPECT_TRUE(has_line(report_of(two),
                       "fix: more than one adapter is up here (eth0, wg-friends): if one is a "
                       "VPN's, it\n  may not be connected; the VPN's own log or status says "
                       "(tinc's, with tincd in\n  the background, is in the system log: "
                       "journalctl -t tinc.corvid, or\n  journalctl -u tinc@corvid where "
                       "systemd started it, for ACROSS-INTERNET's net\n  corvid), and so does "
                       "ping of another player's address on the VPN, which\n  answers once it "
                       "is\n"))
      << report_of(two);
  EXPECT_TRUE(has_line(report_of(learnt(System_Kind::Windows)),
                       "fix: only eth0 is up here: if the players are on a VPN, its adapter "
                       "may not be\n  up yet, as OpenVPN's comes up only once it has connected "
                       "(Initialization\n  Sequence Completed); the VPN's own log or status "
                       "says whether it has; run the\n  check again once it is up\n"))
      << report_of(learnt(System_Kind::Windows));
}

// A site joined to the VPN at its router and numbered as a player's home:
// what either sends the other goes astray, and a route for broadcasts would
// take the player off the VPN, so none is printed, until an answer out of
// an adapter shows a machine on it; each side is told what to renumber.
TEST(Report, TellsOfMachinesNumberedAsAnotherNetworkAndPrintsNoRouteForThem) {
  Check_State alone_with_the_site = beside_a_clashing_site(System_Kind::Linux);
  alone_with_the_site.peers.erase(address(12, 90));
  alone_with_the_site.adapter_hellos.erase(address(12, 90));
  Check_State one_answers_on_tap0 = beside_a_clashing_site(System_Kind::Linux);
  one_answers_on_tap0.adapter_hellos[address(20)] = {"s20", "tap0", true};
  hearing(one_answers_on_tap0, 20, true, true).peers[address(20)].machine = "s20";
  Check_State before_the_route = beside_a_clashing_site(System_Kind::Linux);
  before_the_route.broadcast_source = address(11);
  hearing(before_the_route, 12, true, false, 90);
  Check_State site_on_eth0 = beside_a_clashing_site(System_Kind::Linux);
  for (unsigned last : {20u, 21u})
    site_on_eth0.adapter_hellos[address(last)] = {"s" + std::to_string(last), "eth0", true};
  Check_State beside_a_tunnel = at_a_clashing_site(System_Kind::Linux);
  beside_a_tunnel.interfaces.push_back({"tun0", address(2, 8), 0xFFFFFFFFu, address(2, 8), {}});
  // At the site, the players heard from addresses 10.NET.0.LAST.
  const auto at_site_hearing = [](std::vector<std::pair<unsigned, unsigned>> players) {
    Check_State state = at_a_clashing_site(System_Kind::Linux);
    for (unsigned last : {12u, 13u}) {
      state.peers.erase(address(last, 90));
      state.adapter_hellos.erase(address(last, 90));
    }
    for (const auto& [last, net] : players) {
      const std::string machine = "m" + std::to_string(last);
      hearing(state, last, true, false, net).peers[address(last, net)].machine = machine;
      state.adapter_hellos[address(last, net)] = {machine, "", false};
    }
    return state;
  };
  const std::string at_home = "fix: those machines are on another network numbered as eth0's";
  const struct {
    const char* what;
    Check_State state;
    std::string verdict;
    std::string line;      // one the report holds
    const char* command;   // the route it gives; none for none at all
  } cases[] = {
      {"the site, from a home", beside_a_clashing_site(System_Kind::Linux),
       "PROBLEM: 2 machines have addresses of eth0's network, but are not on eth0",
       "  numbered as eth0's network, not on it: 10.66.0.20, 10.66.0.21\n\n" + at_home +
           " (10.66.0.0/24),\n"
           "  such as a site joined to the VPN at its router: what this machine sends them\n"
           "  leaves by eth0 and is lost, and no broadcast route mends that; that site\n"
           "  numbers its LAN inside tap0's network (10.90.0.0/24), at addresses that no\n"
           "  player uses and none that a player's home uses\n\n",
       nullptr},
      {"the site alone, not the firewall", alone_with_the_site,
       "PROBLEM: 2 machines have addresses of eth0's network, but are not on eth0", at_home,
       nullptr},
      {"one answers out of tap0", one_answers_on_tap0,
       "PROBLEM: 2 machines have addresses of eth0's network, but are not on eth0",
       "warning: 10.66.0.20 answers the greeting sent out of tap0 (10.90.0.11), but its "
       "address is in eth0's subnet (10.66.0.0/24): what this machine sends it leaves by "
       "eth0 and is lost\n"
       "warning: 10.66.0.21 has an address of eth0's subnet (10.66.0.0/24), yet answers none "
       "of the greetings sent out of eth0 (10.66.0.11) while its own arrive",
       nullptr},
      {"the homes, from the site", at_a_clashing_site(System_Kind::Linux),
       "PROBLEM: 2 machines broadcast here from outside this machine's networks",
       "  outside its networks: 10.90.0.12, 10.90.0.13\n\n"
       "fix: those machines broadcast on this machine's network from another network's\n"
       "  addresses, as players on a VPN do when this LAN's router joins it: what this\n"
       "  machine sends them goes to a router and is lost, and no broadcast route mends\n"
       "  that; number this LAN inside the VPN's network that holds 10.90.0.12 and\n"
       "  10.90.0.13, with the mask of the players' VPN addresses, which this check\n"
       "  cannot see (10.90.0.0/24 by ACROSS-INTERNET's lines), at addresses that no\n"
       "  player uses and none that a player's home uses\n\n",
       nullptr},
      {"one home, from the site", at_site_hearing({{12, 90}}),
       "PROBLEM: 10.90.0.12 broadcasts here from outside this machine's networks",
       "  that; number this LAN inside the VPN's network that holds 10.90.0.12, with\n"
       "  the mask of the players' VPN addresses, which this check cannot see\n",
       nullptr},
      {"the homes on a VPN of their own, from the site", at_site_hearing({{12, 8}, {13, 8}}),
       "PROBLEM: 2 machines broadcast here from outside this machine's networks",
       "  that; number this LAN inside the VPN's network that holds 10.8.0.12 and\n"
       "  10.8.0.13, with the mask of the players' VPN addresses, which this check\n"
       "  cannot see, at addresses that no player uses and none that a player's home\n",
       nullptr},
      {"a home outside the guide's subnet, from the site",
       at_site_hearing({{12, 90}, {13, 91}}),
       "PROBLEM: 2 machines broadcast here from outside this machine's networks",
       "  that; number this LAN inside the VPN's network that holds 10.90.0.12 and\n"
       "  10.91.0.13, with the mask of the players' VPN addresses, which this check\n"
       "  cannot see, at addresses that no player uses and none that a player's home\n",
       nullptr},
      {"four homes, from the site", at_site_hearing({{12, 90}, {13, 90}, {14, 90}, {15, 90}}),
       "PROBLEM: 4 machines broadcast here from outside this machine's networks",
       "  that; number this LAN inside the VPN's network that holds 10.90.0.12,\n"
       "  10.90.0.13, 10.90.0.14 and 10.90.0.15, with the mask of the players' VPN\n"
       "  addresses, which this check cannot see (10.90.0.0/24 by ACROSS-INTERNET's\n",
       nullptr},
      {"six homes, from the site",
       at_site_hearing({{12, 90}, {13, 90}, {14, 90}, {15, 90}, {16, 90}, {17, 90}}),
       "PROBLEM: 6 machines broadcast here from outside this machine's networks",
       "  that; number this LAN inside the VPN's network that holds 10.90.0.12,\n"
       "  10.90.0.13, 10.90.0.14, 10.90.0.15 and 2 more, with the mask of the players'\n"
       "  VPN addresses, which this check cannot see (10.90.0.0/24 by ACROSS-INTERNET's\n",
       nullptr},
      {"before the broadcast route, the route to tap0", before_the_route,
       "PROBLEM: broadcasts leave by eth0, but the others are on tap0",
       "  heard one way only: 10.66.0.20, 10.66.0.21\n",
       "    ip route replace 255.255.255.255/32 dev tap0"},
      {"answering out of eth0, on eth0", site_on_eth0,
       "PROBLEM: 2 machines are on eth0, where broadcasts do not go",
       "  on eth0, not reached by broadcasts: 10.66.0.20, 10.66.0.21",
       "    ip route replace 255.255.255.255/32 dev eth0"},
      {"a point-to-point link may route them", beside_a_tunnel,
       "PROBLEM: 2 machines are heard one way only: 10.90.0.12, 10.90.0.13",
       "  heard one way only: 10.90.0.12, 10.90.0.13", nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = report_of(c.state);
    SCOPED_TRACE(std::string(c.what) + ":\n" + text);
    EXPECT_EQ(lines_of(text)[0], c.verdict);
    EXPECT_EQ(host::outcome_of(c.state), Check_Outcome::Partly_Heard);
    EXPECT_NE(text.find("\n" + c.line), std::string::npos) << "it lacks:\n" << c.line;
    EXPECT_EQ(text.find("firewall"), std::string::npos);
    if (c.command)
      EXPECT_NE(text.find("\n" + std::string(c.command) + "\n"), std::string::npos);
    else
      EXPECT_EQ(text.find("ip route"), std::string::npos);
  }
}

// An adapter's name is the system's, and may hold any byte: none reaches the
// terminal as a control or unseen, and none goes into a command to paste,
// where the screen would show another name than the shell reads. A Windows
// console takes the C1 byte for a letter of its code page.
TEST(Report, ShowsAnAdapterNameOfControlsAsTextAndPastesNoneOfIt) {
  const struct {
    const char* what;
    std::string name;
    std::string on_utf8;     // in the verdict, on a terminal that reads UTF-8
    std::string on_console;  // and on a Windows console
  } names[] = {
      {"controls",
       "tap\x1b[2J\x1b[H\x9b"
       "0",
       "tap\\x1B[2J\\x1B[H\\x9B0",
       "tap\\x1B[2J\\x1B[H\x9b"
       "0"},
      {"a zero-width space after tap0", "tap0\xe2\x80\x8b", "tap0\\xE2\\x80\\x8B",
       "tap0\\xE2\\x80\\x8B"},
      {"a right-to-left override",
       "tap\xe2\x80\xae"
       "0pat",
       "tap\\xE2\\x80\\xAE0pat", "tap\\xE2\\x80\\xAE0pat"},
      {"a line separator",
       "tap\xe2\x80\xa8"
       "0",
       "tap\\xE2\\x80\\xA80", "tap\\xE2\\x80\\xA80"},
      {"a tag after tap0", "tap0\xf3\xa0\x80\x81", "tap0\\xF3\\xA0\\x80\\x81",
       "tap0\\xF3\\xA0\\x80\\x81"},
  };
  for (const auto& n : names) {
    for (System_Kind kind : {System_Kind::Linux, System_Kind::Windows, System_Kind::Wine}) {
      Check_State state = vpn_start(kind);
      state.interfaces[1].name = n.name;
      for (auto& [at, hello] : state.adapter_hellos) hello.adapter = n.name;
      const std::string text = report_of(state);
      SCOPED_TRACE(std::string(n.what) + ", " + std::to_string(int(kind)) + ":\n" + text);
      EXPECT_EQ(text.find('\x1b'), std::string::npos);
      EXPECT_EQ(lines_of(text)[0],
                "PROBLEM: broadcasts leave by eth0, but the others are on " +
                    (kind == System_Kind::Windows ? n.on_console : n.on_utf8));
      EXPECT_EQ(text.find("ip route replace"), std::string::npos);
      EXPECT_EQ(text.find("netsh interface ipv4 set interface"), std::string::npos);
      // The first screen's lines, unwrapped.
      std::string unwrapped;
      for (const std::string& line : lines_of(text))
        unwrapped +=
            (line.rfind("    ", 0) != 0 && line.rfind("  ", 0) == 0 ? " " + line.substr(2)
                                                                    : "\n" + line);
      if (kind != System_Kind::Windows) {
        EXPECT_NE(unwrapped.find("which no command to paste can name safely: rename it"),
                  std::string::npos);
      }
      if (kind != System_Kind::Linux) {
        EXPECT_NE(unwrapped.find("has a name that the command prompt cannot take safely"),
                  std::string::npos);
      }
    }
  }
}

// A LAN that spoofs thousands of machines gets a first screen no longer
// than one of hundreds: each list names a few and how many more, and the
// report's cost grows with the machines' number, not its square (15,254
// spoofed peers once took 90 s for a 6 s check, and 18,263 lines).
TEST(Report, BoundsTheFirstScreenHoweverManyMachinesAreHeard) {
  const auto spoofed = [](System_Kind kind, unsigned machines) {
    Check_State state = learnt(kind);
    for (unsigned n = 0; n < machines; ++n) {
      Peer_Record& peer = state.peers[address(n % 250 + 1, 100 + n / 250)];
      peer.node = "0A0000000000";
      peer.heard_by_broadcast = true;
      peer.heard_directly = n % 2 == 0;
      // Some machines at two addresses.
      peer.machine = std::to_string(n % (machines - machines / 5));
    }
    return first_screen(lines_of(report_of(state)));
  };
  for (System_Kind kind : {System_Kind::Linux, System_Kind::Windows, System_Kind::Wine}) {
    SCOPED_TRACE(std::to_string(int(kind)));
    const std::vector<std::string> some = spoofed(kind, 500), many = spoofed(kind, 5000);
    EXPECT_EQ(many.size(), some.size());
    EXPECT_LE(many.size(), 40u);
    for (const std::string& line : many) EXPECT_LT(line.size(), host::Screen_Columns) << line;
    EXPECT_TRUE(std::any_of(many.begin(), many.end(), [](const std::string& line) {
      return line.find(" more") != std::string::npos;
    }));
  }
}

// Machines heard at two addresses, broadcasting from a network of their own
// and answering from another, beside one that broadcasts from outside this
// machine's subnets alone: the first screen names which of those heard are
// one machine, the first few and how many more, then the machines
// elsewhere.
TEST(Report, NamesTheMachinesAtTwoAddressesBeforeThoseElsewhere) {
  const std::vector<std::string> named = {
      "PROBLEM: a machine is numbered as another network (and 1 more below)",
      "  this machine: 10.66.0.11 (eth0)",
      "  one machine at two addresses: 10.100.0.1 and 10.101.0.1",
      "  one machine at two addresses: 10.100.0.2 and 10.101.0.2",
      "  one machine at two addresses: 10.100.0.3 and 10.101.0.3"};
  const std::string elsewhere = "  outside its networks: 10.100.0.9";
  const struct {
    unsigned at_two_addresses;
    std::vector<std::string> after;  // the lines after those named
  } cases[] = {
      {3, {elsewhere}},
      {4, {"  and 1 more machines at two addresses", elsewhere}},
  };
  for (const auto& c : cases) {
    Check_State state = learnt();
    for (unsigned n = 1; n <= c.at_two_addresses; ++n) {
      hearing(state, n, true, false, 100).peers[address(n, 100)].machine = std::to_string(n);
      hearing(state, n, false, true, 101).peers[address(n, 101)].machine = std::to_string(n);
    }
    hearing(state, 9, true, false, 100);
    std::vector<std::string> lines = first_screen(lines_of(report_of(state)));
    lines.erase(std::find(lines.begin(), lines.end(), ""), lines.end());
    std::vector<std::string> expected = named;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(lines, expected) << c.at_two_addresses << " machines at two addresses";
  }
}

}  // namespace
