// The remedies the check prints, for each system and what it found: the
// whole text of each, its step for the first screen and its notes for the
// details, as a table. The LAN tests show that the check picks them and that
// they mend what they say; these show what they say.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check/findings/finding.h"
#include "common/printable.h"

namespace {

using host::Fix;
using host::Fixes;
using host::Host_System;
using host::Interface;
using host::System_Kind;

// Only root lists the chains.
Host_System run_as_root(Host_System system) {
  system.root = true;
  return system;
}

const Host_System Linux_With_Front_Ends = run_as_root(
    {System_Kind::Linux, true, true, {"inet corvid input"}, {"inet corvid output"}, {}});
const Host_System Bare_Linux{System_Kind::Linux, false, false, {}, {}, {}};
// As root, no chain on the hook (nft absent, say): sudo would list none either.
const Host_System Root_Linux = run_as_root(Bare_Linux);
const Host_System Wine{System_Kind::Wine, false, false, {}, {}, {}};
// The Windows tool under Wine sees the Linux firewall's programs, not its chains.
const Host_System Wine_With_Front_Ends{System_Kind::Wine, true, true, {}, {}, {}};
// Wine started with sudo: a Windows program reads no chain even so.
const Host_System Wine_As_Root = run_as_root(Wine);
// A system as the check reads it: the version it reports, and whether it has
// what Vista added.
Host_System reading(System_Kind kind, unsigned long major, unsigned long minor,
                    bool vista_functions) {
  Host_System system{kind, false, false, {}, {}, {}};
  host::read_windows_version(system, major, minor, vista_functions);
  return system;
}
// 8 to 11, which report 8's 6.2 to a program without a manifest.
const Host_System Windows = reading(System_Kind::Windows, 6, 2, true);
const Host_System Windows_7 = reading(System_Kind::Windows, 6, 1, true);
const Host_System Windows_XP = reading(System_Kind::Windows, 5, 1, false);
// Compatibility mode for XP set on corvid-host.exe.
const Host_System Windows_10_As_XP = reading(System_Kind::Windows, 5, 1, true);
const Host_System Wine_7 = reading(System_Kind::Wine, 6, 1, true);
const Host_System Windows_Not_Admin = [] {
  Host_System system = Windows;
  system.administrator = false;
  return system;
}();

// Address and broadcast matter not to the remedies, only names and metrics.
Interface adapter(const char* name, std::optional<unsigned long> metric,
                  bool tun_or_tap = false) {
  return Interface{name, 0x0B00420Au, 0x00FFFFFFu, 0xFF00420Au, metric, tun_or_tap};
}

struct Case {
  const char* what;
  Fixes fixes;
  std::string steps;  // on the first screen
  std::string notes;  // with the details
};

void expect_texts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::ostringstream steps, notes;
    host::write_fix_steps(c.fixes, steps);
    host::write_fix_notes(c.fixes, notes);
    EXPECT_EQ(steps.str(), c.steps) << c.what;
    EXPECT_EQ(notes.str(), c.notes) << c.what;
    std::istringstream lines(steps.str());
    for (std::string line; std::getline(lines, line);)
      EXPECT_LT(line.size(), host::Screen_Columns) << c.what << ": " << line;
  }
}

// Compatibility mode makes Windows report the version it is set to, but
// leaves it the functions it has: one with Vista's is Vista or later, and gets
// the fixes that serve them all. Wine has every function, and acts as the
// version it is set to.
TEST(Fixes, TellsWindowsByWhatItHasNotByWhatItReports) {
  using host::Windows_Version;
  const struct {
    const char* what;
    System_Kind kind;
    unsigned long major, minor;
    bool vista_functions;
    Windows_Version windows;
    bool reports_xp;
  } rows[] = {
      {"XP", System_Kind::Windows, 5, 1, false, Windows_Version::XP, false},
      {"Server 2003", System_Kind::Windows, 5, 2, false, Windows_Version::XP, false},
      {"Vista", System_Kind::Windows, 6, 0, true, Windows_Version::Vista_Or_7, false},
      {"7", System_Kind::Windows, 6, 1, true, Windows_Version::Vista_Or_7, false},
      {"8, or 8.1 to 11 without a manifest", System_Kind::Windows, 6, 2, true,
       Windows_Version::Eight_Or_Later, false},
      {"8.1", System_Kind::Windows, 6, 3, true, Windows_Version::Eight_Or_Later, false},
      {"10 with a manifest", System_Kind::Windows, 10, 0, true, Windows_Version::Eight_Or_Later,
       false},
      {"10 in compatibility mode for XP", System_Kind::Windows, 5, 1, true,
       Windows_Version::Vista_Or_7, true},
      {"10 in compatibility mode for 7", System_Kind::Windows, 6, 1, true,
       Windows_Version::Vista_Or_7, false},
      {"Wine set to XP", System_Kind::Wine, 5, 1, true, Windows_Version::XP, true},
      {"Wine set to 7", System_Kind::Wine, 6, 1, true, Windows_Version::Vista_Or_7, false},
      {"Wine set to 10", System_Kind::Wine, 6, 2, true, Windows_Version::Eight_Or_Later, false},
  };
  const auto name = [](Windows_Version v) {
    return v == Windows_Version::XP           ? "XP"
           : v == Windows_Version::Vista_Or_7 ? "Vista or 7"
                                              : "8 or later";
  };
  for (const auto& r : rows) {
    const Host_System system = reading(r.kind, r.major, r.minor, r.vista_functions);
    EXPECT_STREQ(name(system.windows), name(r.windows)) << r.what;
    EXPECT_EQ(system.reports_xp, r.reports_xp) << r.what;
    EXPECT_EQ(host::before_vista(system), r.windows == Windows_Version::XP) << r.what;
    EXPECT_EQ(host::reported_version_note(system).empty(), !r.reports_xp) << r.what;
  }
}

const std::string Nft_Input_Undo =
    "  undo: for h in $(nft -a list chain inet corvid input | sed -n 's/.* comment "
    "\"corvid\" # handle //p'); do nft delete rule inet corvid input handle $h; done\n";
const std::string Nft_Input = "accept UDP port 8054 first in every nftables input chain\n";
const std::string Usual_Input_Rule =
    "    nft insert rule inet filter input udp dport 8054 accept comment corvid\n";
// Beside the usual table's command on the first screen: without root, the
// check that reads this machine's; under Wine, the Linux command that lists
// its chains, as a player with the zip alone has no Linux build of the check.
const std::string Sudo_Check =
    "sudo corvid-host --check gives this machine's exact command; without root, the\n"
    "  check cannot read nftables and names the usual table, inet filter.\n";
const std::string Nft_List_Chains_Input =
    "sudo nft list chains, in a Linux terminal, shows this machine's tables: put the\n"
    "  table and chain of each with \"hook input\" in place of inet filter input.\n";
// A rule lasts until a restart, which the file nftables loads then keeps.
const std::string Kept_Input =
    "It lasts until the rules are loaded again or the machine restarts. To keep it, add the "
    "line `udp dport 8054 accept comment \"corvid\"` to each such chain in "
    "/etc/nftables.conf, which nftables loads at start, just below the chain's \"hook "
    "input\" line; a chain that ufw or firewalld made is theirs, and their own fix keeps it.";
const std::string Usual_Input_Undo =
    "  undo: for h in $(nft -a list chain inet filter input | sed -n 's/.* comment "
    "\"corvid\" # handle //p'); do nft delete rule inet filter input handle $h; done\n";
const std::string Usual_Table_Input =
    "  These name the usual table; `nft list chains` shows each chain with \"hook "
    "input\", and each needs the rule.";
const std::string Usual_Input_Notes =
    Usual_Input_Undo + Usual_Table_Input + " " + Kept_Input + "\n";

// The cmd line continues with ^, PowerShell's after a pipe.
const std::string Netsh_Inbound =
    "    netsh advfirewall firewall add rule name=corvid dir=in action=allow ^\n"
    "      protocol=UDP localport=8054 remoteip=localsubnet profile=any\n";
const std::string Inbound_Notes =
    "  undo: netsh advfirewall firewall delete rule name=corvid\n"
    "  A rule named corvid added before without remoteip admits any sender: narrow it with "
    "netsh advfirewall firewall set rule name=corvid new remoteip=localsubnet, or delete it "
    "first. On a shared Wi-Fi everybody on it is in the local subnet and can reach the "
    "game: remove the rule after playing there (the undo).\n";
const std::string Block_Rules =
    "    Get-NetFirewallApplicationFilter -Program \"C:\\path\\game.exe\" |\n"
    "      Get-NetFirewallRule | Where-Object Action -eq Block\n"
    "    Get-NetFirewallApplicationFilter -Program \"C:\\path\\game.exe\" |\n"
    "      Get-NetFirewallRule | Where-Object Action -eq Block |\n"
    "      Remove-NetFirewallRule\n";
const std::string Block_What =
    "remove the rules that block the game's .exe (its full path in place of "
    "C:\\path\\game.exe): the first command lists them (this changes nothing), the "
    "second removes them\n";
// The Firewall snap-in, which every Windows from Vista on has.
constexpr const char* By_Hand =
    "press Windows+R, type wf.msc and press Enter, open Inbound Rules, and delete each rule "
    "marked with a block sign whose program is the game's .exe (right-click it, Delete)";
// A cancelled allow prompt blocks the game's .exe whatever the port's rule.
const std::string Block_Note =
    "  Such rules win over the port's rule: Windows asks once per program whether to let "
    "it in, and a cancel leaves them. It asks only an account in the Administrators group "
    "(whether or not the program runs as administrator): a game first started from any "
    "other account is blocked so without a question. The check runs as corvid-host.exe "
    "and can pass while the game stays blocked: run these for the game's .exe, and for "
    "corvid-host.exe if they blocked this check. Paste the second only after reading what "
    "the first listed. If PowerShell shows >> after a paste, press Enter once more. The "
    "same by hand: " +
    std::string(By_Hand) + ".\n";

// Before Windows 8, the same rules by hand, on the first screen.
const std::string Block_By_Hand_Step =
    "fix: remove the rules that block the game's .exe: press Windows+R, type wf.msc\n"
    "  and press Enter, open Inbound Rules, and delete each rule marked with a block\n"
    "  sign whose program is the game's .exe (right-click it, Delete)\n";
const std::string Block_By_Hand_Note =
    "  Such rules win over the port's rule: Windows asks once per program whether to let "
    "it in, and a cancel leaves them. It asks only an account in the Administrators group "
    "(whether or not the program runs as administrator): a game first started from any "
    "other account is blocked so without a question. The check runs as corvid-host.exe "
    "and can pass while the game stays blocked: delete them for the game's .exe, and for "
    "corvid-host.exe if they blocked this check.\n";
const std::string Block_By_Hand_Notes =
    "fix: remove the rules that block the game's .exe: " + std::string(By_Hand) + "\n" +
    Block_By_Hand_Note;

// The Linux rule alone, which decides there: Wine has no firewall of its own.
const std::string Wine_Inbound_Steps =
    "fix on the Linux system that runs Wine (its firewall decides here), as root:\n"
    "  " +
    Nft_Input + Usual_Input_Rule + Nft_List_Chains_Input;
const std::string Wine_Inbound_Notes =
    "fix on the Linux system that runs Wine (its firewall decides here), as root: " +
    Nft_Input + Usual_Input_Undo + Usual_Table_Input +
    " The Linux build's check, run there as root (sudo corvid-host --check), names "
    "every such chain. " +
    Kept_Input + "\n";

TEST(Fixes, FirewallFixes) {
  expect_texts({
      {"inbound on Linux, with its chains, ufw and firewalld",
       host::inbound_firewall_fixes(Linux_With_Front_Ends),
       "fix, as root: " + Nft_Input +
           "    nft insert rule inet corvid input udp dport 8054 accept comment corvid\n"
           "fix with ufw, as root: let UDP port 8054 in through ufw\n"
           "    ufw allow 8054/udp\n"
           "fix with firewalld, as root: open UDP port 8054 in the active zone until\n"
           "  firewalld restarts\n"
           "    firewall-cmd --add-port=8054/udp\n",
       "fix, as root: " + Nft_Input + Nft_Input_Undo + "  " + Kept_Input + "\n" +
           "fix with ufw, as root: let UDP port 8054 in through ufw\n"
           "  undo: ufw delete allow 8054/udp\n"
           "fix with firewalld, as root: open UDP port 8054 in the active zone until "
           "firewalld restarts\n"
           "  undo: firewall-cmd --remove-port=8054/udp\n"
           "  To keep it after a restart, run firewall-cmd --permanent --add-port=8054/udp as "
           "well (and to undo that, firewall-cmd --permanent --remove-port=8054/udp).\n"},
      {"outbound on Linux: ufw, never firewalld",
       host::outbound_firewall_fixes(Linux_With_Front_Ends),
       "fix, as root: accept UDP port 8054 first in every nftables output chain\n"
       "    nft insert rule inet corvid output udp dport 8054 accept comment corvid\n"
       "fix with ufw, as root: let UDP port 8054 out through ufw\n"
       "    ufw allow out 8054/udp\n",
       "fix, as root: accept UDP port 8054 first in every nftables output chain\n"
       "  undo: for h in $(nft -a list chain inet corvid output | sed -n 's/.* comment "
       "\"corvid\" # handle //p'); do nft delete rule inet corvid output handle $h; done\n"
       "  It lasts until the rules are loaded again or the machine restarts. To keep it, add "
       "the line `udp dport 8054 accept comment \"corvid\"` to each such chain in "
       "/etc/nftables.conf, which nftables loads at start, just below the chain's \"hook "
       "output\" line; a chain that ufw or firewalld made is theirs, and their own fix keeps "
       "it.\n"
       "fix with ufw, as root: let UDP port 8054 out through ufw\n"
       "  undo: ufw delete allow out 8054/udp\n"},
      {"inbound on Linux without root: the usual table, and sudo for this machine's",
       host::inbound_firewall_fixes(Bare_Linux),
       "fix, as root: " + Nft_Input + Usual_Input_Rule + Sudo_Check,
       "fix, as root: " + Nft_Input + Usual_Input_Notes},
      {"inbound on Linux as root, no chain listed: the usual table, no sudo to try",
       host::inbound_firewall_fixes(Root_Linux),
       "fix, as root: " + Nft_Input + Usual_Input_Rule,
       "fix, as root: " + Nft_Input + Usual_Input_Notes},
      {"inbound under Wine: the Linux system's rule, which decides there, and none of "
       "Windows Firewall, which Wine has not",
       host::inbound_firewall_fixes(Wine), Wine_Inbound_Steps, Wine_Inbound_Notes},
      {"inbound under Wine started with sudo: the same, as a Windows program reads no chain",
       host::inbound_firewall_fixes(Wine_As_Root), Wine_Inbound_Steps, Wine_Inbound_Notes},
      {"outbound under Wine with ufw and firewalld on the Linux side: nft, then ufw; "
       "firewalld lets everything out, and Wine has no Windows Firewall",
       host::outbound_firewall_fixes(Wine_With_Front_Ends),
       "fix on the Linux system that runs Wine (its firewall decides here), as root:\n"
       "  accept UDP port 8054 first in every nftables output chain\n"
       "    nft insert rule inet filter output udp dport 8054 accept comment corvid\n"
       "sudo nft list chains, in a Linux terminal, shows this machine's tables: put the\n"
       "  table and chain of each with \"hook output\" in place of inet filter output.\n"
       "fix with ufw, as root: let UDP port 8054 out through ufw\n"
       "    ufw allow out 8054/udp\n",
       "fix on the Linux system that runs Wine (its firewall decides here), as root: accept "
       "UDP port 8054 first in every nftables output chain\n"
       "  undo: for h in $(nft -a list chain inet filter output | sed -n 's/.* comment "
       "\"corvid\" # handle //p'); do nft delete rule inet filter output handle $h; done\n"
       "  These name the "
       "usual table; `nft list chains` shows each chain with \"hook output\", and each needs "
       "the rule. The Linux build's check, run there as root (sudo corvid-host --check), "
       "names every such chain. It lasts until the rules are loaded again or the machine "
       "restarts. To keep it, add the line `udp dport 8054 accept comment \"corvid\"` to each "
       "such chain in /etc/nftables.conf, which nftables loads at start, just below the "
       "chain's \"hook output\" line; a chain that ufw or firewalld made is theirs, and their "
       "own fix keeps it.\n"
       "fix with ufw, as root: let UDP port 8054 out through ufw\n"
       "  undo: ufw delete allow out 8054/udp\n"},
      {"inbound on Windows: the port's rule, then the program's block rules",
       host::inbound_firewall_fixes(Windows),
       "fix, in a command prompt run as administrator: let inbound UDP port 8054\n"
       "  through Windows Firewall, from this machine's own networks\n" +
           Netsh_Inbound +
           "fix, in PowerShell run as administrator: remove the rules that block the game's\n"
           "  .exe (its full path in place of C:\\path\\game.exe): the first command lists\n"
           "  them (this changes nothing), the second removes them\n" +
           Block_Rules,
       "fix, in a command prompt run as administrator: let inbound UDP port 8054 through "
       "Windows Firewall, from this machine's own networks\n" +
           Inbound_Notes + "fix, in PowerShell run as administrator: " + Block_What +
           Block_Note},
      {"inbound on Windows Vista and 7: the port's rule, then the block rules by hand, as "
       "they have no NetSecurity cmdlets",
       host::inbound_firewall_fixes(Windows_7),
       "fix, in a command prompt run as administrator: let inbound UDP port 8054\n"
       "  through Windows Firewall, from this machine's own networks\n" +
           Netsh_Inbound + Block_By_Hand_Step,
       "fix, in a command prompt run as administrator: let inbound UDP port 8054 through "
       "Windows Firewall, from this machine's own networks\n" +
           Inbound_Notes + Block_By_Hand_Notes},
      {"inbound on a Windows in compatibility mode for XP: Vista's and 7's",
       host::inbound_firewall_fixes(Windows_10_As_XP),
       "fix, in a command prompt run as administrator: let inbound UDP port 8054\n"
       "  through Windows Firewall, from this machine's own networks\n" +
           Netsh_Inbound + Block_By_Hand_Step,
       "fix, in a command prompt run as administrator: let inbound UDP port 8054 through "
       "Windows Firewall, from this machine's own networks\n" +
           Inbound_Notes + Block_By_Hand_Notes},
      {"inbound under Wine set to 7: the Linux rule alone, whichever Windows Wine plays",
       host::inbound_firewall_fixes(Wine_7), Wine_Inbound_Steps, Wine_Inbound_Notes},
      {"outbound on Windows: a rule of its own name", host::outbound_firewall_fixes(Windows),
       "fix, in a command prompt run as administrator: let outbound UDP port 8054\n"
       "  through Windows Firewall\n"
       "    netsh advfirewall firewall add rule name=corvid-out dir=out action=allow ^\n"
       "      protocol=UDP remoteport=8054 profile=any\n",
       "fix, in a command prompt run as administrator: let outbound UDP port 8054 "
       "through Windows Firewall\n"
       "  undo: netsh advfirewall firewall delete rule name=corvid-out\n"
       "  A rule that blocks the port wins over any that allows it: look for one under "
       "Outbound Rules in wf.msc.\n"},
      {"inbound on Windows XP: netsh firewall's opening, no block-rule cmdlets, and an "
       "administrator account, as XP has no Run as administrator",
       host::inbound_firewall_fixes(Windows_XP),
       "fix, in a command prompt of an administrator account: let inbound UDP port 8054\n"
       "  through Windows Firewall, from this machine's own networks\n"
       "    netsh firewall add portopening protocol=UDP port=8054 name=corvid ^\n"
       "      scope=SUBNET profile=ALL\n",
       "fix, in a command prompt of an administrator account: let inbound UDP port 8054 "
       "through Windows Firewall, from this machine's own networks\n"
       "  undo: netsh firewall delete portopening protocol=UDP port=8054 profile=ALL\n"
       "  On a shared Wi-Fi everybody on it is in the local subnet and can reach the game: "
       "remove the opening after playing there (the undo).\n"},
      {"inbound on Windows from an account no prompt asks: the note says so",
       host::inbound_firewall_fixes(Windows_Not_Admin),
       "fix, in a command prompt run as administrator: let inbound UDP port 8054\n"
       "  through Windows Firewall, from this machine's own networks\n" +
           Netsh_Inbound +
           "fix, in PowerShell run as administrator: remove the rules that block the game's\n"
           "  .exe (its full path in place of C:\\path\\game.exe): the first command lists\n"
           "  them (this changes nothing), the second removes them\n" +
           Block_Rules,
       "fix, in a command prompt run as administrator: let inbound UDP port 8054 through "
       "Windows Firewall, from this machine's own networks\n" +
           Inbound_Notes + "fix, in PowerShell run as administrator: " + Block_What +
           [] {
             std::string note = Block_Note;
             const std::string after = "blocked so without a question";
             return note.insert(note.find(after) + after.size(),
                                " (this account is not in that group, so Windows asks it "
                                "nothing)");
           }()},
      {"outbound on Windows XP: its firewall stops nothing going out",
       host::outbound_firewall_fixes(Windows_XP),
       "fix: Windows XP's firewall stops nothing going out, so another firewall program\n"
       "  on this machine does: let UDP port 8054 out in it\n",
       ""},
  });
}

const std::string Linux_Route =
    "a route of its own for 255.255.255.255 on eth0, so that broadcasts leave by it and "
    "by no other adapter; the default route and all other traffic stay as they are\n";
// The route lasts until a restart: what brings the adapter up keeps it.
std::string kept_route(const std::string& adapter) {
  const std::string line = "ip route replace 255.255.255.255/32 dev " + adapter;
  return "  It lasts until " + adapter +
         " goes down or the machine restarts. To keep it, have the line `" + line +
         "` run each time " + adapter +
         " comes up: as the last line of tinc-up for tinc, in the up script for OpenVPN, in a "
         "NetworkManager dispatcher hook, /etc/NetworkManager/dispatcher.d/90-corvid, for an "
         "adapter that NetworkManager brings up, or as the line `up " +
         line + "` below `iface " + adapter +
         "` in /etc/network/interfaces; ACROSS-INTERNET, the guide for playing across the "
         "internet, shows the scripts and the hook under Making the route last.\n";
}
const std::string Linux_Route_Notes =
    "  undo: ip route del 255.255.255.255/32 dev eth0\n" + kept_route("eth0");
const std::string Metric_Note =
    "  This also prefers eth0 for destinations that other adapters reach too, such as a "
    "default route on several. A VPN program may set its adapter's metric again each time "
    "it connects, undoing this: run the check again after connecting, and paste its new "
    "lines. The undo puts the metrics found back as fixed ones; to "
    "let Windows choose again, in PowerShell run as administrator (Windows 8 and later): "
    "Set-NetIPInterface -InterfaceAlias 'eth0' -AddressFamily IPv4 -AutomaticMetric "
    "Enabled; on Windows 7, tick Automatic metric again in the adapter's Internet Protocol "
    "Version 4 (TCP/IPv4) Properties, Advanced\n";

// The adapter broadcasts should leave by is the first in each case. Every
// player on a VPN needs the same: said where Linux tells that adapter is a
// tun or tap device, none where it tells it is not, and as a condition on
// Windows and under Wine, which cannot tell.
TEST(Fixes, RouteFixes) {
  const auto route_fixes = [](const Host_System& system, std::vector<Interface> adapters) {
    return host::route_fixes(system, adapters, adapters[0]);
  };
  expect_texts({
      {"Linux: a route for broadcasts alone, no VPN's",
       route_fixes(Bare_Linux, {adapter("eth0", {}), adapter("eth1", {}, true)}),
       "fix, as root: a route of its own for 255.255.255.255 on eth0, so that\n"
       "  broadcasts leave by it and by no other adapter; the default route and all\n"
       "  other traffic stay as they are\n"
       "    ip route replace 255.255.255.255/32 dev eth0\n",
       "fix, as root: " + Linux_Route + Linux_Route_Notes},
      {"Linux: a route for broadcasts into a tap device, which every player needs",
       route_fixes(Bare_Linux, {adapter("tap0", {}, true), adapter("eth0", {})}),
       "fix, as root: a route of its own for 255.255.255.255 on tap0, so that\n"
       "  broadcasts leave by it and by no other adapter (on a VPN, every player needs\n"
       "  the same); the default route and all other traffic stay as they are\n"
       "    ip route replace 255.255.255.255/32 dev tap0\n",
       "fix, as root: a route of its own for 255.255.255.255 on tap0, so that broadcasts "
       "leave by it and by no other adapter (on a VPN, every player needs the same); the "
       "default route and all other traffic stay as they are\n"
       "  undo: ip route del 255.255.255.255/32 dev tap0\n" + kept_route("tap0")},
      {"Wine: the Linux route, then for the details alone eth0 just below eth1's metric",
       route_fixes(Wine, {adapter("eth0", 25), adapter("eth1", 10)}),
       "fix on the Linux system that runs Wine (its routes decide here), as root: a\n"
       "  route of its own for 255.255.255.255 on eth0, so that broadcasts leave by it\n"
       "  and by no other adapter (if eth0 is a VPN's, every player on it needs the\n"
       "  same); the default route and all other traffic stay as they are\n"
       "    ip route replace 255.255.255.255/32 dev eth0\n",
       "fix on the Linux system that runs Wine (its routes decide here), as root: a route "
       "of its own for 255.255.255.255 on eth0, so that broadcasts leave by it and by no "
       "other adapter (if eth0 is a VPN's, every player on it needs the same); the default "
       "route and all other traffic stay as they are\n" +
           Linux_Route_Notes +
           "fix on Windows, in a command prompt run as administrator: give eth0 the lowest "
           "metric, which makes it the adapter that carries broadcasts, and no other: "
           "Windows ranks its adapters by that number (if eth0 is a VPN's, every player on "
           "it needs the same; metrics now: eth0 25, eth1 10)\n"
           "    netsh interface ipv4 set interface \"eth0\" metric=9\n"
           "  undo: netsh interface ipv4 set interface \"eth0\" metric=25\n" +
           Metric_Note},
      {"Windows, metrics at the bottom: others at the lowest are raised past it",
       route_fixes(Windows, {adapter("eth0", 1), adapter("eth1", 1), adapter("wifi", 3)}),
       "fix, in a command prompt run as administrator: give eth0 the lowest metric,\n"
       "  which makes it the adapter that carries broadcasts, and no other: Windows\n"
       "  ranks its adapters by that number (if eth0 is a VPN's, every player on it\n"
       "  needs the same; metrics now: eth0 1, eth1 1, wifi 3)\n"
       "    netsh interface ipv4 set interface \"eth0\" metric=1\n"
       "    netsh interface ipv4 set interface \"eth1\" metric=2\n",
       "fix, in a command prompt run as administrator: give eth0 the lowest metric, which "
       "makes it the adapter that carries broadcasts, and no other: Windows ranks its "
       "adapters by that number (if eth0 is a VPN's, every player on it needs the same; "
       "metrics now: eth0 1, eth1 1, wifi 3)\n"
       "  undo: netsh interface ipv4 set interface \"eth0\" metric=1\n"
       "  undo: netsh interface ipv4 set interface \"eth1\" metric=1\n" +
           Metric_Note},
      {"Windows, eth0 lowest already: another route decides",
       route_fixes(Windows, {adapter("eth0", 5), adapter("eth1", 10)}),
       "fix, in a command prompt run as administrator: eth0 has the lowest metric\n"
       "  already (eth0 5, eth1 10), so a route for 255.255.255.255 of another adapter\n"
       "  decides; `route print 255.255.255.255` shows it\n",
       ""},
      {"Windows, no metrics reported",
       route_fixes(Windows, {adapter("eth0", {}), adapter("eth1", {})}),
       "fix, in a command prompt run as administrator: give eth0 a lower metric than\n"
       "  every other adapter, which makes it the one that carries broadcasts: Windows\n"
       "  reports none here, so set it in the adapter's Internet Protocol (TCP/IP)\n"
       "  properties, Advanced, Interface metric\n",
       ""},
      {"Windows XP: no metric decides, so the other adapters go",
       route_fixes(Windows_XP, {adapter("eth0", {}), adapter("eth1", {})}),
       "fix: on Windows XP no metric makes eth0 the adapter that carries broadcasts:\n"
       "  disconnect every other adapter while playing, or disable it in Network\n"
       "  Connections (right-click it, Disable); it stays disabled, also after a\n"
       "  restart, until you enable it again, and disabling the one that reaches the\n"
       "  internet cuts this machine off it\n",
       ""},
  });
}

TEST(Fixes, PortAndNoLanFixes) {
  const std::string what = "find the program that holds port 8054 (this changes nothing), "
                           "then close it: only one program per machine can hold the port";
  const std::string netstat = "    netstat -ano -p udp | findstr :8054\n"
                              "    netstat -ano -p udpv6 | findstr :8054\n"
                              "    tasklist /fi \"PID eq N\"\n";
  const std::string netstat_what =
      "; N is the number at the end of the line that netstat shows\n";
  const std::string netstat_body =
      "  N is the process id; Task Manager's Details tab shows it as PID too (on Windows 7 "
      "the Processes tab, with the PID column shown). The second netstat lists the programs "
      "bound to the port for IPv6: one on every address ([::]:8054) holds it for IPv4 as "
      "well only if its socket is dual-stack, which netstat does not show, and one for IPv6 "
      "alone does not keep corvid out, so look there only when the first shows nothing.\n";
  const std::string netstat_note = netstat_what + netstat_body;
  const std::string ss = "    ss -uanp 'sport = :8054'\n";
  const std::string ss_note = "\n  It names the program and its process id in users:((...)).\n";
  const std::string unprivileged =
      "ports below net.ipv4.ip_unprivileged_port_start are kept for root: if the first "
      "command shows more than 8054, lower it to 8054 so that every user may bind the port\n";
  const std::string sysctl = "    sysctl net.ipv4.ip_unprivileged_port_start\n"
                             "    sysctl -w net.ipv4.ip_unprivileged_port_start=8054\n";
  const std::string sysctl_notes =
      "  undo: sysctl -w net.ipv4.ip_unprivileged_port_start=N\n"
      "  N is the number the first command showed; the change lasts until the machine "
      "restarts (to keep it, put it in /etc/sysctl.d). If it shows 8054 or less, a security "
      "module such as SELinux or AppArmor refused the bind, and its log names the rule: "
      "journalctl -k, or /var/log/audit/audit.log.\n";
  const std::string excluded =
      "if 8054 lies in a range that the first command lists (Hyper-V, WSL and Docker "
      "reserve ranges through the winnat service), stop winnat, reserve 8054 so that "
      "winnat leaves it alone, and start winnat again\n";
  const std::string winnat =
      "    netsh interface ipv4 show excludedportrange protocol=udp\n"
      "    net stop winnat\n"
      "    netsh int ipv4 add excludedportrange protocol=udp startport=8054 ^\n"
      "      numberofports=1\n"
      "    net start winnat\n";
  const std::string winnat_notes =
      "  undo: netsh int ipv4 delete excludedportrange protocol=udp startport=8054 "
      "numberofports=1\n"
      "  netstat shows no owner for a port in such a range. Virtual machines and WSL lose "
      "their network while winnat is stopped. The reservation stays across restarts, and "
      "programs that ask for the port by its number, as corvid does, still get it. Without "
      "it: net stop winnat, start the game or the check, then net start winnat.\n";
  const std::string no_lan = "fix: connect this machine to the LAN or Wi-Fi of the others; ";
  const std::string cmd = "fix, in a command prompt run as administrator: ";
  const std::string wine_cmd = "fix on Windows, in a command prompt run as administrator: ";
  expect_texts({
      {"port on Linux", host::port_fixes(Bare_Linux),
       "fix, as root: find the program that holds port 8054 (this changes nothing),\n"
       "  then close it: only one program per machine can hold the port\n" +
           ss,
       "fix, as root: " + what + ss_note},
      {"port under Wine: ss, netstat for the details alone", host::port_fixes(Wine),
       "fix on the Linux system that runs Wine (any of its programs may hold the port),\n"
       "  as root: find the program that holds port 8054 (this changes nothing), then\n"
       "  close it: only one program per machine can hold the port\n" +
           ss,
       "fix on the Linux system that runs Wine (any of its programs may hold the "
       "port), as root: " +
           what + ss_note + wine_cmd + what + netstat_what + netstat + netstat_body},
      {"port on Windows", host::port_fixes(Windows),
       "fix, in a command prompt run as administrator: find the program that holds port\n"
       "  8054 (this changes nothing), then close it: only one program per machine can\n"
       "  hold the port; N is the number at the end of the line that netstat shows\n" +
           netstat,
       cmd + what + netstat_note},
      {"port on Windows XP: one netstat, as XP's IPv6 sockets never hold an IPv4 port, "
       "and Task Manager's PID beside tasklist, which XP Home lacks",
       host::port_fixes(Windows_XP),
       "fix, in a command prompt of an administrator account: find the program that\n"
       "  holds port 8054 (this changes nothing), then close it: only one program per\n"
       "  machine can hold the port; N is the number at the end of the line that\n"
       "  netstat shows\n"
       "    netstat -ano -p udp | findstr :8054\n"
       "    tasklist /fi \"PID eq N\"\n",
       "fix, in a command prompt of an administrator account: " + what +
           "; N is the number at the end of the line that netstat shows\n"
           "  N is the process id; where tasklist is missing (XP Home has none), Task Manager "
           "shows it: on its Processes tab, View, Select Columns, tick PID (Process "
           "Identifier).\n"},
      {"refused port on Linux: the unprivileged ports' start",
       host::refused_port_fixes(Bare_Linux),
       "fix, as root: ports below net.ipv4.ip_unprivileged_port_start are kept for\n"
       "  root: if the first command shows more than 8054, lower it to 8054 so that\n"
       "  every user may bind the port\n" +
           sysctl,
       "fix, as root: " + unprivileged + sysctl_notes},
      {"refused port under Wine: the Linux system's start, winnat's reservations for the "
       "details alone",
       host::refused_port_fixes(Wine),
       "fix on the Linux system that runs Wine (its kernel refuses the port here), as\n"
       "  root: ports below net.ipv4.ip_unprivileged_port_start are kept for root: if\n"
       "  the first command shows more than 8054, lower it to 8054 so that every user\n"
       "  may bind the port\n" +
           sysctl,
       "fix on the Linux system that runs Wine (its kernel refuses the port here), as "
       "root: " +
           unprivileged + sysctl_notes + wine_cmd + excluded +
           "    netsh interface ipv4 show excludedportrange protocol=udp\n"
           "    net stop winnat\n"
           "    netsh int ipv4 add excludedportrange protocol=udp startport=8054 "
           "numberofports=1\n"
           "    net start winnat\n" +
           winnat_notes},
      {"refused port on Windows", host::refused_port_fixes(Windows),
       "fix, in a command prompt run as administrator: if 8054 lies in a range that the\n"
       "  first command lists (Hyper-V, WSL and Docker reserve ranges through the\n"
       "  winnat service), stop winnat, reserve 8054 so that winnat leaves it alone,\n"
       "  and start winnat again\n" +
           winnat,
       cmd + excluded + winnat_notes},
      {"refused port on Windows Vista or 7: no winnat there", host::refused_port_fixes(Windows_7),
       "", ""},
      {"refused port on Windows XP", host::refused_port_fixes(Windows_XP), "", ""},
      {"no LAN on Linux", host::no_lan_fixes(Bare_Linux),
       no_lan + "`ip -4 addr` then\n  shows an address with a prefix such as /24\n", ""},
      {"no LAN under Wine", host::no_lan_fixes(Wine),
       no_lan + "`ip -4 addr` then\n  shows an address with a prefix such as /24 (on the "
                "Linux system that runs\n  Wine)\n",
       ""},
      {"no LAN on Windows", host::no_lan_fixes(Windows),
       no_lan + "`ipconfig` then\n  shows an IPv4 address and a subnet mask such as "
                "255.255.255.0\n",
       ""},
  });
}

// The copy's address is 10.66.0.50/24 on eth0 in each case; eth0 has the
// machine's own address too, or eth1 has it.
TEST(Fixes, SecondAddressFixes) {
  const Interface own{"eth0", 0x0B00420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const Interface on_eth0{"eth0", 0x3200420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const Interface eth1 = {"eth1", 0x3200420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
  const auto fixes = [](const Host_System& system, std::vector<Interface> interfaces) {
    return host::second_address_fixes(system, interfaces, interfaces.back());
  };
  const std::string remove = "remove 10.66.0.50 from eth0, so that this machine has one "
                             "address on the LAN\n";
  const std::string ip_addr = "    ip addr del 10.66.0.50/24 dev eth0\n";
  const std::string ip_addr_notes = "  undo: ip addr add 10.66.0.50/24 dev eth0\n"
                                    "  To keep it so, take the address out of the network "
                                    "configuration of eth0 as well.\n";
  const std::string switch_off = "switch eth1 off, so that this machine is on the LAN by "
                                 "one adapter alone (or unplug its cable, or leave the "
                                 "Wi-Fi on it)\n";
  const std::string wine_cmd = "fix on Windows, in a command prompt run as administrator: ";
  const std::string wine_ip =
      "fix on the Linux system that runs Wine (its addresses decide here), as root: ";
  expect_texts({
      {"Linux, a second address on eth0", fixes(Bare_Linux, {own, on_eth0}),
       "fix, as root: remove 10.66.0.50 from eth0, so that this machine has one address\n"
       "  on the LAN\n" +
           ip_addr,
       "fix, as root: " + remove + ip_addr_notes},
      {"Linux, a second adapter", fixes(Bare_Linux, {own, eth1}),
       "fix, as root: switch eth1 off, so that this machine is on the LAN by one\n"
       "  adapter alone (or unplug its cable, or leave the Wi-Fi on it)\n"
       "    ip link set eth1 down\n",
       "fix, as root: " + switch_off +
           "  undo: ip link set eth1 up\n"
           "  It lasts until the machine restarts; to keep it so, take eth1 out of the "
           "network configuration.\n"},
      {"Wine, a second address on eth0: ip, netsh for the details alone",
       fixes(Wine, {own, on_eth0}),
       "fix on the Linux system that runs Wine (its addresses decide here), as root:\n"
       "  remove 10.66.0.50 from eth0, so that this machine has one address on the LAN\n" +
           ip_addr,
       wine_ip + remove + ip_addr_notes + wine_cmd + remove +
           "    netsh interface ipv4 delete address \"eth0\" 10.66.0.50\n"
           "  undo: netsh interface ipv4 add address \"eth0\" 10.66.0.50 255.255.255.0\n"},
      {"Windows, a second adapter", fixes(Windows, {own, eth1}),
       "fix, in a command prompt run as administrator: switch eth1 off, so that this\n"
       "  machine is on the LAN by one adapter alone (or unplug its cable, or leave the\n"
       "  Wi-Fi on it)\n"
       "    netsh interface set interface name=\"eth1\" admin=disabled\n",
       "fix, in a command prompt run as administrator: " + switch_off +
           "  undo: netsh interface set interface name=\"eth1\" admin=enabled\n"
           "  It stays so, also after a restart, until the undo; if eth1 is the adapter that "
           "reaches the internet, this machine is cut off it.\n"},
      {"Windows XP, a second address: netsh's ip context, which XP has",
       fixes(Windows_XP, {own, on_eth0}),
       "fix, in a command prompt of an administrator account: remove 10.66.0.50 from\n"
       "  eth0, so that this machine has one address on the LAN\n"
       "    netsh interface ip delete address \"eth0\" 10.66.0.50\n",
       "fix, in a command prompt of an administrator account: " + remove +
           "  undo: netsh interface ip add address \"eth0\" 10.66.0.50 255.255.255.0\n"},
      {"Windows XP, a second adapter: switched off by hand", fixes(Windows_XP, {own, eth1}),
       "fix: switch eth1 off, so that this machine is on the LAN by one adapter alone\n"
       "  (or unplug its cable, or leave the Wi-Fi on it): in Network Connections,\n"
       "  right-click it, Disable; it stays disabled, also after a restart, until you\n"
       "  enable it again, and if eth1 is the adapter that reaches the internet, this\n"
       "  machine is cut off it\n",
       ""},
  });
}

// What a shell makes of text, its words one a line.
std::string words_in_sh(const std::string& text) {
  std::string words;
  if (FILE* sh = popen(("set -- " + text + "\nprintf '%s\\n' \"$@\"").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, sh)) > 0;)
      words.append(chunk, n);
    pclose(sh);
  }
  return words;
}

// A command too long for the window continues on the next line as its shell
// reads it: sh takes the lines for the same words, quotes whole; cmd's caret
// and PowerShell's pipe join them again; a word too long is left whole.
TEST(Fixes, LongCommandsContinueAsTheirShellsRead) {
  const std::string long_chain =
      "nft insert rule inet firewalld_policy_drop_chain filter_INPUT_ZONES udp dport 8054 "
      "accept comment 'a quoted comment that spans words'";
  const auto steps = [](host::Shell shell, const std::string& command) {
    std::ostringstream out;
    host::write_fix_steps({{", here", "mend", {command}, {}, "", shell}}, out);
    return out.str();
  };
  const std::string sh = steps(host::Shell::Posix, long_chain);
  EXPECT_EQ(sh,
            "fix, here: mend\n"
            "    nft insert rule inet firewalld_policy_drop_chain filter_INPUT_ZONES udp \\\n"
            "      dport 8054 accept comment 'a quoted comment that spans words'\n");
  EXPECT_EQ(words_in_sh(sh.substr(sh.find('\n') + 1)), words_in_sh(long_chain));
  const std::string word(90, 'x');
  EXPECT_EQ(steps(host::Shell::Command_Prompt, "net " + word + " stop"),
            "fix, here: mend\n    net ^\n      " + word + " ^\n      stop\n");
  EXPECT_EQ(steps(host::Shell::PowerShell,
                  "Get-A -Name x | Get-B | Where-Object Name -eq " + std::string(40, 'y')),
            "fix, here: mend\n    Get-A -Name x | Get-B |\n      Where-Object Name -eq " +
                std::string(40, 'y') + "\n");
}

// Adapters' names as each shell reads them: sh gets one quoted word for any
// name that the terminal shows as it is, cmd double quotes, or no command at
// all where cmd would expand or end them; an old route for broadcasts comes
// back with the undo.
TEST(Fixes, HostileNamesAreQuotedForTheirShell) {
  const auto linux_lines = [](const std::string& name) {
    const Interface lan{name, 0x0B00420Au, 0x00FFFFFFu, 0xFF00420Au, {}};
    const Fix fix = host::route_fixes(Bare_Linux, {lan}, lan)[0];
    return fix.commands.empty() ? "" : fix.commands[0] + "\n" + fix.undo[0];
  };
  struct Row {
    const char* name;
    const char* sh;  // none where no command names it
    bool cmd;
  };
  for (const Row& r : std::vector<Row>{{"eth0", "eth0", true},
                                       {"x$(id)", "'x$(id)'", true},
                                       {"a'b", "'a'\\''b'", true},
                                       {"x\"&y", "'x\"&y'", false},
                                       {"tap 0", "'tap 0'", true},
                                       {"lan\xC3\xBC", "'lan\xC3\xBC'", true},
                                       {"50%", "50%", false},
                                       // zsh takes a word that starts with = for
                                       // the path of the command it names.
                                       {"=ip", "'=ip'", true},
                                       // Neither shell has typographic quotes,
                                       // nor does cmd take U+FF02 for its own.
                                       {"lan\xE2\x80\x99;x", "'lan\xE2\x80\x99;x'", true},
                                       {"a\xEF\xBC\x82z", "'a\xEF\xBC\x82z'", true},
                                       // A line break, and what a terminal
                                       // shows as nothing or reversed.
                                       {"tap\n0", nullptr, false},
                                       {"tap0\xE2\x80\x8B", nullptr, false},
                                       {"tap\xE2\x80\xAEx", nullptr, false}}) {
    EXPECT_EQ(linux_lines(r.name), r.sh ? "ip route replace 255.255.255.255/32 dev " +
                                              std::string(r.sh) +
                                              "\nip route del "
                                              "255.255.255.255/32 dev " +
                                              r.sh
                                        : "")
        << host::printable(r.name);
    const std::vector<Interface> adapters{adapter(r.name, 25), adapter("eth1", 10)};
    const Fix netsh = host::route_fixes(Windows, adapters, adapters[0])[0];
    if (r.cmd) {
      EXPECT_EQ(netsh.commands[0],
                "netsh interface ipv4 set interface \"" + std::string(r.name) + "\" metric=9")
          << host::printable(r.name);
    } else {
      EXPECT_TRUE(netsh.commands.empty()) << host::printable(r.name);
      EXPECT_NE(netsh.what.find("rename it"), std::string::npos) << host::printable(r.name);
    }
    const Fix off = host::second_address_fixes(
        Windows, {adapter("eth1", 1), adapter(r.name, 2)}, adapter(r.name, 2))[0];
    EXPECT_EQ(off.commands.empty(), !r.cmd) << host::printable(r.name);
  }
  Host_System routed = Bare_Linux;
  routed.broadcast_route_device = "eth1";
  const Fix back = host::route_fixes(routed, {adapter("eth0", {})}, adapter("eth0", {}))[0];
  EXPECT_EQ(back.undo,
            std::vector<std::string>{"ip route replace 255.255.255.255/32 dev eth1"});
  std::istringstream table(
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t0000420A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "eth1\tFFFFFFFF\t00000000\t0005\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n");
  EXPECT_EQ(host::broadcast_route_device(table), std::optional<std::string>("eth1"));
}

// PowerShell ends a single-quoted string at ' and at each typographic single
// quote, U+2018 to U+201B (about_Quoting_Rules), so an adapter named
// lan’;calc;# would start calc from a line that doubled ' alone; each is
// doubled, its neighbours and the double quotes, which end no single-quoted
// string, left as they are.
TEST(Fixes, PowerShellDoublesEachQuoteThatEndsItsString) {
  const std::string left = "\xE2\x80\x98", right = "\xE2\x80\x99", low = "\xE2\x80\x9A",
                    reversed = "\xE2\x80\x9B";
  // U+2017 and U+201C, beside them; U+2058 and U+0618, their last byte in
  // other characters.
  const std::string before = "\xE2\x80\x97", after = "\xE2\x80\x9C", other_row = "\xE2\x81\x98",
                    two_bytes = "\xD8\x98";
  struct Row {
    const char* what;
    std::string name;
    std::string word;
  };
  for (const Row& r : std::vector<Row>{
           {"plain", "eth0", "'eth0'"},
           {"'", "lan';calc;#", "'lan'';calc;#'"},
           {"U+2018, left", "lan" + left + ";calc;#", "'lan" + left + left + ";calc;#'"},
           {"U+2019, right", "lan" + right + ";calc;#", "'lan" + right + right + ";calc;#'"},
           {"U+201A, low-9", "lan" + low + ";calc;#", "'lan" + low + low + ";calc;#'"},
           {"U+201B, high-reversed-9", "lan" + reversed + ";calc;#",
            "'lan" + reversed + reversed + ";calc;#'"},
           {"at the ends and side by side", left + "'" + reversed,
            "'" + left + left + "''" + reversed + reversed + "'"},
           {"their neighbours", "a" + before + "b" + after, "'a" + before + "b" + after + "'"},
           {"their last byte in others", other_row + two_bytes,
            "'" + other_row + two_bytes + "'"},
           {"a quote's first two bytes at the end", "a\xE2\x80", "'a\xE2\x80'"},
       }) {
    EXPECT_EQ(host::powershell_word(r.name), r.word) << r.what;
    // Under Wine, in the metric fix's note, the one PowerShell line that
    // names an adapter.
    const std::vector<Interface> adapters{adapter(r.name.c_str(), 25), adapter("eth1", 10)};
    const Fixes fixes = host::route_fixes(Wine, adapters, adapters[0]);
    ASSERT_EQ(fixes.size(), 2u) << r.what;
    EXPECT_NE(fixes[1].note.find("Set-NetIPInterface -InterfaceAlias " + r.word +
                                 " -AddressFamily IPv4 -AutomaticMetric Enabled;"),
              std::string::npos)
        << r.what << ": " << fixes[1].note;
  }
  // On Windows the name is in the console's code page, where a byte past
  // ASCII may be one of those quotes: then only the adapter's properties.
  struct Code_Page_Row {
    const char* what;
    const char* name;
    const char* word;  // none where no PowerShell line names the adapter
  };
  for (const Code_Page_Row& r : std::vector<Code_Page_Row>{
           {"ASCII", "it's", "'it''s'"},
           {"U+2019 in code page 1252", "lan\x92;calc;#", nullptr},
           {"U+2019 in code page 932", "lan\x81\x66;calc;#", nullptr},
           {"e acute in code page 850, U+201A in 1252", "r\x82seau", nullptr},
       }) {
    const std::vector<Interface> adapters{adapter(r.name, 25), adapter("eth1", 10)};
    const Fix fix = host::route_fixes(Windows, adapters, adapters[0])[0];
    EXPECT_EQ(fix.commands.size(), 1u) << r.what;
    const std::string again =
        "to let Windows choose again, " +
        (r.word ? "in PowerShell run as administrator (Windows 8 and later): "
                  "Set-NetIPInterface -InterfaceAlias " +
                      std::string(r.word) + " -AddressFamily"
                : "tick Automatic metric again in the adapter's");
    EXPECT_NE(fix.note.find(again), std::string::npos) << r.what << ": " << fix.note;
    if (!r.word) {
      EXPECT_EQ(fix.note.find("PowerShell"), std::string::npos) << r.what;
    }
  }
}

// The printed route fix run by sh with a fake ip that shows its words: the
// name arrives as one argument and nothing in it runs.
TEST(Fixes, ShellRunsHostileNameAsOneWord) {
  char folder[] = "/tmp/corvid-quoting-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  {
    std::ofstream ip(dir + "/ip");
    ip << "#!/bin/sh\nprintf '<%s>\\n' \"$@\"\n";
  }
  ASSERT_EQ(chmod((dir + "/ip").c_str(), 0755), 0);
  for (const std::string& name :
       {"x$(touch " + dir + "/ran)", std::string("a'b;touch ") + dir + "/ran",
        "tap 0`touch " + dir + "/ran`"}) {
    const Interface lan{name + std::string(60, 'n'), 0, 0x00FFFFFFu, 0, {}};
    std::ostringstream steps;
    host::write_fix_steps(host::route_fixes(Bare_Linux, {lan}, lan), steps);
    const std::string text = steps.str();
    const std::string commands = text.substr(text.find("\n    ") + 1);
    EXPECT_NE(commands.find("\\\n"), std::string::npos) << "not continued: " << text;
    std::string words;
    if (FILE* sh = popen(("PATH=" + dir + ":$PATH; " + commands).c_str(), "r")) {
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, sh)) > 0;)
        words.append(chunk, n);
      pclose(sh);
    }
    EXPECT_EQ(words, "<route>\n<replace>\n<255.255.255.255/32>\n<dev>\n<" + lan.name + ">\n")
        << text;
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << name;
    std::remove((dir + "/ran").c_str());
  }
  std::remove((dir + "/ip").c_str());
  rmdir(folder);
}

}  // namespace
