// What a greeting heard tells the check's state, apart from the sockets and
// the clock's reading: the run loop (check.cpp) sends what this asks it to,
// and a fuzz case drives greetings through it into the report.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/greeting.h"
#include "check/state.h"

namespace host {

using Clock = std::chrono::steady_clock;

// What this run has sent, against which greetings are read.
struct Sent {
  std::string token;  // tells this run's greetings from any other's
  Clock::time_point started;
  std::vector<Clock::time_point> hellos;  // when each left, numbered from 0
  // The adapter each adapter hello left by, by the number it carried: one that
  // no machine off that adapter can know, so that only an answer from there
  // echoes it.
  std::map<std::size_t, std::string> adapter_hellos;
};

struct Heard {
  std::optional<Greeting> greeting;  // none for data that is no greeting
  bool answer = false;               // another machine's hello or adapter hello
  bool new_peer = false;             // a machine heard by corvid's packets for the first time
  bool new_both_ways = false;        // a machine heard both ways for the first time
};

// The data of a datagram from source, the node that the library's header
// gives for it; a malformed greeting is counted and otherwise ignored.
Heard take_datagram(Check_State& state, const Sent& sent, const Bytes& data,
                    const unsigned char* source, Clock::time_point now);

// The progress line for a machine first heard, at address, the heard-th: the
// first Most_Named each by its address, as the first screen names them, the
// next with a word that no more will be, and none after, so that a LAN that
// forges thousands of machines fills no screen with them.
void announce_heard(std::uint32_t address, std::size_t heard, std::ostream& progress);

// The line for a machine first heard both ways, at address, after the report,
// counted into heard_later (those heard so since the report): not a verdict,
// which stays the report's, but what the window shows of it now, and with
// --expect what is still missing. The first Most_Named, and the one that
// completes those expected; none besides, for a LAN that forges machines.
void announce_heard_later(std::uint32_t address, const Check_State& state,
                          std::size_t& heard_later, std::ostream& progress);

}  // namespace host
