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

// A cancelled allow prompt blocks the game's .exe whatever the port's rule.
const std::string Program_Block_Fix =
    "remove the rules that block a program's .exe, which win over the port's rule: "
    "Windows asks once per program whether to let it in, and a cancel leaves such rules. "
    "The check runs as corvid-host.exe and can pass while the game stays blocked: run "
    "these for the game's .exe, and for corvid-host.exe if they blocked this check. The "
    "first lists the rules (this changes nothing), the second removes them\n"
    "    Get-NetFirewallApplicationFilter -Program \"C:\\path\\game.exe\" | "
    "Get-NetFirewallRule | Where-Object Action -eq Block\n"
    "    Get-NetFirewallApplicationFilter -Program \"C:\\path\\game.exe\" | "
    "Get-NetFirewallRule | Where-Object Action -eq Block | Remove-NetFirewallRule\n"
    "  C:\\path\\game.exe stands for the full path of the .exe. Before Windows 8, which "
    "lacks these commands, in a command prompt run as administrator: netsh advfirewall "
    "firewall show rule name=all verbose | findstr /c:\"Rule Name:\" /c:\"Action:\" "
    "/c:\"Program:\" lists every rule; remove each Block rule of the .exe by its name: "
    "netsh advfirewall firewall delete rule name=\"NAME\" program=\"C:\\path\\game.exe\"\n";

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
      {"inbound under Wine: Windows' port and program rules, then the Linux system's",
       [](std::ostream& out) { host::write_inbound_firewall_fix(Wine, out); },
       "  fix on Windows, in a command prompt run as administrator: let inbound UDP port "
       "8054 through Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid dir=in action=allow "
       "protocol=UDP localport=8054 profile=any\n"
       "  undo: netsh advfirewall firewall delete rule name=corvid\n"
       "  On Windows XP, whose firewall has no advfirewall: netsh firewall add portopening "
       "protocol=UDP port=8054 name=corvid profile=ALL\n"
       "  fix on Windows, in PowerShell run as administrator: " + Program_Block_Fix +
           "  fix on the Linux system that runs Wine (its firewall decides here), as root: "
           "accept UDP port 8054 first in each nftables chain that filters input\n" +
           Usual_Input_Rule},
      {"inbound on Windows: the port's rule, then the program's block rules",
       [](std::ostream& out) { host::write_inbound_firewall_fix(Windows, out); },
       "  fix, in a command prompt run as administrator: let inbound UDP port 8054 through "
       "Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid dir=in action=allow "
       "protocol=UDP localport=8054 profile=any\n"
       "  undo: netsh advfirewall firewall delete rule name=corvid\n"
       "  On Windows XP, whose firewall has no advfirewall: netsh firewall add portopening "
       "protocol=UDP port=8054 name=corvid profile=ALL\n"
       "  fix, in PowerShell run as administrator: " + Program_Block_Fix},
      {"outbound on Windows: a rule of its own name",
       [](std::ostream& out) { host::write_outbound_firewall_fix(Windows, out); },
       "  fix, in a command prompt run as administrator: let outbound UDP port 8054 "
       "through Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid-out dir=out action=allow "
       "protocol=UDP remoteport=8054 profile=any\n"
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
                              "shows; Task Manager's Details tab shows it as PID too.\n";
  const std::string ss = "    ss -uanp 'sport = :8054'\n"
                         "  It names the program and its process id in users:((...)).\n";
  const std::string unprivileged =
      "ports below net.ipv4.ip_unprivileged_port_start are kept for root: if the first "
      "command shows more than 8054, lower it to 8054 so that every user may bind the port\n"
      "    sysctl net.ipv4.ip_unprivileged_port_start\n"
      "    sysctl -w net.ipv4.ip_unprivileged_port_start=8054\n"
      "  undo: sysctl -w net.ipv4.ip_unprivileged_port_start=N\n"
      "  N is the number the first command showed; the change lasts until the machine "
      "restarts (to keep it, put it in /etc/sysctl.d). If it shows 8054 or less, a security "
      "module such as SELinux or AppArmor refused the bind, and its log names the rule: "
      "journalctl -k, or /var/log/audit/audit.log.\n";
  const std::string excluded =
      "if 8054 lies in a range that the first command lists (Hyper-V, WSL and Docker "
      "reserve ranges through the winnat service, and netstat shows no owner for a port in "
      "them), stop winnat, reserve 8054 so that winnat leaves it alone, and start winnat "
      "again; virtual machines and WSL lose their network while winnat is stopped\n"
      "    netsh interface ipv4 show excludedportrange protocol=udp\n"
      "    net stop winnat\n"
      "    netsh int ipv4 add excludedportrange protocol=udp startport=8054 numberofports=1\n"
      "    net start winnat\n"
      "  undo: netsh int ipv4 delete excludedportrange protocol=udp startport=8054 "
      "numberofports=1\n"
      "  The reservation stays across restarts, and programs that ask for the port by its "
      "number, as corvid does, still get it. Without it: net stop winnat, start the game or "
      "the check, then net start winnat.\n";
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
      {"refused port on Linux: the unprivileged ports' start",
       [](std::ostream& out) { host::write_refused_port_fix(Bare_Linux, out); },
       "  fix, as root: " + unprivileged},
      {"refused port under Wine: winnat's reservations, then the Linux system's start",
       [](std::ostream& out) { host::write_refused_port_fix(Wine, out); },
       "  fix on Windows, in a command prompt run as administrator: " + excluded +
           "  fix on the Linux system that runs Wine (its kernel refuses the port here), "
           "as root: " + unprivileged},
      {"refused port on Windows", [](std::ostream& out) { host::write_refused_port_fix(Windows, out); },
       "  fix, in a command prompt run as administrator: " + excluded},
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

// The copy's address is 10.66.0.50/24 on eth0 in each case; eth0 has the
// machine's own address too, or eth1 has it.
TEST(Remedy, SecondAddressFixes) {
  const Interface own{"eth0", 0x0B00420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const Interface on_eth0{"eth0", 0x3200420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const Interface eth1 = {"eth1", 0x3200420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const auto fix = [](const Host_System& system, std::vector<Interface> interfaces) {
    return [system, interfaces](std::ostream& out) {
      host::write_second_address_fix(system, interfaces, interfaces.back(), out);
    };
  };
  const std::string remove = "remove 10.66.0.50 from eth0, so that this machine has one "
                             "address on the LAN\n";
  const std::string ip_addr = "    ip addr del 10.66.0.50/24 dev eth0\n"
                              "  undo: ip addr add 10.66.0.50/24 dev eth0\n"
                              "  To keep it so, take the address out of the network "
                              "configuration of eth0 as well.\n";
  const std::string switch_off = "switch eth1 off, so that this machine is on the LAN by "
                                 "one adapter alone (or unplug its cable, or leave the "
                                 "Wi-Fi on it)\n";
  expect_texts({
      {"Linux, a second address on eth0", fix(Bare_Linux, {own, on_eth0}),
       "  fix, as root: " + remove + ip_addr},
      {"Linux, a second adapter", fix(Bare_Linux, {own, eth1}),
       "  fix, as root: " + switch_off +
           "    ip link set eth1 down\n"
           "  undo: ip link set eth1 up\n"
           "  It lasts until the machine restarts; to keep it so, take eth1 out of the "
           "network configuration.\n"},
      {"Wine, a second address on eth0: netsh, then ip", fix(Wine, {own, on_eth0}),
       "  fix on Windows, in a command prompt run as administrator: " + remove +
           "    netsh interface ipv4 delete address \"eth0\" 10.66.0.50\n"
           "  undo: netsh interface ipv4 add address \"eth0\" 10.66.0.50 255.255.255.0\n"
           "  fix on the Linux system that runs Wine (its addresses decide here), as root: " +
           remove + ip_addr},
      {"Windows, a second adapter", fix(Windows, {own, eth1}),
       "  fix, in a command prompt run as administrator: " + switch_off +
           "    netsh interface set interface name=\"eth1\" admin=disabled\n"
           "  undo: netsh interface set interface name=\"eth1\" admin=enabled\n"},
  });
}

}  // namespace
