// What the tracer's calls and log see of the platform and of the session,
// scripted by the tests: a clock that reads what a test set, a log file held
// in memory that may start at any size or be held by others, and the real library's calls.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "real_library.h"
#include "system.h"

namespace fake {

// The clock at 12:00 plus ms milliseconds.
trace::Clock_Time at(int ms);
void set_clock(int ms);

constexpr unsigned long Process_Id = 42;

// The log file: the size it had when opened, and what was appended since;
// the paths that other processes hold, and the one this process opened.
extern std::uint64_t found_bytes;
extern std::string appended;
extern std::set<std::string> held;
extern std::string opened;
// While set, every write to the log fails, as on a full file system; what
// the tracer told whoever watches the process, a line each.
extern bool refuse_writes;
extern std::string noticed;

// What session_calls() answers; nullptr for no library.
extern const trace::Real_Calls* real_calls;

}  // namespace fake
