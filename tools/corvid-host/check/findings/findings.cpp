// The findings' order, the check's outcome from them, and the switch from a
// finding to its words, which its family's file writes.
#include "check/findings/finding.h"

#include <algorithm>

namespace host {

namespace {

Finding unbound_finding(const Check_State& state) {
  switch (state.port.outcome) {
    case Port_Bind::Held: return Finding::Port_Held;
    case Port_Bind::Refused: return Finding::Port_Refused;
    case Port_Bind::Failed: return Finding::Port_Failed;
    case Port_Bind::Free: break;
  }
  return likely_not_corvids(state) ? Finding::Likely_Not_Corvid : Finding::Port_Let_Go;
}

Finding unlearnt_finding(const Check_State& state) {
  if (state.interfaces.empty()) return Finding::No_Interface;
  if (state.own_echo_ms) return Finding::Probe_Lost;
  return outbound_dropped(state) ? Finding::Outbound_Dropped : Finding::Inbound_Dropped;
}

struct Findings {
  std::vector<Finding> told;
  // They count in the outcome all the same.
  std::vector<Finding> explained;
};

// What the check found, the one that matters most first, and those it
// leaves out as a finding before explains them. A point-to-point link
// explains more than a firewall does, so it comes before the probe's
// finding. Another's library was not called, so nothing else is known.
Findings findings(const Check_State& state) {
  if (not_corvids(state)) return {{Finding::Not_Corvid}, {}};
  Findings all;
  std::vector<Finding>& found = all.told;
  if (!state.bound) found.push_back(unbound_finding(state));
  if (lacks_broadcast_address(state)) found.push_back(Finding::No_Broadcast);
  if (!state.bound) return all;
  if (!state.echo_from_self) {
    found.push_back(unlearnt_finding(state));
    if (found.back() == Finding::No_Interface) return all;
  }
  if (const std::optional<Misrouting> m = misrouting(state))
    found.push_back(m->others_on_leaving ? Finding::Other_Adapter : Finding::Misrouted);
  if (!subnet_clashes(state).empty()) found.push_back(Finding::Subnet_Clash);
  if (!machines_at_two_addresses(state).empty()) found.push_back(Finding::Two_Addresses);
  if (inbound_directed_dropped(state)) found.push_back(Finding::Inbound_Dropped);
  if (!second_addresses(state).empty()) found.push_back(Finding::Second_Address);
  if (!state.echo_from_self) return all;
  // An adapter that carries no broadcasts, or a firewall, explains the
  // machines missing too.
  const bool explained = std::any_of(found.begin(), found.end(), [](Finding f) {
    return f == Finding::Misrouted || f == Finding::No_Broadcast ||
           f == Finding::Inbound_Dropped;
  });
  std::vector<Finding>& missing = explained ? all.explained : found;
  if (fewer_than_expected(state)) missing.push_back(Finding::Fewer_Than_Expected);
  if (any_one_way(state)) missing.push_back(Finding::One_Way);
  // The machines expected and missing say as much.
  if (state.peers.empty() && !state.expected) missing.push_back(Finding::Alone);
  return all;
}

// The exit code tells the most urgent outcome that a finding comes to:
// another's library, then the own address not learnt, then fewer machines
// than expected, then a machine heard one way only or a warning, then
// nobody heard.
int urgency(Check_Outcome outcome) {
  switch (outcome) {
    case Check_Outcome::Passed: return 0;
    case Check_Outcome::Nobody_Heard: return 1;
    case Check_Outcome::Partly_Heard: return 2;
    case Check_Outcome::Fewer_Than_Expected: return 3;
    case Check_Outcome::Not_Learnt: return 4;
    case Check_Outcome::Not_Corvid: return 5;
  }
  return 0;
}

void count_in(Check_Outcome& outcome, const Words& words) {
  if (urgency(words.outcome) > urgency(outcome)) outcome = words.outcome;
}

}  // namespace

Verdict verdict_of(const Check_State& state) {
  const Findings all = findings(state);
  Verdict verdict{{}, Check_Outcome::Passed};
  for (Finding finding : all.told) {
    verdict.found.push_back({finding, words_of(state, finding)});
    count_in(verdict.outcome, verdict.found.back().words);
  }
  // Fewer machines than expected are fewer, whatever explains it.
  for (Finding finding : all.explained) count_in(verdict.outcome, words_of(state, finding));
  return verdict;
}

Check_Outcome outcome_of(const Check_State& state) { return verdict_of(state).outcome; }

Words words_of(const Check_State& state, Finding finding) {
  switch (finding) {
    case Finding::Not_Corvid: return not_corvid_words(state);
    case Finding::Likely_Not_Corvid: return likely_not_corvid_words(state);
    case Finding::Port_Held: return port_held_words(state);
    case Finding::Port_Refused: return port_refused_words(state);
    case Finding::Port_Failed: return port_failed_words(state);
    case Finding::Port_Let_Go: return port_let_go_words(state);
    case Finding::No_Interface: return no_interface_words(state);
    case Finding::No_Broadcast: return no_broadcast_words(state);
    case Finding::Probe_Lost: return probe_lost_words(state);
    case Finding::Outbound_Dropped: return outbound_dropped_words(state);
    case Finding::Inbound_Dropped: return inbound_dropped_words(state);
    case Finding::Misrouted: return misrouted_words(state);
    case Finding::Other_Adapter: return other_adapter_words(state);
    case Finding::Subnet_Clash: return subnet_clash_words(state);
    case Finding::Two_Addresses: return two_addresses_words(state);
    case Finding::Second_Address: return second_address_words(state);
    case Finding::Fewer_Than_Expected: return fewer_than_expected_words(state);
    case Finding::One_Way: return one_way_words(state);
    case Finding::Alone: return alone_words(state);
  }
  return {{"the check found a fault"}, {}, {}, ""};
}

}  // namespace host
