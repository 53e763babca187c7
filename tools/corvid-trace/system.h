// What the tracer needs from the platform: the clock, the process, the log
// file. One implementation per platform: system_linux.cpp, system_win32.cpp.
// Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

struct Clock_Time {
  int year, month, day, hour, minute, second, millisecond;
};

Clock_Time local_time();
unsigned long process_id();
// When this process started, in local time; the time now when the platform
// cannot tell.
Clock_Time process_start_time();

// The platform's line end, written after every line.
extern const char Line_End[];

// A file opened for appending: each write goes whole to its end.
using File = std::intptr_t;
constexpr File No_File = -1;

// Opens or creates path for appending as this process's alone: a lock on it,
// which goes with file_close or the process, keeps out every other process
// that opens it so, and a write then needs no lock of its own. Held when
// another process has it; its size in size when Own.
enum class Opened { Own, Held, Failed };
Opened file_open_own(const char* path, File& file, std::uint64_t& size);
bool file_write(File file, const char* bytes, std::size_t count);
// Cuts the file back to its first size bytes; false if it cannot.
bool file_cut(File file, std::uint64_t size);
void file_close(File file);

// Tells whoever watches the process (stderr, a debugger) what the log could
// not hold: that there is no log.
void notice(const char* text);

// Runs start once in this load of the library, however many threads ask.
void run_once(void (*start)());

}  // namespace trace
