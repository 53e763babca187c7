// What a greeting heard tells the check's state, apart from the sockets and
// the clock's reading: the run loop (check.cpp) sends what this asks it to,
// and a fuzz case drives greetings through it into the report.
#pragma once

#include <chrono>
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
  std::vector<Clock::time_point> hellos;  // when each left
  std::vector<std::string> calls;         // the adapter each left by
};

struct Heard {
  bool answer = false;    // a hello or call of another machine's
  bool new_peer = false;  // a machine heard by corvid's packets for the first time
};

// source is the node that the library's header gives for the datagram.
Heard take_greeting(Check_State& state, const Sent& sent, const Greeting& greeting,
                    const unsigned char* source, Clock::time_point now);

}  // namespace host
