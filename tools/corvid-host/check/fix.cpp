#include "check/fix.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <istream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace host {

namespace {

const std::string Port = std::to_string(Corvid_Port);
const std::string Broadcast_Route = "255.255.255.255/32";
// The check cannot know the game's file; its commands name this in its place.
const std::string Example_Program = "C:\\path\\game.exe";
// A manual interface metric runs from 1.
constexpr unsigned long Lowest_Metric = 1;
constexpr std::size_t Longest_Broadcast_Prefix = 30;
constexpr std::size_t Longest_Line = Screen_Columns - 1;
const std::string Command_Indent = "    ";
const std::string Continued_Indent = "      ";

std::string windows_where(const Host_System& system,
                          const std::string& shell = "a command prompt") {
  return std::string(system.kind == System_Kind::Wine ? " on Windows" : "") + ", in " +
         shell + " run as administrator";
}

// Under Wine the Linux host's settings are the ones that take effect.
std::string linux_where(const Host_System& system, const std::string& why) {
  if (system.kind != System_Kind::Wine) return ", as root";
  return " on the Linux system that runs Wine (" + why + "), as root";
}

Fix in_command_prompt(const Host_System& system, Fix fix) {
  fix.where = windows_where(system);
  fix.shell = Shell::Command_Prompt;
  return fix;
}

Fix in_powershell(const Host_System& system, Fix fix) {
  fix.where = windows_where(system, "PowerShell");
  fix.shell = Shell::PowerShell;
  return fix;
}

Fix as_root(const std::string& where, Fix fix) {
  fix.where = where;
  fix.shell = Shell::Posix;
  return fix;
}

// A contiguous mask's length is its count of one bits, in either byte order.
std::size_t prefix_length(std::uint32_t netmask) { return std::bitset<32>(netmask).count(); }

bool on_linux(const Host_System& system) { return system.kind != System_Kind::Windows; }
bool on_windows(const Host_System& system) { return system.kind != System_Kind::Linux; }

// Words as the shell splits them: a space inside quotes, or after sh's
// backslash, splits none; cmd knows no single quotes.
std::vector<std::string> shell_words(const std::string& command, Shell shell) {
  std::vector<std::string> words(1);
  char quote = 0;
  bool escaped = false;
  for (char c : command) {
    if (c == ' ' && !quote && !escaped) {
      words.emplace_back();
      continue;
    }
    const bool quoting = c == '"' || (c == '\'' && shell != Shell::Command_Prompt);
    if (quoting && !escaped) quote = quote == c ? 0 : quote ? quote : c;
    escaped = shell == Shell::Posix && c == '\\' && quote != '\'' && !escaped;
    words.back() += c;
  }
  return words;
}

// A name as one word of sh, whatever it holds: bare when plainly safe, else
// in single quotes, which end only at the next one.
std::string sh_word(const std::string& name) {
  const std::string safe = "._@%+=:,/-";
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    return (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) ||
           safe.find(c) != std::string::npos;
  });
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// cmd expands % and ! even inside double quotes and ends them at a quote;
// its escapes do not hold inside quotes, so such a name has no safe spelling.
bool cmd_quotable(const std::string& name) {
  return name.find_first_of("\"%!^&|<>\r\n") == std::string::npos;
}

std::string cmd_word(const std::string& name) { return "\"" + name + "\""; }

// What to do instead of a command that cannot name the adapter.
Fix rename_adapter(const std::string& name) {
  return {"", "the adapter \"" + name + "\" has a name that the command prompt cannot take "
              "safely (it holds one of \" % ! ^ & | < > or a line break): rename it in "
              "Settings, Network, Advanced network settings (or in ncpa.cpl), then run the "
              "check again for the commands", {}, {}, ""};
}

// What ends a line that the command continues on the next: the shell's
// escape of the line's end, or, in PowerShell, a pipe at its end.
std::string continuation(Shell shell, const std::string& last_word) {
  switch (shell) {
    case Shell::Posix: return " \\";
    case Shell::Command_Prompt: return " ^";
    case Shell::PowerShell: return last_word == "|" ? "" : " `";
    case Shell::None: break;
  }
  return "";
}

// Greedy, but in PowerShell a line ends after a pipe where one fits.
void write_command(const std::string& command, Shell shell, std::ostream& out) {
  const std::vector<std::string> words = shell_words(command, shell);
  std::size_t first = 0;
  std::string indent = Command_Indent;
  while (first < words.size()) {
    std::size_t length = indent.size() + words[first].size(), end = first + 1, pipe = 0;
    for (; end < words.size(); ++end) {
      const bool last = end + 1 == words.size();
      const std::size_t marker = last ? 0 : continuation(shell, words[end]).size();
      if (shell != Shell::None && length + 1 + words[end].size() + marker > Longest_Line)
        break;
      length += 1 + words[end].size();
      if (words[end] == "|") pipe = end + 1;
    }
    if (shell == Shell::PowerShell && end < words.size() && pipe > first) end = pipe;
    std::string line = indent + words[first];
    for (std::size_t i = first + 1; i < end; ++i) line += " " + words[i];
    out << line << (end < words.size() ? continuation(shell, words[end - 1]) : "") << "\n";
    first = end;
    indent = Continued_Indent;
  }
}

// Replace, so that a route for it on another device gives way, and its undo
// puts that one back.
Fix linux_route_fix(const Interface& lan, const std::optional<std::string>& before) {
  const std::string route = Broadcast_Route + " dev " + sh_word(lan.name);
  return {"", "a route of its own for 255.255.255.255 on " + lan.name +
                  ", so that broadcasts leave by it and by no other adapter (on a VPN, "
                  "every player needs the same); the default route and all other "
                  "traffic stay as they are",
          {"ip route replace " + route},
          {before ? "ip route replace " + Broadcast_Route + " dev " + sh_word(*before)
                  : "ip route del " + route},
          "It lasts until " + lan.name +
              " goes down or the machine restarts; to keep it, add it to the "
              "network configuration of " + lan.name + "."};
}

// Each adapter once, by the name Windows gives it.
std::map<std::string, unsigned long> adapter_metrics(
    const std::vector<Interface>& interfaces) {
  std::map<std::string, unsigned long> metrics;
  for (const Interface& i : interfaces)
    if (i.metric) metrics.emplace(i.name, *i.metric);
  return metrics;
}

std::string netsh_metric(const std::string& adapter, unsigned long metric) {
  return "netsh interface ipv4 set interface " + cmd_word(adapter) +
         " metric=" + std::to_string(metric);
}

std::string listed(const std::map<std::string, unsigned long>& metrics) {
  std::string text;
  for (const auto& [name, metric] : metrics)
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(metric);
  return text;
}

unsigned long lowest_other(const std::map<std::string, unsigned long>& metrics,
                          const std::string& lan) {
  unsigned long lowest = std::numeric_limits<unsigned long>::max();
  for (const auto& [name, metric] : metrics)
    if (name != lan) lowest = std::min(lowest, metric);
  return lowest;
}

// In single quotes PowerShell expands nothing; a quote is doubled.
std::string powershell_word(const std::string& name) {
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The LAN's metric goes just below the others'; one already at the bottom is
// raised past it.
Fix metric_fix(const std::map<std::string, unsigned long>& metrics, const std::string& lan) {
  const unsigned long now = metrics.at(lan);
  const unsigned long others = lowest_other(metrics, lan);
  const unsigned long target = others > Lowest_Metric ? others - 1 : Lowest_Metric;
  Fix fix{"", "give " + lan + " the lowest interface metric, which makes it the "
                  "adapter that carries broadcasts, and no other (on a VPN, every player "
                  "needs the same; metrics now: " + listed(metrics) + ")",
          {netsh_metric(lan, target)},
          {netsh_metric(lan, now)},
          "This also prefers " + lan + " for destinations that other adapters "
              "reach too, such as a default route on several. The undo puts the "
              "metrics found back as fixed ones; to let Windows choose again, in "
              "PowerShell: Set-NetIPInterface -InterfaceAlias " + powershell_word(lan) +
              " -AutomaticMetric Enabled"};
  if (!cmd_quotable(lan)) return rename_adapter(lan);
  for (const auto& [name, metric] : metrics) {
    if (name == lan || metric > target) continue;
    if (!cmd_quotable(name)) return rename_adapter(name);
    fix.commands.push_back(netsh_metric(name, target + 1));
    fix.undo.push_back(netsh_metric(name, metric));
  }
  return fix;
}

// Every adapter has a route for 255.255.255.255 of the same metric, so the
// one with the lowest interface metric carries broadcasts.
Fix windows_route_fix(const std::vector<Interface>& interfaces, const Interface& lan) {
  const std::map<std::string, unsigned long> metrics = adapter_metrics(interfaces);
  if (!metrics.count(lan.name))
    return {"", "give " + lan.name + " a lower interface metric than every other adapter: "
                "Windows reports none here, so set it in the adapter's Internet "
                "Protocol (TCP/IP) properties, Advanced, Interface metric", {}, {}, ""};
  if (metrics.at(lan.name) < lowest_other(metrics, lan.name))
    return {"", lan.name + " has the lowest interface metric already (" + listed(metrics) +
                "), so a route for 255.255.255.255 of another adapter decides; "
                "`route print 255.255.255.255` shows it", {}, {}, ""};
  return metric_fix(metrics, lan.name);
}

// An accept first in every chain that filters the hook wins over a drop in
// any of them; the comment finds the rule again for its removal. Every
// datagram corvid sends or receives is for port 8054.
Fix nftables_fix(const Host_System& system, const std::string& hook) {
  std::vector<std::string> chains =
      hook == "input" ? system.input_chains : system.output_chains;
  Fix fix{"", "accept UDP port " + Port + " first in every nftables " + hook + " chain",
          {}, {}, "It lasts until the rules are loaded again or the machine restarts."};
  if (chains.empty()) {
    chains.push_back("inet filter " + hook);
    fix.note = "These name the usual table; `nft list chains` shows each chain "
               "with \"hook " + hook + "\", and each needs the rule.";
    // A Windows program cannot read the Linux firewall, even under Wine.
    if (system.kind == System_Kind::Wine)
      fix.note += " The Linux build's check, run there as root (sudo corvid-host "
                  "--check), names every such chain.";
  }
  for (const std::string& chain : chains) {
    fix.commands.push_back("nft insert rule " + chain + " udp dport " + Port +
                           " accept comment corvid");
    // Every such rule, as a fix pasted twice leaves two.
    fix.undo.push_back("for h in $(nft -a list chain " + chain +
                       " | sed -n 's/.* comment \"corvid\" # handle //p'); do nft delete rule " +
                       chain + " handle $h; done");
  }
  return fix;
}

// For every profile, so that the rule holds on a network that Windows takes
// for a public one too.
Fix windows_inbound_fix() {
  return {"", "let inbound UDP port " + Port + " through Windows Firewall",
          {"netsh advfirewall firewall add rule name=corvid dir=in action=allow "
           "protocol=UDP localport=" + Port + " profile=any"},
          {"netsh advfirewall firewall delete rule name=corvid"},
          "On Windows XP, whose firewall has no advfirewall: netsh firewall "
          "add portopening protocol=UDP port=" + Port + " name=corvid profile=ALL"};
}

// Windows asks about each program once; a cancel leaves block rules for its
// .exe, which win over any rule that allows the port.
Fix windows_program_block_fix() {
  const std::string rules = "Get-NetFirewallApplicationFilter -Program \"" +
                            Example_Program + "\" | Get-NetFirewallRule | "
                            "Where-Object Action -eq Block";
  return {"", "remove the rules that block the game's .exe (its full path in place of " +
                  Example_Program + "): the first command lists them (this changes "
                  "nothing), the second removes them",
          {rules, rules + " | Remove-NetFirewallRule"},
          {},
          "Such rules win over the port's rule: Windows asks once per program whether "
          "to let it in, and a cancel leaves them. The check runs as corvid-host.exe and "
          "can pass while the game stays blocked: run these for the game's .exe, and for "
          "corvid-host.exe if they blocked this check. Before Windows 8, which lacks "
          "these commands, in a command prompt run as administrator: netsh advfirewall "
          "firewall show rule name=all verbose | findstr /c:\"Rule Name:\" /c:\"Action:\" "
          "/c:\"Program:\" lists every rule; remove each Block rule of the .exe by its "
          "name: netsh advfirewall firewall delete rule name=\"NAME\" program=\"" +
              Example_Program + "\""};
}

// Its own name, so that removing the inbound rule leaves it.
Fix windows_outbound_fix() {
  return {"", "let outbound UDP port " + Port + " through Windows Firewall",
          {"netsh advfirewall firewall add rule name=corvid-out dir=out action=allow "
           "protocol=UDP remoteport=" + Port + " profile=any"},
          {"netsh advfirewall firewall delete rule name=corvid-out"},
          "A rule that blocks the port wins over any that allows it: look for one "
          "under Outbound Rules in wf.msc. Windows XP's firewall stops nothing "
          "outbound, so there another program's firewall does."};
}

Fix ufw_inbound_fix() {
  return {"", "let UDP port " + Port + " in through ufw",
          {"ufw allow " + Port + "/udp"}, {"ufw delete allow " + Port + "/udp"}, ""};
}

Fix ufw_outbound_fix() {
  return {"", "let UDP port " + Port + " out through ufw",
          {"ufw allow out " + Port + "/udp"}, {"ufw delete allow out " + Port + "/udp"}, ""};
}

Fix firewalld_fix() {
  return {"", "open UDP port " + Port + " in the active zone until firewalld restarts",
          {"firewall-cmd --add-port=" + Port + "/udp"},
          {"firewall-cmd --remove-port=" + Port + "/udp"},
          "To keep it, run the same with --permanent as well."};
}

// Under Wine the Windows commands change nothing that Wine's packets meet:
// the Linux system's routes and firewall are the ones that decide.
Fixes linux_first(const Host_System& system, Fixes fixes) {
  if (system.kind == System_Kind::Wine)
    std::stable_partition(fixes.begin(), fixes.end(),
                          [](const Fix& fix) { return fix.shell == Shell::Posix; });
  return fixes;
}

void write_heading(const Fix& fix, std::ostream& out) {
  out << "fix" << fix.where << ": " << fix.what << "\n";
}

}  // namespace

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", addresses in
// hex as the kernel stores them, so all ones in either byte order.
std::optional<std::string> broadcast_route_device(std::istream& route_table) {
  std::string line;
  std::getline(route_table, line);
  while (std::getline(route_table, line)) {
    std::istringstream fields(line);
    std::string device, destination, skip, mask;
    if (!(fields >> device >> destination >> skip >> skip >> skip >> skip >> skip >> mask))
      continue;
    if (destination == "FFFFFFFF" && mask == "FFFFFFFF") return device;
  }
  return std::nullopt;
}

bool has_broadcast_address(const Interface& interface) {
  return prefix_length(interface.netmask) <= Longest_Broadcast_Prefix;
}

Fixes route_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                  const Interface& lan) {
  Fixes fixes;
  if (on_windows(system))
    fixes.push_back(in_command_prompt(system, windows_route_fix(interfaces, lan)));
  if (on_linux(system))
    fixes.push_back(as_root(linux_where(system, "its routes decide here"),
                            linux_route_fix(lan, system.broadcast_route_device)));
  return linux_first(system, fixes);
}

Fixes inbound_firewall_fixes(const Host_System& system) {
  Fixes fixes;
  if (on_windows(system)) {
    fixes.push_back(in_command_prompt(system, windows_inbound_fix()));
    fixes.push_back(in_powershell(system, windows_program_block_fix()));
  }
  if (!on_linux(system)) return fixes;
  fixes.push_back(as_root(linux_where(system, "its firewall decides here"),
                          nftables_fix(system, "input")));
  if (system.has_ufw) fixes.push_back(as_root(" with ufw, as root", ufw_inbound_fix()));
  if (system.has_firewalld)
    fixes.push_back(as_root(" with firewalld, as root", firewalld_fix()));
  return linux_first(system, fixes);
}

// firewalld lets everything out unless told otherwise, so it has no fix here.
Fixes outbound_firewall_fixes(const Host_System& system) {
  Fixes fixes;
  if (on_windows(system)) fixes.push_back(in_command_prompt(system, windows_outbound_fix()));
  if (!on_linux(system)) return fixes;
  fixes.push_back(as_root(linux_where(system, "its firewall decides here"),
                          nftables_fix(system, "output")));
  if (system.has_ufw) fixes.push_back(as_root(" with ufw, as root", ufw_outbound_fix()));
  return linux_first(system, fixes);
}

Fixes port_fixes(const Host_System& system) {
  const std::string what = "find the program that holds port " + Port +
                           " (this changes nothing), then close it: only one "
                           "program per machine can hold the port";
  Fixes fixes;
  if (on_windows(system))
    fixes.push_back(in_command_prompt(
        system, {"", what + "; N is the number at the end of the line that netstat shows",
                 {"netstat -ano -p udp | findstr :" + Port, "tasklist /fi \"PID eq N\""},
                 {}, "N is the process id; Task Manager's Details tab shows it as PID too."}));
  if (on_linux(system))
    fixes.push_back(as_root(linux_where(system, "any of its programs may hold the port"),
                            {"", what,
                             {"ss -uanp 'sport = :" + Port + "'"},
                             {}, "It names the program and its process id in users:((...))."}));
  return linux_first(system, fixes);
}

// Hyper-V, WSL and Docker have winnat reserve ranges of ports, which it
// leaves alone once an administrator has reserved the port first.
Fixes refused_port_fixes(const Host_System& system) {
  const std::string exclusion = "excludedportrange protocol=udp startport=" + Port +
                                " numberofports=1";
  Fixes fixes;
  if (on_windows(system))
    fixes.push_back(in_command_prompt(
        system,
        {"", "if " + Port + " lies in a range that the first command lists (Hyper-V, WSL "
             "and Docker reserve ranges through the winnat service), stop winnat, reserve " +
             Port + " so that winnat leaves it alone, and start winnat again",
         {"netsh interface ipv4 show excludedportrange protocol=udp",
          "net stop winnat", "netsh int ipv4 add " + exclusion, "net start winnat"},
         {"netsh int ipv4 delete " + exclusion},
         "netstat shows no owner for a port in such a range. Virtual machines and WSL "
         "lose their network while winnat is stopped. The reservation stays across "
         "restarts, and programs that ask for the port by its number, as corvid does, "
         "still get it. Without it: net stop winnat, start the game or the check, then "
         "net start winnat."}));
  if (on_linux(system))
    fixes.push_back(as_root(
        linux_where(system, "its kernel refuses the port here"),
        {"", "ports below net.ipv4.ip_unprivileged_port_start are kept for root: if the "
             "first command shows more than " + Port + ", lower it to " + Port +
             " so that every user may bind the port",
         {"sysctl net.ipv4.ip_unprivileged_port_start",
          "sysctl -w net.ipv4.ip_unprivileged_port_start=" + Port},
         {"sysctl -w net.ipv4.ip_unprivileged_port_start=N"},
         "N is the number the first command showed; the change lasts until the "
         "machine restarts (to keep it, put it in /etc/sysctl.d). If it shows " +
             Port + " or less, a security module such as SELinux or AppArmor refused "
             "the bind, and its log names the rule: journalctl -k, or "
             "/var/log/audit/audit.log."}));
  return linux_first(system, fixes);
}

// A second address on an adapter goes; a second adapter is switched off.
Fixes second_address_fixes(const Host_System& system,
                           const std::vector<Interface>& interfaces,
                           const Interface& second) {
  const std::string address = dotted(second.address);
  const std::string& adapter = second.name;
  const bool shared = std::count_if(interfaces.begin(), interfaces.end(),
                                    [&](const Interface& i) { return i.name == adapter; }) > 1;
  const std::string what =
      shared ? "remove " + address + " from " + adapter + ", so that this machine has one "
               "address on the LAN"
             : "switch " + adapter + " off, so that this machine is on the LAN by one "
               "adapter alone (or unplug its cable, or leave the Wi-Fi on it)";
  Fixes fixes;
  if (on_windows(system)) {
    const std::string set = "netsh interface set interface name=" + cmd_word(adapter) + " admin=";
    const std::string ipv4 = "netsh interface ipv4 ";
    fixes.push_back(in_command_prompt(
        system, !cmd_quotable(adapter) ? rename_adapter(adapter)
                : shared ? Fix{"", what, {ipv4 + "delete address " + cmd_word(adapter) + " " +
                                          address},
                               {ipv4 + "add address " + cmd_word(adapter) + " " + address +
                                " " + dotted(second.netmask)}, ""}
                         : Fix{"", what, {set + "disabled"}, {set + "enabled"}, ""}));
  }
  if (on_linux(system)) {
    const std::string cidr = address + "/" + std::to_string(prefix_length(second.netmask));
    const std::string dev = sh_word(adapter);
    fixes.push_back(as_root(
        linux_where(system, "its addresses decide here"),
        shared ? Fix{"", what, {"ip addr del " + cidr + " dev " + dev},
                     {"ip addr add " + cidr + " dev " + dev},
                     "To keep it so, take the address out of the network "
                     "configuration of " + adapter + " as well."}
               : Fix{"", what, {"ip link set " + dev + " down"},
                     {"ip link set " + dev + " up"},
                     "It lasts until the machine restarts; to keep it so, take " +
                         adapter + " out of the network configuration."}));
  }
  return linux_first(system, fixes);
}

Fixes no_lan_fixes(const Host_System& system) {
  const std::string what = "connect this machine to the LAN or Wi-Fi of the others; ";
  if (system.kind == System_Kind::Windows)
    return {{"", what + "`ipconfig` then shows an IPv4 address and a subnet mask such as "
                        "255.255.255.0", {}, {}, ""}};
  return {{"", what + "`ip -4 addr` then shows an address with a prefix such as /24" +
                   (system.kind == System_Kind::Wine ? " (on the Linux system that runs Wine)"
                                                     : ""),
           {}, {}, ""}};
}

void write_wrapped(const std::string& text, std::ostream& out, const std::string& indent) {
  std::string line = indent;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? space : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    if (line.size() > indent.size() && line.size() + 1 + word.size() > Longest_Line) {
      out << line << "\n";
      line = indent + "  " + word;
    } else {
      line += (line.size() > indent.size() ? " " : "") + word;
    }
  }
  out << line << "\n";
}

void write_fix_steps(const Fixes& fixes, std::ostream& out) {
  for (const Fix& fix : fixes) {
    write_wrapped("fix" + fix.where + ": " + fix.what, out);
    for (const std::string& command : fix.commands) write_command(command, fix.shell, out);
  }
}

void write_fix_notes(const Fixes& fixes, std::ostream& out) {
  for (const Fix& fix : fixes) {
    if (fix.undo.empty() && fix.note.empty()) continue;
    write_heading(fix, out);
    for (const std::string& command : fix.undo) out << "  undo: " << command << "\n";
    if (!fix.note.empty()) out << "  " << fix.note << "\n";
  }
}

}  // namespace host
