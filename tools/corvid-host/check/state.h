// What a LAN check learns while it runs: data alone, which the facts of
// the findings read afterwards (findings/finding.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "check/system/host_system.h"
#include "check/system/network.h"
#include "load/library_mark.h"

namespace host {

struct Peer_Record {
  std::string node;                   // as its packets show it, hex
  std::string machine;                // its check's token: one per machine
  bool heard_by_broadcast = false;    // its hello reached this machine
  bool heard_directly = false;        // its reply to our hello did
  std::optional<long long> round_trip_ms;  // the fastest reply
  std::string sees_us_as;             // the node our hello came from, to it
  std::optional<long long> both_ways_at_ms;  // since the check started
};

// A machine that a greeting sent out of one of this machine's adapters, past
// corvid's route for broadcasts, found; or whose own greeting out of its
// adapters arrived. It tells which adapter a machine is on when corvid's
// broadcasts do not reach it.
//
// Only an answer counts as where a machine is: the adapter hello's number,
// which it echoes, is known only to machines that the adapter hello reached
// out of that adapter. An adapter hello merely received may come from
// anyone who writes a source address in the adapter's subnet.
struct Adapter_Hello_Record {
  std::string machine;    // its check's token
  std::string adapter;    // of the one it answered; none before it answers
  bool answered = false;  // it answered a greeting sent out of that adapter
};

struct Check_State {
  // What made the report and when, for a report that is passed around:
  // "corvid 1.2.0, 2026-12-25 14:30 UTC"; none in the tests' reports.
  std::string made;
  std::chrono::milliseconds limit{};
  int expected = 0;  // other machines to hear both ways; 0, any
  // The library checked, as it was named ("" in the tests' reports), and
  // whose its mark says it is.
  std::string library;
  Library_Mark library_mark{Library_Maker::Corvid, Corvid_Product_Name};
  Host_System system;
  std::vector<Interface> interfaces;
  std::optional<std::uint32_t> broadcast_source;
  bool bound = false;
  // When the library could not bind: why a bind of the tool's own failed.
  Port_Probe port;
  // The own hello's echo: back from this machine's node, or from its real
  // address when the library never learnt it.
  std::optional<long long> own_echo_ms;
  bool echo_from_self = false;
  std::map<std::uint32_t, Peer_Record> peers;  // by address
  std::map<std::uint32_t, Adapter_Hello_Record> adapter_hellos;  // by address
  // Data from other machines that began as a greeting but did not parse.
  std::size_t malformed_greetings = 0;
  // Addresses that the own hello came back from once the library had learnt
  // its own, which shows as 00 00 00 1F 76 1F: other copies of it.
  std::set<std::uint32_t> own_hello_from;
  // Read again at the end when there are such copies, for an address that
  // came up during the check.
  std::vector<Interface> interfaces_at_end;
  // When the own probe did not come back: the system's reason if it refused
  // the tool's own send to the port, which only a firewall does.
  std::optional<std::string> send_refused;
};

}  // namespace host
