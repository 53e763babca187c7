// corvid-host --check on several hosts at one moment: each is started with
// --start-on-input and cued only once every one has said it is ready, so that
// no check's wait depends on how long another took to load (Wine on a busy
// machine takes seconds).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_process.h"

struct Check_Report {
  int status;            // the exit code, -1 when it did not end in time
  std::string text;      // the report, on standard output
  std::string progress;  // the machines heard as they were, on standard error
};

using Checks = std::vector<std::unique_ptr<Host_Process>>;

// The report's lines that start with prefix, without it.
std::vector<std::string> lines_after(const std::string& text, const std::string& prefix);

// Starts each command, a tool_command with --check and its limit, and waits
// until all are ready; a check that never is fails the test.
Checks ready_checks(const std::vector<std::vector<std::string>>& commands);
// Starts one check's wait.
void cue(Host_Process& check);
// Waits for every check to end, seconds being their limit.
std::vector<Check_Report> reports_of(Checks& checks, int seconds);
// All of them cued at once.
std::vector<Check_Report> run_checks(const std::vector<std::vector<std::string>>& commands,
                                     int seconds);
