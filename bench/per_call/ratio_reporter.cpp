#include "ratio_reporter.h"

#include <iostream>

bool Ratio_Reporter::ReportContext(const Context& context) {
  if (!told_context_) PrintBasicContext(&std::cout, context);
  told_context_ = true;
  return true;
}

void Ratio_Reporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    const std::string name = run.run_name.function_name;
    if (run.error_occurred) {
      std::cerr << name << ": " << run.error_message << "\n";
      continue;
    }
    if (run.run_type != Run::RT_Iteration) continue;
    Sample sample;
    sample.nanoseconds = run.GetAdjustedRealTime();
    for (const auto& [counter, value] : run.counters) sample.counters[counter] = value.value;
    samples_[name].push_back(sample);
    iterations_[name] = run.iterations;
  }
}

const std::vector<Sample>& Ratio_Reporter::samples(const std::string& name) const {
  static const std::vector<Sample> none;
  const auto found = samples_.find(name);
  return found == samples_.end() ? none : found->second;
}
