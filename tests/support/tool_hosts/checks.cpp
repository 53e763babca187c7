#include "checks.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Loading the library and binding, Wine included, on a busy machine.
constexpr int Ready_Ms = 120000;
// Writing the report after the limit, and Wine's exit.
constexpr int Report_Grace_Ms = 15000;

}  // namespace

Checks ready_checks(const std::vector<std::vector<std::string>>& commands) {
  Checks checks;
  for (std::vector<std::string> command : commands) {
    command.push_back("--start-on-input");
    checks.push_back(std::make_unique<Host_Process>(command));
  }
  for (std::size_t i = 0; i < checks.size(); ++i)
    EXPECT_TRUE(checks[i]->wait_for_error("corvid-host: ready;", Ready_Ms))
        << "check " << i << " never got ready: " << checks[i]->errors();
  return checks;
}

std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
  return found;
}

void cue(Host_Process& check) { EXPECT_TRUE(check.say("")) << "a check took no cue"; }

std::vector<Check_Report> reports_of(Checks& checks, int seconds) {
  std::vector<Check_Report> reports;
  for (auto& check : checks) {
    const int status = check->finish(seconds * 1000 + Report_Grace_Ms);
    reports.push_back({status, check->output(), check->errors()});
  }
  return reports;
}

std::vector<Check_Report> run_checks(const std::vector<std::vector<std::string>>& commands,
                                     int seconds) {
  Checks checks = ready_checks(commands);
  for (auto& check : checks) cue(*check);
  return reports_of(checks, seconds);
}
