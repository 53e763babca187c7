// A corvid-lan-host started inside its namespace, spoken to line by line
// through the testbed's runner, whose every read is bounded: a dead host
// fails its run and never hangs the driver. Its stderr goes to the driver's.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "clock.h"

class Host_Child {
 public:
  Host_Child(const std::string& name, const std::vector<std::string>& command)
      : child_(command, lan::Child_Setup{name, {}, false}) {}
  // A host still running when the driver is done with it is stopped at once.
  ~Host_Child() { child_.finish(0); }
  Host_Child(const Host_Child&) = delete;
  Host_Child& operator=(const Host_Child&) = delete;

  // A host that is gone shows up as a missing answer.
  void say(const std::string& line) { child_.say(line); }
  // The next line, or nothing once the deadline (monotonic seconds) passed.
  std::optional<std::string> read_line(double deadline) {
    const double left = deadline - bench::now_seconds();
    return child_.read_line(left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0);
  }

 private:
  lan::Child_Process child_;
};
