// The tool's own process on Linux; its twin is runtime_win32.cpp. isatty
// answers truly here, where Windows must ask the console itself; and a
// child starts through system() with a backgrounded sleep, a command that
// Windows lacks. Both start it through the C runtime, as hosts do.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime.h"

namespace host {

bool input_is_console() { return isatty(STDIN_FILENO) == 1; }

bool start_child(int seconds) {
  const std::string command = "sleep " + std::to_string(seconds) + " &";
  return std::system(command.c_str()) == 0;
}

}  // namespace host
