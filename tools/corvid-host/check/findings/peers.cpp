// The other machines: fewer heard both ways than expected, some heard one
// way only, or none at all. Each machine heard one way only is the one to
// mend, and its own check says how; a machine not heard is to be checked at
// the same time.
#include <algorithm>
#include <map>
#include <set>

#include "check/findings/finding.h"
#include "check/wording.h"

namespace host {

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

bool expected_heard(const Check_State& state) {
  return state.expected > 0 && !fewer_than_expected(state);
}

// Each fact about the others read once for all of them, so that a report
// on thousands of machines (a LAN that spoofs them) costs no more than
// their number: the machines on another adapter or numbered as another
// network, and each token's count.
std::set<std::uint32_t> one_way_addresses(const Check_State& state) {
  std::set<std::uint32_t> stranded;
  if (const std::optional<Misrouting> found = misrouting(state))
    stranded.insert(found->stranded.begin(), found->stranded.end());
  for (const Subnet_Clash& clash : subnet_clashes(state)) stranded.insert(clash.address);
  std::map<std::string, std::size_t> addresses_of;
  for (const auto& [address, peer] : state.peers)
    if (!peer.machine.empty()) ++addresses_of[peer.machine];
  std::set<std::uint32_t> one_way;
  for (const auto& [address, peer] : state.peers) {
    if (heard_both_ways(peer) || stranded.count(address)) continue;
    if (peer.machine.empty() || addresses_of[peer.machine] == 1) one_way.insert(address);
  }
  return one_way;
}

bool any_one_way(const Check_State& state) {
  return !expected_heard(state) && !one_way_addresses(state).empty();
}

// The peers heard both ways, or else those heard one way only.
std::vector<std::string> peers_heard(const Check_State& state, bool both_ways) {
  const std::set<std::uint32_t> one_way = both_ways ? std::set<std::uint32_t>{}
                                                    : one_way_addresses(state);
  std::vector<std::string> found;
  for (const auto& [address, peer] : state.peers)
    if (both_ways ? heard_both_ways(peer) : one_way.count(address) > 0)
      found.push_back(dotted(address));
  return found;
}

namespace {

// The adapters say nothing of what they are, so any of them may be a VPN's:
// one whose daemon started but never connected is up, with its address,
// and carries nothing; and with one adapter up, a VPN's may not be up yet,
// as OpenVPN makes its tap only once connected.
std::optional<Fix> unconnected_vpn_advice(const Check_State& state) {
  std::vector<std::string> names;
  for (const Interface& i : state.interfaces)
    if (std::find(names.begin(), names.end(), i.name) == names.end()) names.push_back(i.name);
  if (!state.peers.empty() || names.empty()) return std::nullopt;
  // tincd started by hand leaves the terminal, and tells why no link forms
  // only to syslog, under its net's name.
  const std::string log =
      on_linux(state.system)
          ? " (tinc's, with tincd in the background, is in the system log: journalctl -t "
            "tinc.corvid, or journalctl -u tinc@corvid where systemd started it, for "
            "ACROSS-INTERNET's net corvid)"
          : "";
  if (names.size() == 1)
    return advice("only " + names[0] +
                  " is up here: if the players are on a VPN, its adapter may not be up yet, "
                  "as OpenVPN's comes up only once it has connected (Initialization Sequence "
                  "Completed); the VPN's own log or status says whether it has" +
                  log + "; run the check again once it is up");
  return advice("more than one adapter is up here (" + joined_at_most(names, 4) +
                "): if one is a VPN's, it may not be connected; the VPN's own log or status "
                "says" +
                log +
                ", and so does ping of another player's address on the VPN, which answers "
                "once it is");
}

}  // namespace

Words fewer_than_expected_words(const Check_State& state) {
  const std::string expected =
      std::to_string(state.expected) + (state.expected == 1 ? " machine" : " machines");
  Words words{{std::to_string(peers_heard_both_ways(state)) + " of the " + expected +
               " expected heard both ways"},
              {},
              {},
              ""};
  words.outcome = Check_Outcome::Fewer_Than_Expected;
  // Those heard one way only have a fix of their own.
  const std::size_t wanted = static_cast<std::size_t>(state.expected);
  if (state.peers.size() >= wanted) return words;
  const std::size_t missing = wanted - state.peers.size();
  words.fixes = {advice("start the check on the " + std::to_string(missing) +
                        (missing == 1 ? " machine" : " machines") +
                        " not heard at the same "
                        "time; it waits up to " +
                        seconds_of(state.limit) +
                        " seconds for them "
                        "(--seconds N sets how long)")};
  if (const std::optional<Fix> vpn = unconnected_vpn_advice(state)) words.fixes.push_back(*vpn);
  return words;
}

Words one_way_words(const Check_State& state) {
  const std::vector<std::string> one_way = peers_heard(state, false);
  Words words;
  if (one_way.size() == 1) {
    words.verdicts = {one_way[0] + " is heard one way only; the check on it tells why",
                      one_way[0] + " is heard one way only"};
  } else {
    const std::string count = std::to_string(one_way.size());
    words.verdicts = {count + " machines are heard one way only: " + joined(one_way),
                      count + " machines are heard one way only"};
  }
  std::vector<std::string> deaf, unheard;
  for (const std::uint32_t address : one_way_addresses(state))
    (state.peers.at(address).heard_by_broadcast ? deaf : unheard).push_back(dotted(address));
  const auto next_step = [](const std::vector<std::string>& machines, const std::string& one,
                            const std::string& several) {
    return advice(joined_at_most(machines) + (machines.size() == 1 ? one : several));
  };
  if (!deaf.empty())
    words.fixes.push_back(
        next_step(deaf, " does not hear us: run the check there and follow its fix",
                  " do not hear us: run the check on each and follow its fix"));
  if (!unheard.empty())
    words.fixes.push_back(next_step(unheard,
                                    "'s broadcasts do not reach us: run the check there and "
                                    "follow its fix",
                                    ": their broadcasts do not reach us: run the check on each "
                                    "and follow its fix"));
  return words;
}

Words alone_words(const Check_State& state) {
  Words words{{"no other machine heard; start the check on them at the same time",
               "no other machine heard"},
              {},
              {advice("start the check on the other machines at the same time; it waits up "
                      "to " +
                      seconds_of(state.limit) + " seconds for them (--seconds N sets how long)")},
              ""};
  words.outcome = Check_Outcome::Nobody_Heard;
  if (const std::optional<Fix> vpn = unconnected_vpn_advice(state)) words.fixes.push_back(*vpn);
  return words;
}

}  // namespace host
