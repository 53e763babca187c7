// corvid-trace.log: lines appended whole, each stamped with the time and the
// process id, so that runs one after another that share the file stay apart.
// A run has its log to itself while it lasts: one that starts while another
// holds corvid-trace.log takes corvid-trace.2.log, and so on, so that no line
// needs a lock between processes, which costs far more than the line under
// Wine. The file is bounded: tracing stops, with a line that says so, where
// a line would reach into the room kept for the last lines of each run. A
// line that cannot be written whole is taken back, and the log let go.
// Hosts make their calls from one thread, so the log keeps no lock.
#pragma once

#include <cstdint>

#include "line.h"
#include "system.h"

namespace trace {

constexpr char Log_Name[] = "corvid-trace.log";
// corvid-trace.log, then corvid-trace.2.log to corvid-trace.9.log.
constexpr int Most_Logs_At_Once = 9;
constexpr std::uint64_t Log_Limit_Bytes = std::uint64_t{64} << 20;
// Kept for the stop and totals lines, so that those of many runs still fit.
constexpr std::uint64_t Log_Final_Room = std::uint64_t{64} << 10;

// "18:42:25.406", as every line's stamp begins.
void put_time_of_day(Line& line, const Clock_Time& time);

// Opens the log at path, which ends in Log_Name, or the first numbered one
// beside it that no other process holds; false when none can be opened.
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
