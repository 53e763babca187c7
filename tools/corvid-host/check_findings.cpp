#include <algorithm>

#include "check_state.h"
#include "remedy.h"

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

}  // namespace

bool heard_both_ways(const Peer_Record& peer) {
  return peer.heard_by_broadcast && peer.heard_directly;
}

const Interface* broadcast_interface(const Check_State& state) {
  for (const Interface& i : state.interfaces)
    if (state.broadcast_source && i.address == *state.broadcast_source) return &i;
  return nullptr;
}

std::optional<Misrouting> misrouting(const Check_State& state) {
  const Interface* leaving = broadcast_interface(state);
  if (!leaving) return std::nullopt;
  const Interface* answering = nullptr;
  for (const auto& [address, peer] : state.peers) {
    const Interface* on = interface_for(state, address);
    if (on == leaving) return std::nullopt;
    if (on) answering = on;
  }
  if (!answering) return std::nullopt;
  return Misrouting{leaving, answering};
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
  const auto one_way = [](const Peer_Record& p) { return !heard_both_ways(p); };
  if (misrouting(state) || lacks_broadcast_address(state) || any_peer(state, one_way) ||
      !second_addresses(state).empty())
    return Check_Outcome::Partly_Heard;
  if (state.peers.empty()) return Check_Outcome::Nobody_Heard;
  return Check_Outcome::Passed;
}

}  // namespace host
