// The tool's own process on Linux; its twin is runtime_win32.cpp. isatty
// answers truly here, where Windows must ask the console itself; poll tells
// whether a line has come, where Windows reads it on a thread of its own;
// and a child starts through system() with a backgrounded sleep, a command
// that Windows lacks. Both start it through the C runtime, as hosts do.
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "common/runtime.h"

namespace host {

namespace {

enum class Watch { None, Waiting, Arrived };
Watch watch = Watch::None;

void read_line() {
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

bool input_is_console() { return isatty(STDIN_FILENO) == 1; }

void watch_for_a_line() { watch = Watch::Waiting; }

// A line may wait in the stream's buffer already, read with the one before.
bool line_arrived() {
  if (watch != Watch::Waiting) return watch == Watch::Arrived;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (std::cin.rdbuf()->in_avail() > 0 || poll(&input, 1, 0) > 0) {
    read_line();
    watch = Watch::Arrived;
  }
  return watch == Watch::Arrived;
}

void next_line() {
  if (watch != Watch::Waiting) read_line();
  watch = Watch::None;
}

bool start_child(int seconds) {
  const std::string command = "sleep " + std::to_string(seconds) + " &";
  return std::system(command.c_str()) == 0;
}

}  // namespace host
