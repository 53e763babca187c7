// corvid-trace.log: lines appended whole, each stamped with the time and the
// process id, so that runs and copies that share the file stay apart. The
// file is bounded: tracing stops, with a line that says so, where a line
// would reach into the room kept for the last lines of each run. Hosts make
// their calls from one thread, so the log keeps no lock.
#pragma once

#include <cstdint>

#include "line.h"

namespace trace {

constexpr char Log_Name[] = "corvid-trace.log";
constexpr std::uint64_t Log_Limit_Bytes = std::uint64_t{64} << 20;
// Kept for the stop and totals lines, so that those of many runs still fit.
constexpr std::uint64_t Log_Final_Room = std::uint64_t{64} << 10;

// false when the file cannot be opened for appending.
bool log_open(const char* path);
void log_close();

// Starts a traced line with the stamp, "18:31:02.417 [4242] ", after writing
// the count of empty polls that came before it. false, with nothing to
// build, when there is no log or tracing has stopped.
bool log_begin(Line& line);
// Writes a line begun with log_begin, or the stop line if it does not fit.
void log_event(Line& line);

// The same for the last lines of a run, which go into the kept room: false
// only when there is no log.
bool log_begin_final(Line& line);
void log_final(Line& line);

// Counts a poll that delivered nothing, for the one line written before the
// next line.
void log_empty_poll();

}  // namespace trace
