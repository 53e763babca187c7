// Each export benchmarked beside the raw system call it makes, on equally
// set-up sockets. A pair's two sides are registered as "NAME/corvid" and
// "NAME/raw".
#pragma once

#include <string>
#include <vector>

struct Pair {
  std::string name;
  std::string corvid_call;
  std::string raw_call;
  // Calls an iteration makes; the polls of waiting packets come in batches.
  int calls_per_iteration;
};

// Registers both sides of every pair with Google Benchmark.
const std::vector<Pair>& register_pairs(int repetitions, double min_time);
