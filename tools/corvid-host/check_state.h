// What a LAN check learns while it runs, and how it reads it afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_system.h"
#include "network.h"

namespace host {

struct Peer_Record {
  std::string node;                   // as its packets show it, hex
  bool heard_by_broadcast = false;    // its hello reached this machine
  bool heard_directly = false;        // its reply to our hello did
  std::optional<long long> round_trip_ms;  // the fastest reply
  std::string sees_us_as;             // the node our hello came from, to it
};

struct Check_State {
  Host_System system;
  std::vector<Interface> interfaces;
  std::optional<std::uint32_t> broadcast_source;
  bool bound = false;
  // The own hello's echo: back from this machine's node, or from its real
  // address when the library never learnt it.
  std::optional<long long> own_echo_ms;
  bool echo_from_self = false;
  std::map<std::uint32_t, Peer_Record> peers;  // by address
};

void write_report(const Check_State& state, long long duration_ms,
                  std::ostream& out);

}  // namespace host
