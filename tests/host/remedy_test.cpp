// The remedies the check prints, for each system and what it found: the
// whole text of each, as a table. The LAN tests show that the check picks
// them and that they mend what they say; these show what they say.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "remedy.h"

namespace {

using host::Host_System;
using host::Interface;
using host::System_Kind;

const Host_System Linux_With_Front_Ends{System_Kind::Linux, true, true,
                                        {"inet corvid input"}, {"inet corvid output"}};
const Host_System Bare_Linux{System_Kind::Linux, false, false, {}, {}};
const Host_System Wine{System_Kind::Wine, false, false, {}, {}};
const Host_System Windows{System_Kind::Windows, false, false, {}, {}};

// Address and broadcast matter not to the remedies, only names and metrics.
Interface adapter(const char* name, std::optional<unsigned long> metric) {
  return Interface{name, 0x0B00420Au, 0x00FFFFFFu, 0xFF00420Au, metric};
}

struct Case {
  const char* what;
  std::function<void(std::ostream&)> write;
  std::string text;
};

void expect_texts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::ostringstream out;
    c.write(out);
    EXPECT_EQ(out.str(), c.text) << c.what;
  }
}

const std::string Nft_Input_Undo =
    "  undo: nft delete rule inet corvid input handle $(nft -a list chain inet corvid "
    "input | sed -n 's/.* comment \"corvid\" # handle //p')\n";
const std::string Usual_Input_Rule =
    "    nft insert rule inet filter input udp dport 8054 accept comment corvid\n"
    "  undo: nft delete rule inet filter input handle $(nft -a list chain inet filter "
    "input | sed -n 's/.* comment \"corvid\" # handle //p')\n"
    "  These name the usual table; `nft list chains` shows each chain with \"hook "
    "input\", and each needs the rule.\n";

TEST(Remedy, FirewallFixes) {
  expect_texts({
      {"inbound on Linux, with its chains, ufw and firewalld",
       [](std::ostream& out) { host::write_inbound_firewall_fix(Linux_With_Front_Ends, out); },
       "  fix, as root: accept UDP port 8054 first in each nftables chain that filters input\n"
       "    nft insert rule inet corvid input udp dport 8054 accept comment corvid\n" +
           Nft_Input_Undo +
           "  It lasts until the rules are loaded again or the machine restarts.\n"
           "  fix with ufw, as root: let UDP port 8054 in through ufw\n"
           "    ufw allow 8054/udp\n"
           "  undo: ufw delete allow 8054/udp\n"
           "  fix with firewalld, as root: open UDP port 8054 in the active zone until "
           "firewalld restarts\n"
           "    firewall-cmd --add-port=8054/udp\n"
           "  undo: firewall-cmd --remove-port=8054/udp\n"
           "  To keep it, run the same with --permanent as well.\n"},
      {"outbound on Linux: ufw, never firewalld",
       [](std::ostream& out) { host::write_outbound_firewall_fix(Linux_With_Front_Ends, out); },
       "  fix, as root: accept UDP port 8054 first in each nftables chain that filters output\n"
       "    nft insert rule inet corvid output udp dport 8054 accept comment corvid\n"
       "  undo: nft delete rule inet corvid output handle $(nft -a list chain inet corvid "
       "output | sed -n 's/.* comment \"corvid\" # handle //p')\n"
       "  It lasts until the rules are loaded again or the machine restarts.\n"
       "  fix with ufw, as root: let UDP port 8054 out through ufw\n"
       "    ufw allow out 8054/udp\n"
       "  undo: ufw delete allow out 8054/udp\n"},
      {"inbound on Linux with no chain listed: the usual table",
       [](std::ostream& out) { host::write_inbound_firewall_fix(Bare_Linux, out); },
       "  fix, as root: accept UDP port 8054 first in each nftables chain that filters input\n" +
           Usual_Input_Rule},
      {"inbound under Wine: Windows', then the Linux system's",
       [](std::ostream& out) { host::write_inbound_firewall_fix(Wine, out); },
       "  fix on Windows, in a command prompt run as administrator: let inbound UDP port "
       "8054 through Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid dir=in action=allow "
       "protocol=UDP localport=8054\n"
       "  undo: netsh advfirewall firewall delete rule name=corvid\n"
       "  On Windows XP, whose firewall has no advfirewall: netsh firewall add portopening "
       "protocol=UDP port=8054 name=corvid\n"
       "  fix on the Linux system that runs Wine (its firewall decides here), as root: "
       "accept UDP port 8054 first in each nftables chain that filters input\n" +
           Usual_Input_Rule},
      {"outbound on Windows: a rule of its own name",
       [](std::ostream& out) { host::write_outbound_firewall_fix(Windows, out); },
       "  fix, in a command prompt run as administrator: let outbound UDP port 8054 "
       "through Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid-out dir=out action=allow "
       "protocol=UDP remoteport=8054\n"
       "  undo: netsh advfirewall firewall delete rule name=corvid-out\n"
       "  A rule that blocks the port wins over any that allows it: look for one under "
       "Outbound Rules in wf.msc. Windows XP's firewall stops nothing outbound, so there "
       "another program's firewall does.\n"},
  });
}

const std::string Linux_Route =
    "a route of its own for 255.255.255.255 on eth0, so that broadcasts leave by it; "
    "the default route and all other traffic stay as they are\n"
    "    ip route add 255.255.255.255/32 dev eth0\n"
    "  undo: ip route del 255.255.255.255/32 dev eth0\n"
    "  It lasts until eth0 goes down or the machine restarts; to keep it, add it to the "
    "network configuration of eth0.\n";
const std::string Metric_Note =
    "  This also prefers eth0 for destinations that other adapters reach too, such as a "
    "default route on several. The undo puts the metrics found back as fixed ones; to "
    "let Windows choose again, in PowerShell: Set-NetIPInterface -InterfaceAlias \"eth0\" "
    "-AutomaticMetric Enabled\n";

// The LAN's adapter is eth0 in each case.
TEST(Remedy, RouteFixes) {
  const auto route_fix = [](const Host_System& system, std::vector<Interface> adapters) {
    return [system, adapters](std::ostream& out) {
      host::write_route_fix(system, adapters, adapters[0], out);
    };
  };
  expect_texts({
      {"Linux: a route for broadcasts alone",
       route_fix(Bare_Linux, {adapter("eth0", {}), adapter("eth1", {})}),
       "  fix, as root: " + Linux_Route},
      {"Wine: eth0 just below eth1's metric, then the Linux route",
       route_fix(Wine, {adapter("eth0", 25), adapter("eth1", 10)}),
       "  fix on Windows, in a command prompt run as administrator: give eth0 the lowest "
       "interface metric, which makes it the adapter that carries broadcasts (metrics "
       "now: eth0 25, eth1 10)\n"
       "    netsh interface ipv4 set interface \"eth0\" metric=9\n"
       "  undo: netsh interface ipv4 set interface \"eth0\" metric=25\n" +
           Metric_Note +
           "  fix on the Linux system that runs Wine (its routes decide here), as root: " +
           Linux_Route},
      {"Windows, metrics at the bottom: others at the lowest are raised past it",
       route_fix(Windows, {adapter("eth0", 1), adapter("eth1", 1), adapter("wifi", 3)}),
       "  fix, in a command prompt run as administrator: give eth0 the lowest interface "
       "metric, which makes it the adapter that carries broadcasts (metrics now: eth0 1, "
       "eth1 1, wifi 3)\n"
       "    netsh interface ipv4 set interface \"eth0\" metric=1\n"
       "    netsh interface ipv4 set interface \"eth1\" metric=2\n"
       "  undo: netsh interface ipv4 set interface \"eth0\" metric=1\n"
       "  undo: netsh interface ipv4 set interface \"eth1\" metric=1\n" +
           Metric_Note},
      {"Windows, eth0 lowest already: another route decides",
       route_fix(Windows, {adapter("eth0", 5), adapter("eth1", 10)}),
       "  fix, in a command prompt run as administrator: eth0 has the lowest interface "
       "metric already (eth0 5, eth1 10), so a route for 255.255.255.255 of another "
       "adapter decides; `route print 255.255.255.255` shows it\n"},
      {"Windows, no metrics reported",
       route_fix(Windows, {adapter("eth0", {}), adapter("eth1", {})}),
       "  fix, in a command prompt run as administrator: give eth0 a lower interface "
       "metric than every other adapter: Windows reports none here, so set it in the "
       "adapter's Internet Protocol (TCP/IP) properties, Advanced, Interface metric\n"},
  });
}

TEST(Remedy, PortAndNoLanFixes) {
  const std::string what = "find the program that holds port 8054 (this changes nothing), "
                           "then close it: only one program per machine can hold the port\n";
  const std::string netstat = "    netstat -ano -p udp | findstr :8054\n"
                              "    tasklist /fi \"PID eq N\"\n"
                              "  N is the process id at the end of the line that netstat "
                              "shows.\n";
  const std::string ss = "    ss -uanp 'sport = :8054'\n"
                         "  It names the program and its process id in users:((...)).\n";
  const std::string no_lan = "  fix: connect this machine to the LAN or Wi-Fi of the others; ";
  expect_texts({
      {"port on Linux", [](std::ostream& out) { host::write_port_fix(Bare_Linux, out); },
       "  fix, as root: " + what + ss},
      {"port under Wine", [](std::ostream& out) { host::write_port_fix(Wine, out); },
       "  fix on Windows, in a command prompt run as administrator: " + what + netstat +
           "  fix on the Linux system that runs Wine (any of its programs may hold the "
           "port), as root: " + what + ss},
      {"port on Windows", [](std::ostream& out) { host::write_port_fix(Windows, out); },
       "  fix, in a command prompt run as administrator: " + what + netstat},
      {"no LAN on Linux", [](std::ostream& out) { host::write_no_lan_fix(Bare_Linux, out); },
       no_lan + "`ip -4 addr` then shows an address with a prefix such as /24\n"},
      {"no LAN under Wine", [](std::ostream& out) { host::write_no_lan_fix(Wine, out); },
       no_lan + "`ip -4 addr` then shows an address with a prefix such as /24 (on the "
                "Linux system that runs Wine)\n"},
      {"no LAN on Windows", [](std::ostream& out) { host::write_no_lan_fix(Windows, out); },
       no_lan + "`ipconfig` then shows an IPv4 address and a subnet mask such as "
                "255.255.255.0\n"},
  });
}

}  // namespace
