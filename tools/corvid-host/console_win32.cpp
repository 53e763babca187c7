// Whether the tool's input is an interactive console, on Windows; its twin
// is console_posix.cpp, where isatty answers. Here the console itself is
// asked, as the C runtime's _isatty cannot tell it from the NUL device.
#include <windows.h>

#include "console.h"

namespace host {

// GetConsoleMode rather than _isatty, which also takes the NUL device for a
// console.
bool input_is_console() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace host
