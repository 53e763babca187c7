// Reads what callgrind wrote at one dump (with --compress-strings=no and
// --compress-pos=no): the instructions spent inside a function, callees
// included, and how often it was called.
#pragma once

#include <string>
#include <vector>

struct Function_Cost {
  long long calls = 0;      // calls made to it, from any caller
  long long inclusive = 0;  // instructions in it and in what it called
};

struct Dump {
  std::string trigger;  // the text given to CALLGRIND_DUMP_STATS_AT
  std::vector<std::pair<std::string, Function_Cost>> functions;
  // Zeroes for a function never called in this dump.
  Function_Cost cost_of(const std::string& function) const;
};

// Throws std::runtime_error when the file cannot be read.
Dump read_dump(const std::string& path);
