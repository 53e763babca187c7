// What the tool asks of its own process and its C runtime: whether it was
// started from an interactive console, a line of input awaited while it
// goes on working, and starting another program as hosts do. One implementation per platform: runtime_posix.cpp,
// runtime_win32.cpp.
#pragma once

namespace host {

// Whether the input is an interactive console, as after a double-click on
// corvid-host.exe, rather than commands fed by a pipe or a file.
bool input_is_console();

// A line of standard input, as Enter gives one, awaited while a loop goes
// on: watch_for_a_line starts the wait, line_arrived tells without waiting
// whether the line (or the input's end) has come, and next_line waits for
// the line watched for, or else reads the next.
void watch_for_a_line();
bool line_arrived();
void next_line();

// Starts a program that runs for about seconds and returns at once, the
// ordinary way, as host programs start their launchers and updaters: it
// inherits what the C runtime passes on. Whether it started.
bool start_child(int seconds);

}  // namespace host
