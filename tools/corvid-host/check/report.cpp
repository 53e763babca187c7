// The check's report, for a player at an 80x25 console first: one verdict
// line, the machines by their addresses, and the fixes, all in lines shorter
// than the window; then the details for whoever helps, exact and at any
// length; and last what the exit code means, which a console window that
// has scrolled to its end still shows.
#include <algorithm>
#include <bitset>
#include <chrono>

#include "check/state.h"
#include "common/packet.h"
#include "check/fix.h"

namespace host {

namespace {

constexpr std::size_t Longest_Line = Screen_Columns - 1;

// A contiguous mask's length is its count of one bits, in either byte order.
std::size_t prefix_length(std::uint32_t netmask) {
  return std::bitset<32>(netmask).count();
}

std::string named(const Interface* i) {
  return i ? i->name + " (" + dotted(i->address) + ")" : "an unknown interface";
}

std::string seconds_of(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The peers heard both ways, or else those heard one way only.
std::vector<std::string> peers_heard(const Check_State& state, bool both_ways) {
  std::vector<std::string> found;
  for (const auto& [address, peer] : state.peers)
    if (both_ways ? heard_both_ways(peer) : heard_one_way(state, address, peer))
      found.push_back(dotted(address));
  return found;
}

// "a and b", "a, b and c".
std::string and_joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

std::vector<std::string> dotted_all(const std::vector<std::uint32_t>& addresses) {
  std::vector<std::string> all;
  for (std::uint32_t address : addresses) all.push_back(dotted(address));
  return all;
}

// A node's first four bytes are the address it stands for.
std::string address_in(const std::string& node) {
  if (node.size() != 2 * Node_Size) return node;
  std::string address;
  for (std::size_t i = 0; i < 8; i += 2)
    address += (i ? "." : "") + std::to_string(std::stoul(node.substr(i, 2), nullptr, 16));
  return address;
}

// The verdict of a finding, longest first: the first that fits is told.
std::vector<std::string> headlines(const Check_State& state, Finding finding) {
  const std::string port = "UDP port " + std::to_string(Corvid_Port);
  switch (finding) {
    case Finding::Port_Held:
      return {"another program on this machine holds " + port,
              "another program holds " + port};
    case Finding::Port_Refused:
      return {"the system refuses " + port + " to this program",
              "the system refuses " + port};
    case Finding::Port_Failed:
      return {"this machine cannot use " + port + ": " + state.port.reason,
              "this machine cannot use " + port};
    case Finding::Port_Let_Go:
      return {port + " was taken for a moment; run the check again", port + " was taken"};
    case Finding::No_Interface:
      return {"this machine is on no network: no adapter has an IPv4 address",
              "this machine is on no network"};
    case Finding::No_Broadcast:
      return {"this machine has only point-to-point links (a VPN's), no LAN",
              "this machine is on no LAN"};
    case Finding::Probe_Lost:
      return {"this machine's own test packet was lost; run the check again",
              "a test packet was lost; run the check again"};
    case Finding::Outbound_Dropped:
      return {"this machine's firewall drops " + port + " going out",
              "the firewall drops UDP 8054 going out"};
    case Finding::Inbound_Dropped:
      return {"this machine's firewall likely drops " + port + " coming in",
              "the firewall likely drops UDP 8054 coming in"};
    case Finding::Misrouted: {
      const Misrouting found = *misrouting(state);
      return {"broadcasts leave by " + found.leaving->name + ", but the others are on " +
                  found.answering->name,
              "broadcasts leave by the wrong adapter, " + found.leaving->name,
              "broadcasts leave by the wrong adapter"};
    }
    case Finding::Other_Adapter: {
      const Misrouting found = *misrouting(state);
      const std::string on = found.answering->name;
      if (found.stranded.size() == 1)
        return {dotted(found.stranded[0]) + " is on " + on + ", where broadcasts do not go",
                "a machine is on " + on + ", where broadcasts do not go",
                "a machine is on another adapter"};
      return {std::to_string(found.stranded.size()) + " machines are on " + on +
                  ", where broadcasts do not go",
              "machines are on another adapter"};
    }
    case Finding::Two_Addresses: {
      const std::vector<std::uint32_t> one = machines_at_two_addresses(state).front();
      return {dotted(one[0]) + " and " + dotted(one[1]) + " are one machine",
              "a machine is heard at two addresses"};
    }
    case Finding::Second_Address:
      return {"a game would see this machine twice, also as " +
                  dotted(second_addresses(state).front().at->address),
              "a game would see this machine twice"};
    case Finding::One_Way: {
      const std::vector<std::string> one_way = peers_heard(state, false);
      if (one_way.size() == 1)
        return {one_way[0] + " is heard one way only; the check on it tells why",
                one_way[0] + " is heard one way only"};
      const std::string count = std::to_string(one_way.size());
      return {count + " machines are heard one way only: " + joined(one_way),
              count + " machines are heard one way only"};
    }
    case Finding::Fewer_Than_Expected: {
      const std::string expected = std::to_string(state.expected) +
                                   (state.expected == 1 ? " machine" : " machines");
      return {std::to_string(peers_heard_both_ways(state)) + " of the " + expected +
              " expected heard both ways"};
    }
    case Finding::Alone:
      return {"no other machine heard; start the check on them at the same time",
              "no other machine heard"};
  }
  return {"the check found a fault"};
}

std::string fitted(const std::vector<std::string>& candidates, const std::string& before,
                   const std::string& after) {
  for (const std::string& text : candidates)
    if (before.size() + text.size() + after.size() <= Longest_Line) return before + text + after;
  return before + candidates.back() + after;
}

void write_verdict(const Check_State& state, const std::vector<Finding>& found,
                   std::ostream& out) {
  if (found.empty()) {
    const std::size_t others = state.peers.size();
    out << "OK: this machine and " << others << (others == 1 ? " other" : " others")
        << " hear each other both ways\n";
    return;
  }
  const std::size_t more = found.size() - 1;
  out << fitted(headlines(state, found[0]), "PROBLEM: ",
                more ? " (and " + std::to_string(more) + " more below)" : "")
      << "\n";
}

std::string this_machine(const Check_State& state) {
  if (const Interface* leaving = broadcast_interface(state))
    return dotted(leaving->address) + " (" + leaving->name + ")";
  std::vector<std::string> all;
  for (const Interface& i : state.interfaces)
    all.push_back(dotted(i.address) + " (" + i.name + ")");
  return all.empty() ? "no IPv4 address" : joined(all);
}

void write_machines(const Check_State& state, std::ostream& out) {
  write_wrapped("this machine: " + this_machine(state), out, "  ");
  if (!state.bound) return;
  const std::vector<std::string> both = peers_heard(state, true);
  const std::vector<std::string> one = peers_heard(state, false);
  if (!both.empty()) write_wrapped("heard both ways: " + joined(both), out, "  ");
  if (!one.empty()) write_wrapped("heard one way only: " + joined(one), out, "  ");
  for (const std::vector<std::uint32_t>& addresses : machines_at_two_addresses(state))
    write_wrapped("one machine at two addresses: " + and_joined(dotted_all(addresses)), out,
                  "  ");
  if (const std::optional<Misrouting> found = misrouting(state))
    write_wrapped("on " + found->answering->name + ", not reached by broadcasts: " +
                      joined(dotted_all(found->stranded)),
                  out, "  ");
  if (state.peers.empty() && !misrouting(state)) out << "  no other machine heard\n";
}

// A fix without commands is advice: what to do, in a sentence.
Fix advice(const std::string& what) { return {"", what, {}, {}, "", Shell::None}; }

// The machine heard one way only is the one to mend, and its check says how.
Fixes one_way_fixes(const Check_State& state) {
  std::vector<std::string> deaf, unheard;
  for (const auto& [address, peer] : state.peers) {
    if (!heard_one_way(state, address, peer)) continue;
    (peer.heard_by_broadcast ? deaf : unheard).push_back(dotted(address));
  }
  const auto next_step = [](const std::vector<std::string>& machines, const std::string& one,
                            const std::string& several) {
    return advice(joined(machines) + (machines.size() == 1 ? one : several));
  };
  Fixes fixes;
  if (!deaf.empty())
    fixes.push_back(next_step(deaf, " does not hear us: run the check there and follow its fix",
                              " do not hear us: run the check on each and follow its fix"));
  if (!unheard.empty())
    fixes.push_back(next_step(unheard,
                              "'s broadcasts do not reach us: run the check there and follow "
                              "its fix",
                              ": their broadcasts do not reach us: run the check on each and "
                              "follow its fix"));
  return fixes;
}

// Its broadcasts and its answers come by different adapters: one of the two
// machines sends broadcasts by one, the other by another.
Fixes two_address_fixes(const Check_State& state) {
  Fixes fixes;
  for (const std::vector<std::uint32_t>& addresses : machines_at_two_addresses(state)) {
    fixes.push_back(advice(
        and_joined(dotted_all(addresses)) + " are one machine: its broadcasts and its "
        "answers come by different adapters, as its broadcasts and ours leave by "
        "different networks, and a game would see it twice; every player at one home "
        "on the VPN, or none (the check on each names the route)"));
  }
  return fixes;
}

Fixes own_address_fixes(const Check_State& state) {
  Fixes fixes;
  for (const Second_Address& second : second_addresses(state)) {
    const Fixes more =
        second.came_during_check
            ? Fixes{advice(dotted(second.at->address) + " came up during the check: run "
                           "the check again, and leave the network game and join it again, "
                           "so that corvid learns the address this machine has now")}
            : second_address_fixes(state.system, state.interfaces, *second.at);
    fixes.insert(fixes.end(), more.begin(), more.end());
  }
  return fixes;
}

Fixes fixes_for(const Check_State& state, Finding finding) {
  switch (finding) {
    case Finding::Port_Held: return port_fixes(state.system);
    case Finding::Port_Refused: return refused_port_fixes(state.system);
    case Finding::No_Interface:
    case Finding::No_Broadcast: return no_lan_fixes(state.system);
    case Finding::Outbound_Dropped: return outbound_firewall_fixes(state.system);
    case Finding::Inbound_Dropped: return inbound_firewall_fixes(state.system);
    case Finding::Misrouted:
      return route_fixes(state.system, state.interfaces, *misrouting(state)->answering);
    case Finding::Other_Adapter: {
      const Misrouting found = *misrouting(state);
      Fixes fixes{advice("a game reaches the machines on " + found.leaving->name +
                         " or those on " + found.answering->name + ", not both: put "
                         "every player on one network; to play over " +
                         found.answering->name + ", every player takes the route below")};
      const Fixes route = route_fixes(state.system, state.interfaces, *found.answering);
      fixes.insert(fixes.end(), route.begin(), route.end());
      return fixes;
    }
    case Finding::Two_Addresses: return two_address_fixes(state);
    case Finding::Second_Address: return own_address_fixes(state);
    case Finding::One_Way: return one_way_fixes(state);
    case Finding::Fewer_Than_Expected: {
      // Those heard one way only have a fix of their own.
      const std::size_t expected = static_cast<std::size_t>(state.expected);
      if (state.peers.size() >= expected) return {};
      const std::size_t missing = expected - state.peers.size();
      return {advice("start the check on the " + std::to_string(missing) +
                     (missing == 1 ? " machine" : " machines") + " not heard at the same "
                     "time; it waits up to " + seconds_of(state.limit) + " seconds for them "
                     "(--seconds N sets how long)")};
    }
    case Finding::Alone:
      return {advice("start the check on the other machines at the same time; it waits up "
                     "to " + seconds_of(state.limit) + " seconds for them (--seconds N sets "
                     "how long)")};
    case Finding::Port_Failed:
    case Finding::Port_Let_Go:
    case Finding::Probe_Lost: break;
  }
  return {};
}

Fixes all_fixes(const Check_State& state, const std::vector<Finding>& found) {
  Fixes fixes;
  for (Finding finding : found) {
    const Fixes more = fixes_for(state, finding);
    fixes.insert(fixes.end(), more.begin(), more.end());
  }
  return fixes;
}

// The firewall is only likely: an adapter that carries no broadcasts looks
// the same from here, unless it is the only adapter that could.
void write_not_the_firewall(const Check_State& state, std::ostream& out) {
  const auto& all = state.interfaces;
  if (std::count_if(all.begin(), all.end(), has_broadcast_address) == 1) return;
  if (const Interface* leaving = broadcast_interface(state))
    write_wrapped("or, if it is not the firewall: broadcasts leave by " + named(leaving) +
                      ", which may carry no broadcasts (a VPN, say); run the check on two "
                      "machines at once, and a warning names the adapter that the others "
                      "answer on",
                  out);
}

void write_fixes(const Check_State& state, const std::vector<Finding>& found,
                 std::ostream& out) {
  bool commands = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) out << fitted(headlines(state, found[i]), "also: ", "") << "\n";
    const Fixes fixes = fixes_for(state, found[i]);
    write_fix_steps(fixes, out);
    if (found[i] == Finding::Inbound_Dropped) write_not_the_firewall(state, out);
    for (const Fix& fix : fixes) commands = commands || !fix.commands.empty();
  }
  if (commands)
    out << "Then run the check again, here and on another machine at the same time.\n";
}

void write_interfaces(const Check_State& state, std::ostream& out) {
  out << "interfaces:";
  if (state.interfaces.empty()) out << " none up";
  out << "\n";
  // A /31 or /32 has no broadcast address: its own would be listed.
  for (const Interface& i : state.interfaces)
    out << "  " << i.name << " " << dotted(i.address) << "/" << prefix_length(i.netmask)
        << (has_broadcast_address(i) ? " broadcast " + dotted(i.broadcast)
                                     : " point-to-point, no broadcast")
        << (i.metric ? " metric " + std::to_string(*i.metric) : "") << "\n";
  if (state.broadcast_source)
    out << "broadcasts leave by: " << named(broadcast_interface(state)) << "\n";
  else if (!state.interfaces.empty())
    out << "broadcasts leave by: each interface above (no route for "
           "255.255.255.255, so corvid sends out of each)\n";
  else
    out << "broadcasts leave by: none (no interface is up)\n";
}

// Without a route for broadcasts the echo comes back from the interface it
// left by, which is certain only when there is one.
std::string learnt_address(const Check_State& state) {
  if (state.broadcast_source) return dotted(*state.broadcast_source);
  if (state.interfaces.size() == 1) return dotted(state.interfaces[0].address);
  return "the address of one of the interfaces";
}

void write_why_not_learnt(const Check_State& state, std::ostream& out) {
  out << "  likely: ";
  if (state.interfaces.empty()) {
    out << "no interface is up with an IPv4 address\n";
  } else if (state.own_echo_ms) {
    out << "the test packet was lost, yet a later broadcast came back\n";
  } else if (!outbound_dropped(state)) {
    out << "a firewall on this machine drops inbound UDP port 8054\n";
  } else {
    out << "a firewall on this machine drops outbound UDP port 8054: ";
    if (state.send_refused)
      out << "the system refused to send a datagram to it, saying: " << *state.send_refused
          << "\n";
    else
      out << "other machines' broadcasts arrive, but this machine's own never came back "
             "and no machine answered them\n";
  }
}

// The library learns the sender address of its probe's echo, which is the
// source the system picks for broadcasts.
void write_own_address(const Check_State& state, std::ostream& out) {
  if (state.echo_from_self) {
    out << "own address learnt: " << learnt_address(state)
        << " (this machine's own test packet came back; its broadcasts return in "
        << *state.own_echo_ms << " ms)\n";
    if (inbound_directed_dropped(state))
      out << "  likely: a firewall on this machine drops inbound UDP port 8054 sent to it "
             "directly: every other machine's greetings arrive, but none of their answers\n";
    return;
  }
  out << "own address not learnt: this machine's own test packet did not come back\n";
  write_why_not_learnt(state, out);
}

std::string how_heard(const Peer_Record& peer) {
  if (peer.heard_by_broadcast && peer.heard_directly)
    return "heard by broadcast and directly";
  if (peer.heard_by_broadcast)
    return "heard only by broadcast: its greetings arrive, but ours or its answers to "
           "them do not get through";
  return "heard only directly: it answers our greetings, but its own broadcasts do not "
         "reach this machine";
}

void write_peers(const Check_State& state, std::ostream& out) {
  out << "peers (other machines heard): " << state.peers.size() << "\n";
  for (const auto& [address, peer] : state.peers) {
    out << "  " << dotted(address) << " node " << peer.node << ", " << how_heard(peer);
    if (peer.both_ways_at_ms) out << " from " << *peer.both_ways_at_ms << " ms on";
    if (peer.round_trip_ms) out << "; answers in " << *peer.round_trip_ms << " ms";
    if (!peer.sees_us_as.empty())
      out << "; hears us as " << address_in(peer.sees_us_as) << " (node " << peer.sees_us_as
          << ")";
    out << "\n";
  }
  if (state.contacts.empty()) return;
  out << "machines found by greetings sent out of each adapter, past corvid's route:\n";
  for (const auto& [address, contact] : state.contacts) {
    const std::string on = contact.adapter.empty() ? "an unknown adapter" : contact.adapter;
    out << "  " << dotted(address) << " on " << on
        << (contact.answered ? ", answers the greeting sent out of " + on
                             : ", its greeting sent out of its adapters arrives")
        << "\n";
  }
}

// Whoever sent the copy, it is this machine that a game would see twice.
void write_warnings(const Check_State& state, std::ostream& out) {
  if (lacks_broadcast_address(state))
    out << "warning: no interface has a broadcast address: only point-to-point "
           "links (a VPN's, say), which carry no broadcasts to other machines\n";
  for (const Second_Address& second : second_addresses(state))
    out << "warning: this machine's own greeting came back from " << dotted(second.at->address)
        << ", another of its own addresses (on " << second.at->name
        << "), so a game would take this machine for a second player: a machine on "
           "two adapters of one LAN, an address that changed, or a copy looped back "
           "by another adapter; the other machines are not at fault\n";
  if (const std::optional<Misrouting> found = misrouting(state)) {
    if (!found->others_on_leaving)
      out << "warning: broadcasts leave by " << named(found->leaving)
          << ", where no other machine answered, but others answered on "
          << named(found->answering) << "\n";
    else
      out << "warning: " << joined(dotted_all(found->stranded))
          << (found->stranded.size() == 1 ? " answers" : " answer") << " only on "
          << named(found->answering) << ", while broadcasts leave by "
          << named(found->leaving) << ", where others answer: a game reaches only those\n";
  }
  for (const std::vector<std::uint32_t>& addresses : machines_at_two_addresses(state))
    out << "warning: " << and_joined(dotted_all(addresses))
        << " are one machine (its check says so), heard by broadcast at one and answering "
           "at another: a game would see two players\n";
}

// The library's listen tells only that it failed; the tool's own bind why.
void write_unbound(const Check_State& state, std::ostream& out) {
  const Port_Probe& port = state.port;
  switch (port.outcome) {
    case Port_Bind::Held:
      out << "port 8054: cannot bind; another program on this machine holds it\n";
      return;
    case Port_Bind::Refused:
      out << "port 8054: cannot bind; the system refused it, saying: " << port.reason
          << "; the port is refused, not taken: no other program holds it\n";
      return;
    case Port_Bind::Failed:
      out << "port 8054: cannot bind; the system said: " << port.reason << "\n";
      return;
    case Port_Bind::Free:
      out << "port 8054: the library could not bind it, yet it was free a moment "
             "later: another program may have let it go meanwhile\n";
      return;
  }
}

void write_details(const Check_State& state, const Fixes& fixes, long long duration_ms,
                   std::ostream& out) {
  out << "details (corvid LAN check, " << duration_ms << " ms"
      << (state.made.empty() ? "" : ", " + state.made) << "):\n";
  write_interfaces(state, out);
  if (state.bound) {
    out << "port 8054: bound\n";
    write_own_address(state, out);
    write_peers(state, out);
  } else {
    write_unbound(state, out);
  }
  write_warnings(state, out);
  write_fix_notes(fixes, out);
}

std::string exit_meaning(Check_Outcome outcome) {
  switch (outcome) {
    case Check_Outcome::Passed: return "every machine heard hears this one both ways";
    case Check_Outcome::Not_Learnt: return "this machine's own address was not learnt";
    case Check_Outcome::Partly_Heard:
      return "a machine was heard one way only, or there is a warning";
    case Check_Outcome::Nobody_Heard: return "no other machine was heard";
    case Check_Outcome::Fewer_Than_Expected:
      return "fewer machines than expected were heard both ways";
  }
  return "";
}

}  // namespace

void write_report(const Check_State& state, long long duration_ms,
                  std::ostream& out) {
  const std::vector<Finding> found = findings(state);
  write_verdict(state, found, out);
  write_machines(state, out);
  if (!found.empty()) {
    out << "\n";
    write_fixes(state, found, out);
  }
  out << "\n";
  write_details(state, all_fixes(state, found), duration_ms, out);
  if (!found.empty()) out << "The verdict and what to do are at the top of this report.\n";
  const Check_Outcome outcome = outcome_of(state);
  out << "exit code " << exit_code_of(outcome) << ": " << exit_meaning(outcome) << "\n";
}

}  // namespace host
