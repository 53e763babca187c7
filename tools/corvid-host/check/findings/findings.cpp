#include <algorithm>
#include <map>

#include "check/state.h"
#include "common/exit_codes.h"
#include "check/fix.h"

namespace host {

namespace {

const Interface* interface_for(const Check_State& state, std::uint32_t address) {
  for (const Interface& i : state.interfaces)
    if ((i.address & i.netmask) == (address & i.netmask)) return &i;
  return nullptr;
}

const Interface* interface_with(const std::vector<Interface>& interfaces,
                                std::uint32_t address) {
  for (const Interface& i : interfaces)
    if (i.address == address) return &i;
  return nullptr;
}

bool any_peer(const Check_State& state, bool (*test)(const Peer_Record&)) {
  return std::any_of(state.peers.begin(), state.peers.end(),
                     [test](const auto& entry) { return test(entry.second); });
}

bool any_one_way(const Check_State& state) {
  return std::any_of(state.peers.begin(), state.peers.end(),
                     [&](const auto& entry) { return heard_one_way(state, entry.first, entry.second); });
}

}  // namespace

bool heard_both_ways(const Peer_Record& peer) {
  return peer.heard_by_broadcast && peer.heard_directly;
}

std::size_t peers_heard_both_ways(const Check_State& state) {
  return std::count_if(state.peers.begin(), state.peers.end(),
                       [](const auto& entry) { return heard_both_ways(entry.second); });
}

bool fewer_than_expected(const Check_State& state) {
  return state.expected > 0 &&
         peers_heard_both_ways(state) < static_cast<std::size_t>(state.expected);
}

const Interface* broadcast_interface(const Check_State& state) {
  for (const Interface& i : state.interfaces)
    if (state.broadcast_source && i.address == *state.broadcast_source) return &i;
  return nullptr;
}

namespace {

const Interface* named_interface(const Check_State& state, const std::string& name) {
  for (const Interface& i : state.interfaces)
    if (i.name == name) return &i;
  return nullptr;
}

// A machine as its check's token names it; a peer of a check without one
// is its address.
std::string machine_of(std::uint32_t address, const std::string& machine) {
  return machine.empty() ? "@" + dotted(address) : machine;
}

struct Machine {
  bool reached = false;          // it answered a hello, at some address
  const Interface* on = nullptr; // where it answers, or else is heard
  std::uint32_t address = 0;     // there
};

// Each machine once: where calls out of each adapter found it, and where
// corvid's packets came from.
std::map<std::string, Machine> machines(const Check_State& state) {
  std::map<std::string, Machine> found;
  for (const auto& [address, contact] : state.contacts) {
    Machine& m = found[machine_of(address, contact.machine)];
    const Interface* on = named_interface(state, contact.adapter);
    if (on && (contact.answered || !m.on)) m = {m.reached, on, address};
  }
  for (const auto& [address, peer] : state.peers) {
    Machine& m = found[machine_of(address, peer.machine)];
    m.reached = m.reached || peer.heard_directly;
    if (!m.on) m = {m.reached, interface_for(state, address), address};
  }
  return found;
}

}  // namespace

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
  for (auto& [on, addresses] : stranded) std::sort(addresses.begin(), addresses.end(), in_order);
  auto most = stranded.begin();
  for (auto i = stranded.begin(); i != stranded.end(); ++i)
    if (i->second.size() > most->second.size()) most = i;
  return Misrouting{leaving, most->first, most->second, others_on_leaving};
}

bool heard_one_way(const Check_State& state, std::uint32_t address, const Peer_Record& peer) {
  if (heard_both_ways(peer)) return false;
  if (const std::optional<Misrouting> found = misrouting(state)) {
    const auto& stranded = found->stranded;
    if (std::find(stranded.begin(), stranded.end(), address) != stranded.end()) return false;
  }
  if (peer.machine.empty()) return true;
  return std::none_of(state.peers.begin(), state.peers.end(), [&](const auto& entry) {
    return &entry.second != &peer && entry.second.machine == peer.machine;
  });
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

bool lacks_broadcast_address(const Check_State& state) {
  const auto& all = state.interfaces;
  return !all.empty() && std::none_of(all.begin(), all.end(), has_broadcast_address);
}

bool outbound_dropped(const Check_State& state) {
  if (state.send_refused) return true;
  const auto by_broadcast = [](const Peer_Record& p) { return p.heard_by_broadcast; };
  const auto directly = [](const Peer_Record& p) { return p.heard_directly; };
  return any_peer(state, by_broadcast) && !any_peer(state, directly);
}

// One machine heard so is as likely that machine's own inbound firewall.
bool inbound_directed_dropped(const Check_State& state) {
  if (!state.echo_from_self || state.peers.size() < 2 || misrouting(state)) return false;
  return std::all_of(state.peers.begin(), state.peers.end(), [](const auto& entry) {
    return entry.second.heard_by_broadcast && !entry.second.heard_directly;
  });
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

Check_Outcome outcome_of(const Check_State& state) {
  if (!state.bound || !state.echo_from_self) return Check_Outcome::Not_Learnt;
  if (fewer_than_expected(state)) return Check_Outcome::Fewer_Than_Expected;
  if (misrouting(state) || lacks_broadcast_address(state) || any_one_way(state) ||
      !second_addresses(state).empty() || !machines_at_two_addresses(state).empty())
    return Check_Outcome::Partly_Heard;
  if (state.peers.empty()) return Check_Outcome::Nobody_Heard;
  return Check_Outcome::Passed;
}

int exit_code_of(Check_Outcome outcome) {
  switch (outcome) {
    case Check_Outcome::Passed: return Exit_Passed;
    case Check_Outcome::Not_Learnt: return Exit_Not_Learnt;
    case Check_Outcome::Partly_Heard: return Exit_Partly_Heard;
    case Check_Outcome::Nobody_Heard: return Exit_Nobody_Heard;
    case Check_Outcome::Fewer_Than_Expected: return Exit_Fewer_Than_Expected;
  }
  return Exit_Not_Learnt;
}

namespace {

Finding unbound_finding(const Port_Probe& port) {
  switch (port.outcome) {
    case Port_Bind::Held: return Finding::Port_Held;
    case Port_Bind::Refused: return Finding::Port_Refused;
    case Port_Bind::Failed: return Finding::Port_Failed;
    case Port_Bind::Free: break;
  }
  return Finding::Port_Let_Go;
}

Finding unlearnt_finding(const Check_State& state) {
  if (state.interfaces.empty()) return Finding::No_Interface;
  if (state.own_echo_ms) return Finding::Probe_Lost;
  return outbound_dropped(state) ? Finding::Outbound_Dropped : Finding::Inbound_Dropped;
}

}  // namespace

// A point-to-point link explains more than a firewall does, so it comes
// before the probe's finding.
std::vector<Finding> findings(const Check_State& state) {
  std::vector<Finding> found;
  if (!state.bound) found.push_back(unbound_finding(state.port));
  if (lacks_broadcast_address(state)) found.push_back(Finding::No_Broadcast);
  if (!state.bound) return found;
  if (!state.echo_from_self) {
    found.push_back(unlearnt_finding(state));
    if (found.back() == Finding::No_Interface) return found;
  }
  if (const std::optional<Misrouting> m = misrouting(state))
    found.push_back(m->others_on_leaving ? Finding::Other_Adapter : Finding::Misrouted);
  if (!machines_at_two_addresses(state).empty()) found.push_back(Finding::Two_Addresses);
  if (inbound_directed_dropped(state)) found.push_back(Finding::Inbound_Dropped);
  if (!second_addresses(state).empty()) found.push_back(Finding::Second_Address);
  // An adapter that carries no broadcasts, or a firewall, explains the
  // machines missing too.
  const bool explained = std::any_of(found.begin(), found.end(), [](Finding f) {
    return f == Finding::Misrouted || f == Finding::No_Broadcast ||
           f == Finding::Inbound_Dropped;
  });
  if (!state.echo_from_self || explained) return found;
  if (fewer_than_expected(state)) found.push_back(Finding::Fewer_Than_Expected);
  if (any_one_way(state)) found.push_back(Finding::One_Way);
  // The machines expected and missing say as much.
  if (state.peers.empty() && !state.expected) found.push_back(Finding::Alone);
  return found;
}

}  // namespace host
