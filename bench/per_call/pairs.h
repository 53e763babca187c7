// Each export benchmarked beside the raw system call it makes, on equally
// set-up sockets. A pair's sides are registered as "NAME/corvid",
// "NAME/raw" and "NAME/raw again": the raw call twice, so that the second
// raw side's ratio to the first shows what two identical sides differ by
// in the same run.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

inline constexpr const char* Sides[] = {"corvid", "raw", "raw again"};
inline constexpr std::size_t Side_Count = std::size(Sides);

struct Pair {
  std::string name;
  std::string corvid_call;
  std::string raw_call;
  // Calls an iteration makes; the polls of waiting packets come in batches.
  int calls_per_iteration;
};

// Iterations of each benchmark, by its name ("NAME/SIDE").
using Iteration_Counts = std::map<std::string, std::int64_t>;

// Registers every side of every pair with Google Benchmark, anew: a
// benchmark named in iterations makes that many, the others as many as
// fill the time set for their kind of call.
const std::vector<Pair>& register_pairs(const Iteration_Counts& iterations);
