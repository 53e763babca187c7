// corvid-host's command line:
//   corvid-host [--check [--seconds N] [--expect N] [--answer-after N]
//               [--start-on-input]] [LIBRARY]
//   corvid-host --which PROGRAM
//   corvid-host --help | -h | /?
//   corvid-host --version
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "check/check.h"

namespace host {

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;
  std::chrono::seconds limit = Default_Check_Limit;  // the check's longest wait
  int expected = 0;  // --expect: the other machines the check waits for; 0, any
  bool start_on_input = false;  // the check's wait starts at a line on stdin
  // --answer-after: how long the check answers after its report; 0, not at
  // all, but from a console
  std::chrono::seconds answer_for{};
  std::string library;         // empty: the default
  std::string which;           // --which: the program whose driver to name
};

// False with the reason in error for a command line that means nothing.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// Both modes, the commands in brief and the exit codes, for --help.
void write_help(std::ostream& out);
// The usage lines alone, after a usage error.
void write_usage(std::ostream& out);

}  // namespace host
