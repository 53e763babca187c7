// This machine or another at two addresses: a machine heard by broadcast at
// one address and answering at another (its broadcasts and ours leave by
// different networks), or this machine's own hello back from another of its
// addresses. Either way a game would see one machine as two players.
#include <algorithm>
#include <map>

#include "check/findings/finding.h"
#include "check/wording.h"

namespace host {

namespace {

const Interface* interface_with(const std::vector<Interface>& interfaces,
                                std::uint32_t address) {
  for (const Interface& i : interfaces)
    if (i.address == address) return &i;
  return nullptr;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> machines_at_two_addresses(const Check_State& state) {
  std::map<std::string, std::vector<std::uint32_t>> addresses;
  for (const auto& [address, peer] : state.peers)
    if (!peer.machine.empty()) addresses[peer.machine].push_back(address);
  std::vector<std::vector<std::uint32_t>> found;
  for (const auto& [machine, all] : addresses)
    if (all.size() > 1) found.push_back(all);
  return found;
}

// A copy from an address that is not this machine's says nothing of it.
std::vector<Second_Address> second_addresses(const Check_State& state) {
  std::vector<Second_Address> found;
  for (std::uint32_t address : state.own_hello_from) {
    if (const Interface* at = interface_with(state.interfaces, address))
      found.push_back({at, false});
    else if (const Interface* later = interface_with(state.interfaces_at_end, address))
      found.push_back({later, true});
  }
  return found;
}

// Its broadcasts and its answers come by different adapters: one of the two
// machines sends broadcasts by one, the other by another.
Words two_addresses_words(const Check_State& state) {
  const std::vector<std::vector<std::uint32_t>> all = machines_at_two_addresses(state);
  Words words{{dotted(all.front()[0]) + " and " + dotted(all.front()[1]) + " are one machine",
               "a machine is heard at two addresses"},
              {},
              {},
              ""};
  // The first screen gives the fix of the first few; the details warn of all.
  constexpr std::size_t Most_Fixed = 3;
  for (const std::vector<std::uint32_t>& addresses : all) {
    const std::string both = and_joined(dotted_all(addresses));
    words.warnings.push_back(both +
                             " are one machine (its check says so), heard by broadcast "
                             "at one and answering at another: a game would see two players");
    if (words.fixes.size() == Most_Fixed) continue;
    words.fixes.push_back(advice(
        both +
        " are one machine: its broadcasts and its answers come by different adapters, "
        "as its broadcasts and ours leave by different networks, and a game would see it "
        "twice; every player at one home on the VPN, or none (the check on each names the "
        "route)"));
  }
  return words;
}

// Whoever sent the copy, it is this machine that a game would see twice.
Words second_address_words(const Check_State& state) {
  const std::vector<Second_Address> all = second_addresses(state);
  Words words{
      {"a game would see this machine twice, also as " + dotted(all.front().at->address),
       "a game would see this machine twice"},
      {},
      {},
      ""};
  for (const Second_Address& second : all) {
    words.warnings.push_back(
        "this machine's own greeting came back from " + dotted(second.at->address) +
        ", another of its own addresses (on " + second.at->name +
        "), so a game would take "
        "this machine for a second player: a machine on two adapters of one LAN, an address "
        "that changed, or a copy looped back by another adapter; the other machines are not "
        "at fault");
    const Fixes more =
        second.came_during_check
            ? Fixes{advice(dotted(second.at->address) +
                           " came up during the check: run "
                           "the check again, and leave the network game and join it again, "
                           "so that corvid learns the address this machine has now")}
            : second_address_fixes(state.system, state.interfaces, *second.at);
    words.fixes.insert(words.fixes.end(), more.begin(), more.end());
  }
  return words;
}

// A second address on an adapter goes; a second adapter is switched off.
Fixes second_address_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                           const Interface& second) {
  const std::string address = dotted(second.address);
  const std::string& adapter = second.name;
  const bool shared = std::count_if(interfaces.begin(), interfaces.end(),
                                    [&](const Interface& i) { return i.name == adapter; }) > 1;
  const std::string what =
      shared ? "remove " + address + " from " + adapter +
                   ", so that this machine has one "
                   "address on the LAN"
             : "switch " + adapter +
                   " off, so that this machine is on the LAN by one "
                   "adapter alone (or unplug its cable, or leave the Wi-Fi on it)";
  Fixes fixes;
  if (on_windows(system)) {
    const std::string set =
        "netsh interface set interface name=" + cmd_word(adapter) + " admin=";
    // XP's netsh has the ip context alone; later ones take it for ipv4.
    const std::string ipv4 =
        system.before_vista ? "netsh interface ip " : "netsh interface ipv4 ";
    const std::string cut_off = "if " + adapter +
                                " is the adapter that reaches the internet, this machine "
                                "is cut off it";
    if (system.before_vista && !shared && cmd_quotable(adapter))
      fixes.push_back(advice(what +
                             ": in Network Connections, right-click it, Disable; it stays "
                             "disabled, also after a restart, until you enable it again, and " +
                             cut_off));
    else
      fixes.push_back(in_command_prompt(
          system, !cmd_quotable(adapter) ? rename_adapter(adapter)
                  : shared               ? Fix{"",
                                 what,
                                 {ipv4 + "delete address " + cmd_word(adapter) + " " + address},
                                 {ipv4 + "add address " + cmd_word(adapter) + " " + address +
                                                " " + dotted(second.netmask)},
                                 ""}
                                         : Fix{"",
                                 what,
                                 {set + "disabled"},
                                 {set + "enabled"},
                                 "It stays so, also after a restart, until the undo; " +
                                     cut_off + "."}));
  }
  if (on_linux(system)) {
    const std::string cidr = address + "/" + std::to_string(prefix_length(second.netmask));
    const std::string dev = sh_word(adapter);
    fixes.push_back(
        as_root(linux_where(system, "its addresses decide here"),
                !sh_pasteable(adapter) ? rename_linux_adapter(adapter)
                : shared               ? Fix{"",
                               what,
                               {"ip addr del " + cidr + " dev " + dev},
                               {"ip addr add " + cidr + " dev " + dev},
                               "To keep it so, take the address out of the network "
                                             "configuration of " +
                                   adapter + " as well."}
                                       : Fix{"",
                               what,
                               {"ip link set " + dev + " down"},
                               {"ip link set " + dev + " up"},
                               "It lasts until the machine restarts; to keep it so, take " +
                                   adapter + " out of the network configuration."}));
  }
  return linux_first(system, fixes);
}

}  // namespace host
