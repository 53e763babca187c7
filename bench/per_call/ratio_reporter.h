// Keeps what each run of a benchmark measured, round after round, for the
// table of pairs that main prints at the end; prints the machine's context
// once and an error where a run failed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Sample {
  double nanoseconds = 0;  // per iteration, real time
  std::map<std::string, double> counters;
};

class Ratio_Reporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  // By benchmark name ("NAME/corvid"), one a run, in the order they ran.
  const std::vector<Sample>& samples(const std::string& name) const;
  // Iterations of the latest run of each benchmark.
  const std::map<std::string, std::int64_t>& iterations() const { return iterations_; }
  void forget_samples() { samples_.clear(); }

 private:
  bool told_context_ = false;
  std::map<std::string, std::vector<Sample>> samples_;
  std::map<std::string, std::int64_t> iterations_;
};
