// What the tracer's calls and log see of the platform and of the session,
// scripted by the tests: a clock that reads what a test set, a log file held
// in memory that may start at any size, fill its disk or be held by others,
// and the real library's calls.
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
// The room left on the file system: a write takes what fits of its bytes
// and fails if that is not all, as on a full disk, which may leave a line
// cut; a cut of the file to a size below what it was found at takes from
// found_bytes. What the tracer told whoever watches the process, a line
// each.
constexpr std::uint64_t Unbounded = UINT64_MAX;
extern std::uint64_t room;
extern std::string noticed;

// What session_calls() answers; nullptr for no library.
extern const trace::Real_Calls* real_calls;

}  // namespace fake
