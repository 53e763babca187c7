// A corvid-lan-host started inside its namespace, spoken to line by line.
// Every read is bounded by a deadline, so a dead host fails its run and
// never hangs the driver.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class Host_Child {
 public:
  Host_Child(const std::string& name, const std::vector<std::string>& command);
  // Kills the host if it is still running, and reaps it.
  ~Host_Child();
  Host_Child(const Host_Child&) = delete;
  Host_Child& operator=(const Host_Child&) = delete;

  void say(const std::string& line);
  // The next line, or nothing once the deadline (monotonic seconds) passed.
  std::optional<std::string> read_line(double deadline);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};
