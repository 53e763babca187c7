// Addresses: a machine numbered as another network than the one it is on,
// whom what this machine sends goes astray; or this machine or another at
// two addresses: a machine heard by broadcast at one address and answering
// at another (its broadcasts and ours leave by different networks), or this
// machine's own hello back from another of its addresses. Either way a game
// would see one machine as two players.
#include <algorithm>
#include <map>
#include <set>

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

const Interface* broadcast_subnet_of(const Check_State& state, std::uint32_t address) {
  for (const Interface& i : state.interfaces)
    if (has_broadcast_address(i) && in_subnet(i, address)) return &i;
  return nullptr;
}

std::string subnet_text(const Interface& i) {
  return dotted(i.address & i.netmask) + "/" + std::to_string(prefix_length(i.netmask));
}

// The machines that answered this check at some address: those are not lost.
std::set<std::string> machines_reached(const Check_State& state) {
  std::set<std::string> reached;
  for (const auto& [address, hello] : state.adapter_hellos)
    if (hello.answered && !hello.machine.empty()) reached.insert(hello.machine);
  for (const auto& [address, peer] : state.peers)
    if (peer.heard_directly && !peer.machine.empty()) reached.insert(peer.machine);
  return reached;
}

// Its answer to the adapter hello out of one adapter came, though its address
// is of another's subnet, where what this machine sends it goes.
std::optional<Subnet_Clash> answered_elsewhere(const Check_State& state, std::uint32_t address,
                                               const Adapter_Hello_Record& hello) {
  const Interface* answering = named_interface(state, hello.adapter);
  const Interface* subnet_of = broadcast_subnet_of(state, address);
  if (!hello.answered || !answering || !subnet_of || in_subnet(*answering, address))
    return std::nullopt;
  return Subnet_Clash{address, subnet_of, answering};
}

// Only its broadcasts arrive. A machine of that subnet on its adapter would
// answer the adapter hello out of it, as its own adapter hellos show its check
// does; one numbered in no subnet here is reached only by a router, not by the
// network its broadcasts come by. A point-to-point link may route any address,
// so it leaves the second unsaid.
std::optional<Subnet_Clash> heard_from_elsewhere(const Check_State& state,
                                                 std::uint32_t address, const Peer_Record& peer,
                                                 bool sends_adapter_hellos) {
  if (!peer.heard_by_broadcast || peer.heard_directly) return std::nullopt;
  const Interface* leaving = broadcast_interface(state);
  if (const Interface* subnet_of = broadcast_subnet_of(state, address)) {
    if (!sends_adapter_hellos || !leaving || in_subnet(*leaving, address)) return std::nullopt;
    return Subnet_Clash{address, subnet_of, nullptr};
  }
  const auto& all = state.interfaces;
  const bool in_any = std::any_of(
      all.begin(), all.end(), [address](const Interface& i) { return in_subnet(i, address); });
  if (in_any || !std::all_of(all.begin(), all.end(), has_broadcast_address))
    return std::nullopt;
  return Subnet_Clash{address, nullptr, nullptr};
}

}  // namespace

std::vector<Subnet_Clash> subnet_clashes(const Check_State& state) {
  std::vector<Subnet_Clash> found;
  if (!state.echo_from_self) return found;
  const std::set<std::string> reached = machines_reached(state);
  for (const auto& [address, hello] : state.adapter_hellos)
    if (const auto clash = answered_elsewhere(state, address, hello)) found.push_back(*clash);
  for (const auto& [address, peer] : state.peers) {
    const auto hello = state.adapter_hellos.find(address);
    const bool sends_adapter_hellos =
        hello != state.adapter_hellos.end() && !hello->second.answered;
    if (reached.count(peer.machine)) continue;
    if (const auto clash = heard_from_elsewhere(state, address, peer, sends_adapter_hellos))
      found.push_back(*clash);
  }
  // In the order of the addresses, which are in network byte order.
  std::sort(found.begin(), found.end(), [](const Subnet_Clash& a, const Subnet_Clash& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a.address);
    const auto* y = reinterpret_cast<const unsigned char*>(&b.address);
    return std::lexicographical_compare(x, x + 4, y, y + 4);
  });
  return found;
}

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

namespace {

// The machines of one subnet here, or of none: those that answered the
// adapter hello out of another adapter, and those that answered none.
struct Clash_Group {
  const Interface* subnet_of;
  std::vector<std::uint32_t> addresses;
  std::vector<const Subnet_Clash*> answered;
  std::vector<std::uint32_t> silent;
};

std::vector<Clash_Group> clash_groups(const std::vector<Subnet_Clash>& all) {
  std::vector<Clash_Group> groups;
  for (const Subnet_Clash& clash : all) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Clash_Group& g) {
      return g.subnet_of == clash.subnet_of;
    });
    if (group == groups.end())
      group = groups.insert(groups.end(), {clash.subnet_of, {}, {}, {}});
    group->addresses.push_back(clash.address);
    if (clash.answering)
      group->answered.push_back(&clash);
    else
      group->silent.push_back(clash.address);
  }
  return groups;
}

std::vector<std::string> clash_verdicts(const Clash_Group& group) {
  const bool one = group.addresses.size() == 1;
  const std::string who =
      one ? dotted(group.addresses[0]) : std::to_string(group.addresses.size()) + " machines";
  const std::string shortest = one ? "a machine is numbered as another network"
                                   : "machines are numbered as another network";
  if (!group.subnet_of)
    return {who + (one ? " broadcasts" : " broadcast") +
                " here from outside this machine's networks",
            shortest};
  const std::string& on = group.subnet_of->name;
  return {who + (one ? " has an address of " : " have addresses of ") + on +
              "'s network, but " + (one ? "is" : "are") + " not on " + on,
          shortest};
}

const std::string Unused =
    ", at addresses that no player uses and none that a player's home uses";

// The first screen lists them just above the fix.
std::string those(const Clash_Group& group) {
  return group.addresses.size() == 1 ? "that machine" : "those machines";
}

// ACROSS-INTERNET's VPN, 10.90.0.0/24. This machine is not on the VPN, so
// no adapter here shows the VPN's mask; nor does a greeting carry it, so
// that older checks still parse today's.
bool in_guides_vpn(std::uint32_t address) {
  const auto* byte = reinterpret_cast<const unsigned char*>(&address);
  return byte[0] == 10 && byte[1] == 90 && byte[2] == 0;
}

// The VPN's subnet to number this LAN in: the one that holds the machines
// heard, whose mask is that of the players' own VPN addresses.
std::string vpn_subnet_of(const std::vector<std::uint32_t>& addresses) {
  constexpr std::size_t Most_Held = 4;
  const std::vector<std::string> heard = dotted_all(addresses);
  const bool guides = std::all_of(addresses.begin(), addresses.end(), in_guides_vpn);
  return "the VPN's network that holds " +
         (heard.size() <= Most_Held ? and_joined(heard) : joined_at_most(heard, Most_Held)) +
         ", with the mask of the players' VPN addresses, which this check cannot see" +
         (guides ? " (10.90.0.0/24 by ACROSS-INTERNET's lines)" : "");
}

void add_outside_words(const Clash_Group& group, Words& words) {
  const bool one = group.addresses.size() == 1;
  const std::string them = one ? "it" : "them";
  words.warnings.push_back(joined(dotted_all(group.addresses)) + (one ? " is" : " are") +
                           " heard only by broadcast, from " +
                           (one ? "an address" : "addresses") +
                           " in none of this machine's subnets: what this machine sends " +
                           them + " goes to a router, not to the network " +
                           (one ? "its" : "their") + " broadcasts come by, and is lost");
  words.fixes.push_back(advice(
      those(group) + (one ? " broadcasts" : " broadcast") +
      " on this machine's network from another network's addresses, as players on a VPN do "
      "when this LAN's router joins it: what this machine sends " +
      them +
      " goes to a router and is lost, and no broadcast route mends that; number this LAN "
      "inside " +
      vpn_subnet_of(group.addresses) + Unused));
}

// The game's broadcasts leave by the network to number them in.
void add_numbered_as_words(const Check_State& state, const Clash_Group& group, Words& words) {
  const Interface& on = *group.subnet_of;
  const std::string subnet = on.name + "'s subnet (" + subnet_text(on) + ")";
  for (const Subnet_Clash* clash : group.answered)
    words.warnings.push_back(dotted(clash->address) + " answers the greeting sent out of " +
                             named(clash->answering) + ", but its address is in " + subnet +
                             ": what this machine sends it leaves by " + on.name +
                             " and is lost");
  const bool one = group.silent.size() == 1;
  if (!group.silent.empty())
    words.warnings.push_back(
        joined(dotted_all(group.silent)) +
        (one ? " has an address of " : " have addresses of ") + subnet + ", yet " +
        (one ? "answers" : "answer") + " none of the greetings sent out of " + named(&on) +
        " while " + (one ? "its" : "their") + " own arrive: what this machine sends " +
        (one ? "it" : "them") + " leaves by " + on.name + " and is lost; " +
        (one ? "if it is on that network after all, it hears nothing, and its check tells why"
             : "if they are on that network after all, they hear nothing, and the check on "
               "each tells why"));
  const Interface* leaving = broadcast_interface(state);
  words.fixes.push_back(advice(
      those(group) + (group.addresses.size() == 1 ? " is" : " are") +
      " on another network numbered as " + on.name + "'s (" + subnet_text(on) +
      "), such as a site joined to the VPN at its router: what this machine sends " +
      (group.addresses.size() == 1 ? "it" : "them") + " leaves by " + on.name +
      " and is lost, and no broadcast route mends that; that site numbers its LAN inside " +
      (leaving ? leaving->name + "'s network (" + subnet_text(*leaving) + ")"
               : "the VPN's network") +
      Unused));
}

}  // namespace

Words subnet_clash_words(const Check_State& state) {
  const std::vector<Subnet_Clash> all = subnet_clashes(state);
  const std::vector<Clash_Group> groups = clash_groups(all);
  Words words{clash_verdicts(groups.front()), {}, {}, ""};
  for (const Clash_Group& group : groups) {
    words.elsewhere.push_back(
        (group.subnet_of ? "numbered as " + group.subnet_of->name + "'s network, not on it: "
                         : "outside its networks: ") +
        joined_at_most(dotted_all(group.addresses)));
    if (group.subnet_of)
      add_numbered_as_words(state, group, words);
    else
      add_outside_words(group, words);
  }
  return words;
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
  // The first screen names the first few and gives their fixes; the details
  // warn of all.
  constexpr std::size_t Most_Told = 3;
  for (std::size_t i = 0; i < all.size() && i < Most_Told; ++i)
    words.among_heard.push_back("one machine at two addresses: " +
                                and_joined(dotted_all(all[i])));
  if (all.size() > Most_Told)
    words.among_heard.push_back("and " + std::to_string(all.size() - Most_Told) +
                                " more machines at two addresses");
  for (const std::vector<std::uint32_t>& addresses : all) {
    const std::string both = and_joined(dotted_all(addresses));
    words.warnings.push_back(both +
                             " are one machine (its check says so), heard by broadcast "
                             "at one and answering at another: a game would see two players");
    if (words.fixes.size() == Most_Told) continue;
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
    words.own_warnings.push_back(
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
        before_vista(system) ? "netsh interface ip " : "netsh interface ipv4 ";
    const std::string cut_off = "if " + adapter +
                                " is the adapter that reaches the internet, this machine "
                                "is cut off it";
    if (before_vista(system) && !shared && cmd_quotable(adapter))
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
