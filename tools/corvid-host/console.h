// Whether the tool was started from an interactive console, as by a
// double-click on corvid-host.exe, rather than fed commands by a pipe or a
// file. One implementation per platform: console_posix.cpp, console_win32.cpp.
#pragma once

namespace host {

bool input_is_console();

}  // namespace host
