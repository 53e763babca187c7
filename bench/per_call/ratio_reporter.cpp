#include "ratio_reporter.h"

void Ratio_Reporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred || run.aggregate_name != "median") continue;
    Median& median = medians_[run.run_name.function_name];
    median.nanoseconds = run.GetAdjustedRealTime();
    for (const auto& [name, counter] : run.counters)
      median.counters[name] = counter.value;
  }
}

const Median* Ratio_Reporter::median(const std::string& name) const {
  const auto found = medians_.find(name);
  return found == medians_.end() ? nullptr : &found->second;
}
