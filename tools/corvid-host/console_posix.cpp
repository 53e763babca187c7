// Whether the tool's input is an interactive console, on Linux; its twin is
// console_win32.cpp. Here isatty answers truly; Windows asks the console
// itself, as its _isatty also takes the NUL device for a console.
#include <unistd.h>

#include "console.h"

namespace host {

bool input_is_console() { return isatty(STDIN_FILENO) == 1; }

}  // namespace host
