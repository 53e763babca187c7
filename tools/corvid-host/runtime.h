// What the tool asks of its own process and its C runtime: whether it was
// started from an interactive console, and starting another program as
// hosts do. One implementation per platform: runtime_posix.cpp,
// runtime_win32.cpp.
#pragma once

namespace host {

// Whether the input is an interactive console, as after a double-click on
// corvid-host.exe, rather than commands fed by a pipe or a file.
bool input_is_console();

// Starts a program that runs for about seconds and returns at once, the
// ordinary way, as host programs start their launchers and updaters: it
// inherits what the C runtime passes on. Whether it started.
bool start_child(int seconds);

}  // namespace host
