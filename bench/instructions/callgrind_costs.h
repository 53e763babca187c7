// Reads what callgrind wrote at one dump (with --compress-strings=no and
// --compress-pos=no): the instructions spent inside a function, callees
// included, and how often it was called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Function_Cost {
  long long calls = 0;      // calls made to it, from any caller
  long long inclusive = 0;  // instructions in it and in what it called
};

struct Dump {
  std::string trigger;  // the text given to CALLGRIND_DUMP_STATS_AT
  std::vector<std::pair<std::string, Function_Cost>> functions;
  // Instructions spent in each object's own code (its functions' self
  // cost), by the object's path.
  std::vector<std::pair<std::string, long long>> objects;
  // Zeroes for a function never called in this dump.
  Function_Cost cost_of(const std::string& function) const;
  // The instructions of the object whose path ends in name; 0 if none ran.
  long long spent_in(const std::string& name) const;
  // Every instruction's own cost in code that callgrind knows no object
  // for, such as what Wine maps of a Windows DLL, by its address; filled
  // only when the dump was written with --dump-instr=yes.
  std::vector<std::pair<std::uint64_t, long long>> unnamed_code;
  // The instructions whose address is in [begin, end), of that code.
  long long spent_between(std::uint64_t begin, std::uint64_t end) const;
  // All that was counted, in every object.
  long long total() const;
};

// Throws std::runtime_error when the file cannot be read.
Dump read_dump(const std::string& path);
