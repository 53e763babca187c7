// What the tracer needs from the platform: the clock, the process, the log
// file. One implementation per platform: system_posix.cpp, system_win32.cpp.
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

// The platform's line end, written after every line.
extern const char Line_End[];

// A file opened for appending: each write goes whole to its end, after
// whatever another process appended meanwhile.
using File = std::intptr_t;
constexpr File No_File = -1;
// Opens or creates path; its size in size. No_File when it cannot.
File file_open_append(const char* path, std::uint64_t& size);
bool file_write(File file, const char* bytes, std::size_t count);
void file_close(File file);

// Tells whoever watches the process (stderr, a debugger) what the log could
// not hold: that there is no log.
void notice(const char* text);

// Runs start once in this load of the library, however many threads ask.
void run_once(void (*start)());

}  // namespace trace
