// A program run as a child, in a namespace of the LAN or in this process's
// own, spoken to line by line through pipes. Every wait is bounded, so a
// silent, hung or dead child fails a test or a run, never hangs it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lan {

struct Child_Setup {
  // The namespace the child enters before it runs; "" keeps this process's.
  std::string ns;
  // The child's whole environment, "NAME=value" each; empty keeps this
  // process's.
  std::vector<std::string> environment;
  // Whether stderr is read here (errors(), wait_for_error) or goes where
  // this process's goes.
  bool capture_errors = true;
};

class Child_Process {
 public:
  // command[0] is looked up on PATH unless it names a file.
  explicit Child_Process(const std::vector<std::string>& command,
                         const Child_Setup& setup = {});
  // finish(5000), when the child is still running.
  ~Child_Process();
  Child_Process(const Child_Process&) = delete;
  Child_Process& operator=(const Child_Process&) = delete;

  // Writes command, returns the answer line; "" when none came in time.
  std::string ask(const std::string& command, int timeout_ms = 5000);
  std::optional<std::string> read_line(int timeout_ms);
  // Writes line with no answer awaited; false when the child took none.
  bool say(const std::string& line);
  // Reads stderr until it holds text; false when it did not in time.
  bool wait_for_error(const std::string& text, int timeout_ms);
  // Closes stdin, reads what is left of stdout and stderr, and waits for
  // the child to exit; one that has not by then gets SIGTERM, and SIGKILL
  // if it outlives a short grace. The exit status, -1 when the child did
  // not exit by itself in time or ended by a signal. Output not yet read
  // and the whole of stderr are kept for output() and errors().
  int finish(int timeout_ms);
  // Whether finish had to signal the child because it had not exited.
  bool stopped() const { return stopped_; }
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

 private:
  bool fill(int fd, std::string& into, int timeout_ms);
  void close_input();
  pid_t child_ = -1;
  int input_ = -1;
  int answers_ = -1;
  int stderr_ = -1;
  bool stopped_ = false;
  std::string output_;
  std::string errors_;
};

}  // namespace lan
