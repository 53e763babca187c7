// The --check mode: is this machine's corvid working, and who else is?
//
// Reports the machine's interfaces and the one broadcasts leave by, then
// opens a socket, listens, and for the given time broadcasts a hello every
// half second while it polls. Its own hello coming back from
// 00 00 00 1F 76 1F shows that the library learnt its own address; hellos
// from other machines are answered with a directed reply, so machines
// checking at the same time list each other, with round trips, and say
// whether they hear each other by broadcast, directly, or both.
#pragma once

#include <chrono>
#include <ostream>

#include "exports.h"

namespace host {

// 0 when the own hello came back from this machine's node, else 1.
int run_check(const Exports& exports, std::chrono::milliseconds duration,
              std::ostream& out);

}  // namespace host
