// Google Benchmark's console output, plus the medians it keeps for the table
// of pairs that main prints at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct Median {
  double nanoseconds = 0;  // per iteration, real time
  std::map<std::string, double> counters;
};

class Ratio_Reporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output usually goes to a log.
  Ratio_Reporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  // By benchmark name ("NAME/corvid"); absent when it did not run.
  const Median* median(const std::string& name) const;

 private:
  std::map<std::string, Median> medians_;
};
