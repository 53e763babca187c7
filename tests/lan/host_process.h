// corvid-host run as a child inside a namespace, spoken to line by line.
// Every wait is bounded, so a silent or dead child fails a test, never
// hangs it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class Host_Process {
 public:
  // command runs the tool in its namespace (tool_command in platform.h).
  explicit Host_Process(const std::vector<std::string>& command);
  // Closes stdin, gives the child a moment to end, then kills it.
  ~Host_Process();
  Host_Process(const Host_Process&) = delete;
  Host_Process& operator=(const Host_Process&) = delete;

  // Writes command, returns the answer line; "" when none came in time.
  std::string ask(const std::string& command, int timeout_ms = 5000);
  std::optional<std::string> read_line(int timeout_ms);
  // Writes line with no answer awaited; false when the child took none.
  bool say(const std::string& line);
  // Reads stderr until it holds text; false when it did not in time.
  bool wait_for_error(const std::string& text, int timeout_ms);
  // Closes stdin and waits for exit; the exit status, -1 when it did not end
  // in time (the child is then killed). Output not yet read and the whole of
  // stderr are kept for output() and errors().
  int finish(int timeout_ms);
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

 private:
  bool fill(int fd, std::string& into, int timeout_ms);
  void close_input();
  pid_t child_ = -1;
  int input_ = -1;
  int answers_ = -1;
  int stderr_ = -1;
  std::string output_;
  std::string errors_;
};
