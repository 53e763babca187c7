// Adapters: none up, only point-to-point links, or broadcasts leaving by
// another adapter than the one the other machines are on, all of them
// (misrouted) or some (another adapter). The fix is a route of its own for
// 255.255.255.255 on Linux, the lowest interface metric on Windows.
#include <algorithm>
#include <limits>
#include <map>

#include "check/findings/finding.h"
#include "check/wording.h"

namespace host {

namespace {

const std::string Broadcast_Route = "255.255.255.255/32";
// A manual interface metric runs from 1.
constexpr unsigned long Lowest_Metric = 1;

// A machine as its check's token names it; a peer of a check without one
// is its address. (Written so, since GCC 12 at -O3 warns falsely of an
// overlapping copy in "@" + a string.)
std::string machine_of(std::uint32_t address, const std::string& machine) {
  if (!machine.empty()) return machine;
  std::string named = dotted(address);
  named.insert(named.begin(), '@');
  return named;
}

struct Machine {
  bool reached = false;           // it answered a hello, at some address
  const Interface* on = nullptr;  // the adapter of the adapter hello it answered
  std::uint32_t address = 0;      // that answer's source
};

// Each machine once: where adapter hellos out of each adapter found it, and
// whether corvid's hellos reached it. Only the echo of an adapter hello's
// number, which no machine off that adapter can know, puts a machine on the
// adapter; a source address may be anyone's writing, and the subnet of a
// machine numbered as another network is not where it is either.
std::map<std::string, Machine> machines(const Check_State& state) {
  std::map<std::string, Machine> found;
  for (const auto& [address, hello] : state.adapter_hellos) {
    const Interface* on = named_interface(state, hello.adapter);
    if (hello.answered && on) found[machine_of(address, hello.machine)] = {false, on, address};
  }
  for (const auto& [address, peer] : state.peers) {
    Machine& m = found[machine_of(address, peer.machine)];
    m.reached = m.reached || peer.heard_directly;
  }
  return found;
}

// Broadcasts cross a VPN only from players who each send theirs into it.
// Linux tells the tun and tap devices that VPNs make; Windows does not, so
// there it is said as a condition, and nothing for an adapter Linux knows is
// none.
std::string every_player(const Host_System& system, const Interface& lan) {
  if (system.kind != System_Kind::Linux)
    return "if " + lan.name + " is a VPN's, every player on it needs the same";
  return lan.tun_or_tap ? "on a VPN, every player needs the same" : "";
}

// "(TEXT)", or nothing for nothing to say.
std::string in_brackets(const std::string& text) {
  return text.empty() ? "" : " (" + text + ")";
}

// Whatever brings the adapter up runs the line each time, which is where a
// player's VPN and network manager keep such lines; the guide for playing
// across the internet has each in full.
std::string kept_route(const std::string& adapter, const std::string& line) {
  return "It lasts until " + adapter +
         " goes down or the machine restarts. To keep it, have the line `" + line +
         "` run each time " + adapter +
         " comes up: as the last line of tinc-up for tinc, in the up script for OpenVPN, "
         "in a NetworkManager dispatcher hook, /etc/NetworkManager/dispatcher.d/90-corvid, "
         "for an adapter that NetworkManager brings up, or as the line `up " +
         line + "` below `iface " + adapter +
         "` in /etc/network/interfaces; ACROSS-INTERNET, the guide for playing across the "
         "internet, shows the scripts and the hook under Making the route last.";
}

std::string not_reached(const Misrouting& found) {
  return "on " + found.answering->name +
         ", not reached by broadcasts: " + joined_at_most(dotted_all(found.stranded));
}

// Replace, so that a route for it on another device gives way, and its undo
// puts that one back.
Fix linux_route_fix(const Interface& lan, const std::optional<std::string>& before,
                    const std::string& players) {
  if (!sh_pasteable(lan.name)) return rename_linux_adapter(lan.name);
  if (before && !sh_pasteable(*before)) return rename_linux_adapter(*before);
  const std::string route = Broadcast_Route + " dev " + sh_word(lan.name);
  return {"",
          "a route of its own for 255.255.255.255 on " + lan.name +
              ", so that broadcasts leave by it and by no other adapter" +
              in_brackets(players) +
              "; the default route and all other traffic stay as they are",
          {"ip route replace " + route},
          {before ? "ip route replace " + Broadcast_Route + " dev " + sh_word(*before)
                  : "ip route del " + route},
          kept_route(lan.name, "ip route replace " + route)};
}

// Each adapter once, by the name Windows gives it.
std::map<std::string, unsigned long> adapter_metrics(const std::vector<Interface>& interfaces) {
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

// Set-NetIPInterface names the adapter, which PowerShell cannot always take;
// the adapter's properties serve every version.
std::string automatic_metric_again(const std::string& lan, bool utf8_names) {
  const std::string properties =
      "tick Automatic metric again in the adapter's Internet Protocol Version 4 (TCP/IPv4) "
      "Properties, Advanced";
  if (!powershell_quotable(lan, utf8_names)) return properties;
  return "in PowerShell run as administrator (Windows 8 and later): Set-NetIPInterface "
         "-InterfaceAlias " +
         powershell_word(lan) +
         " -AddressFamily IPv4 -AutomaticMetric Enabled; on Windows 7, " + properties;
}

// The LAN's metric goes just below the others'; one already at the bottom is
// raised past it.
Fix metric_fix(const std::map<std::string, unsigned long>& metrics, const std::string& lan,
               bool utf8_names, const std::string& players) {
  const unsigned long now = metrics.at(lan);
  const unsigned long others = lowest_other(metrics, lan);
  const unsigned long target = others > Lowest_Metric ? others - 1 : Lowest_Metric;
  Fix fix{"",
          "give " + lan +
              " the lowest metric, which makes it the adapter that carries broadcasts, "
              "and no other: Windows ranks its adapters by that number (" +
              (players.empty() ? "" : players + "; ") + "metrics now: " + listed(metrics) + ")",
          {netsh_metric(lan, target)},
          {netsh_metric(lan, now)},
          "This also prefers " + lan +
              " for destinations that other adapters "
              "reach too, such as a default route on several. A VPN program may set its "
              "adapter's metric again each time it connects, undoing this: run the check "
              "again after connecting, and paste its new lines. The undo puts the "
              "metrics found back as fixed ones; to let Windows choose again, " +
              automatic_metric_again(lan, utf8_names)};
  if (!cmd_quotable(lan)) return rename_adapter(lan);
  for (const auto& [name, metric] : metrics) {
    if (name == lan || metric > target) continue;
    if (!cmd_quotable(name)) return rename_adapter(name);
    fix.commands.push_back(netsh_metric(name, target + 1));
    fix.undo.push_back(netsh_metric(name, metric));
  }
  return fix;
}

// XP has no netsh ipv4 context, and no metric of its decides; a disabled
// adapter stays so past a restart.
Fix xp_broadcast_fix(const Interface& lan) {
  return advice("on Windows XP no metric makes " + lan.name +
                " the adapter that carries broadcasts: disconnect every other adapter while "
                "playing, or disable it in Network Connections (right-click it, Disable); it "
                "stays disabled, also after a restart, until you enable it again, and "
                "disabling the one that reaches the internet cuts this machine off it");
}

// From Vista on, every adapter has a route for 255.255.255.255 of the same
// metric, so the one with the lowest interface metric carries broadcasts (on
// XP every such route has metric 1, whatever the interface's).
Fix windows_route_fix(const std::vector<Interface>& interfaces, const Interface& lan,
                      bool utf8_names, const std::string& players) {
  const std::map<std::string, unsigned long> metrics = adapter_metrics(interfaces);
  if (!metrics.count(lan.name))
    return {"",
            "give " + lan.name +
                " a lower metric than every other adapter, which makes it the one that "
                "carries broadcasts: Windows reports none here, so set it in the adapter's "
                "Internet Protocol (TCP/IP) properties, Advanced, Interface metric",
            {},
            {},
            ""};
  if (metrics.at(lan.name) < lowest_other(metrics, lan.name))
    return {"",
            lan.name + " has the lowest metric already (" + listed(metrics) +
                "), so a route for 255.255.255.255 of another adapter decides; "
                "`route print 255.255.255.255` shows it",
            {},
            {},
            ""};
  return metric_fix(metrics, lan.name, utf8_names, players);
}

}  // namespace

const Interface* named_interface(const Check_State& state, const std::string& name) {
  for (const Interface& i : state.interfaces)
    if (i.name == name) return &i;
  return nullptr;
}

const Interface* broadcast_interface(const Check_State& state) {
  for (const Interface& i : state.interfaces)
    if (state.broadcast_source && i.address == *state.broadcast_source) return &i;
  return nullptr;
}

// A machine that corvid's broadcasts reach is on the adapter they leave by,
// wherever its answers come from.
std::optional<Misrouting> misrouting(const Check_State& state) {
  const Interface* leaving = broadcast_interface(state);
  if (!leaving) return std::nullopt;
  std::map<const Interface*, std::vector<std::uint32_t>> stranded;
  bool others_on_leaving = false;
  for (const auto& [name, m] : machines(state)) {
    if (m.reached || m.on == leaving)
      others_on_leaving = true;
    else if (m.on)
      stranded[m.on].push_back(m.address);
  }
  if (stranded.empty()) return std::nullopt;
  // In the order of the addresses, which are in network byte order.
  const auto in_order = [](std::uint32_t a, std::uint32_t b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    return std::lexicographical_compare(x, x + 4, y, y + 4);
  };
  for (auto& [on, addresses] : stranded)
    std::sort(addresses.begin(), addresses.end(), in_order);
  auto most = stranded.begin();
  for (auto i = stranded.begin(); i != stranded.end(); ++i)
    if (i->second.size() > most->second.size()) most = i;
  return Misrouting{leaving, most->first, most->second, others_on_leaving};
}

bool lacks_broadcast_address(const Check_State& state) {
  const auto& all = state.interfaces;
  return !all.empty() && std::none_of(all.begin(), all.end(), has_broadcast_address);
}

// Without a LAN the check reaches no other machine.
Words no_interface_words(const Check_State& state) {
  Words words{{"this machine is on no network: no adapter has an IPv4 address",
               "this machine is on no network"},
              {},
              no_lan_fixes(state.system),
              ""};
  words.outcome = Check_Outcome::Not_Learnt;
  words.hides_others = true;
  words.likely = "no interface is up with an IPv4 address";
  return words;
}

Words no_broadcast_words(const Check_State& state) {
  Words words{{"this machine has only point-to-point links (a VPN's), no LAN",
               "this machine is on no LAN"},
              {},
              no_lan_fixes(state.system),
              ""};
  words.hides_others = true;
  words.own_warnings = {
      "no interface has a broadcast address: only point-to-point links (a VPN's, say), "
      "which carry no broadcasts to other machines"};
  return words;
}

// The others cannot hear this machine's broadcasts, so what else they would
// show is not known.
Words misrouted_words(const Check_State& state) {
  const Misrouting found = *misrouting(state);
  Words words{
      {"broadcasts leave by " + found.leaving->name + ", but the others are on " +
           found.answering->name,
       "broadcasts leave by the wrong adapter, " + found.leaving->name,
       "broadcasts leave by the wrong adapter"},
      {"broadcasts leave by " + named(found.leaving) +
       ", where no other machine answered, but others answered on " + named(found.answering)},
      route_fixes(state.system, state.interfaces, *found.answering),
      ""};
  words.hides_others = true;
  words.elsewhere = {not_reached(found)};
  return words;
}

// A game reaches one network or the other, so the route is still the fix.
Words other_adapter_words(const Check_State& state) {
  const Misrouting found = *misrouting(state);
  const std::string on = found.answering->name;
  Words words;
  if (found.stranded.size() == 1)
    words.verdicts = {
        dotted(found.stranded[0]) + " is on " + on + ", where broadcasts do not go",
        "a machine is on " + on + ", where broadcasts do not go",
        "a machine is on another adapter"};
  else
    words.verdicts = {std::to_string(found.stranded.size()) + " machines are on " + on +
                          ", where broadcasts do not go",
                      "machines are on another adapter"};
  words.warnings = {joined(dotted_all(found.stranded)) +
                    (found.stranded.size() == 1 ? " answers" : " answer") + " only on " +
                    named(found.answering) + ", while broadcasts leave by " +
                    named(found.leaving) + ", where others answer: a game reaches only those"};
  words.fixes = {advice("a game reaches the machines on " + found.leaving->name +
                        " or those on " + on +
                        ", not both: put every player on one network; "
                        "to play over " +
                        on + ", every player takes the route below")};
  const Fixes route = route_fixes(state.system, state.interfaces, *found.answering);
  words.fixes.insert(words.fixes.end(), route.begin(), route.end());
  words.elsewhere = {not_reached(found)};
  return words;
}

Fixes route_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                  const Interface& lan) {
  const std::string players = every_player(system, lan);
  Fixes fixes;
  if (on_windows(system))
    fixes.push_back(
        before_vista(system)
            ? xp_broadcast_fix(lan)
            : in_command_prompt(
                  system, windows_route_fix(interfaces, lan, utf8_names(system), players)));
  if (on_linux(system))
    fixes.push_back(as_root(linux_where(system, "its routes decide here"),
                            linux_route_fix(lan, system.broadcast_route_device, players)));
  return linux_first(system, fixes);
}

Fixes no_lan_fixes(const Host_System& system) {
  const std::string what = "connect this machine to the LAN or Wi-Fi of the others; ";
  if (system.kind == System_Kind::Windows)
    return {{"",
             what + "`ipconfig` then shows an IPv4 address and a subnet mask such as "
                    "255.255.255.0",
             {},
             {},
             ""}};
  return {
      {"",
       what + "`ip -4 addr` then shows an address with a prefix such as /24" +
           (system.kind == System_Kind::Wine ? " (on the Linux system that runs Wine)" : ""),
       {},
       {},
       ""}};
}

}  // namespace host
