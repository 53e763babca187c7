// Starting a child program on Linux, for the spawn command that shows a
// host's children do not keep corvid's socket; its twin is child_win32.cpp.
// Both start it through the C runtime as hosts do, here system() with a
// backgrounded sleep, a command that Windows lacks.
#include <cstdlib>
#include <string>

#include "child.h"

namespace host {

bool start_child(int seconds) {
  const std::string command = "sleep " + std::to_string(seconds) + " &";
  return std::system(command.c_str()) == 0;
}

}  // namespace host
