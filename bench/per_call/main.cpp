// Per-call cost of each export next to the raw system call it makes, in one
// run on a namespace LAN. Repetitions are interleaved at random so that both
// sides of a pair see the same drift of the machine, and the table takes
// their medians.
//
//   corvid-per-call-bench [--table=FILE] [--instructions=FILE]
//                         [Google Benchmark flags]
//
// FILE of --instructions is what corvid-instructions-bench --counts wrote:
// the table then shows each pair's instructions per call beside its times.
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "cpu.h"
#include "pairs.h"
#include "ratio_reporter.h"
#include "table.h"
#include "world.h"

namespace {

constexpr int Repetitions = 31;
constexpr double Min_Time_Seconds = 0.03;
constexpr double Goal = 1.03;

std::string figure(const Median* median, int calls) {
  return median ? bench::fixed(median->nanoseconds / calls, 1) : "-";
}

// The raw side's share of refused sends, or of polls that delivered.
std::string check(const Median* corvid, const Median* raw) {
  std::string text;
  for (const auto& [side, median] :
       {std::pair{"corvid", corvid}, std::pair{"raw", raw}})
    if (median)
      for (const auto& [name, value] : median->counters)
        text += std::string(text.empty() ? "" : ", ") + side + " " + name +
                " " + bench::fixed(value, 2);
  return text;
}

// Instructions per call of one pair: corvid's in all and its own, the raw
// call's.
struct Counts {
  std::string corvid, own, raw;
};
using Instructions = std::map<std::string, Counts>;

Instructions read_instructions(const std::string& path) {
  Instructions counts;
  std::ifstream file(path);
  std::string pair;
  Counts c;
  while (std::getline(file, pair, '\t') && std::getline(file, c.corvid, '\t') &&
         std::getline(file, c.raw, '\t') && std::getline(file, c.own))
    counts[pair] = c;
  return counts;
}

// over gets a line for each ratio past the goal.
bench::Table ratios(const Ratio_Reporter& reporter,
                    const std::vector<Pair>& pairs,
                    const Instructions& instructions,
                    std::vector<std::string>& over) {
  bench::Table table({"pair", "corvid ns/call", "raw ns/call", "ratio",
                      "at most " + bench::fixed(Goal, 2), "per call",
                      "corvid instructions/call", "corvid's own",
                      "raw instructions/call"});
  for (const Pair& pair : pairs) {
    const Median* corvid = reporter.median(pair.name + "/corvid");
    const Median* raw = reporter.median(pair.name + "/raw");
    const bool both = corvid && raw && raw->nanoseconds > 0;
    const double ratio = both ? corvid->nanoseconds / raw->nanoseconds : 0;
    if (both && ratio > Goal)
      over.push_back("OVER BUDGET: " + pair.name + ", time ratio " +
                     bench::fixed(ratio, 3) + ", at most " +
                     bench::fixed(Goal, 2));
    const auto counted = instructions.find(pair.name);
    const bool has = counted != instructions.end();
    table.add(
        {pair.name + ": `" + pair.corvid_call + "` / `" + pair.raw_call + "`",
         figure(corvid, pair.calls_per_iteration),
         figure(raw, pair.calls_per_iteration),
         both ? bench::fixed(ratio, 3) : "-",
         both ? (ratio <= Goal ? "within" : "OVER") : "-", check(corvid, raw),
         has ? counted->second.corvid : "-", has ? counted->second.own : "-",
         has ? counted->second.raw : "-"});
  }
  return table;
}

std::vector<char*> with_interleaving(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  const Instructions instructions =
      read_instructions(bench::take_option(argc, argv, "instructions"));
  std::vector<char*> args = with_interleaving(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  // Moving between processors scattered the repetitions by 10 to 20 per cent;
  // both sides of every pair run on the same one.
  const int cpu = bench::pin_to_one_cpu();
  std::printf("pinned to processor %d\n", cpu);
  try {
    if (!make_world()) {
      end_world();
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "per-call benchmarks: %s (run as root)\n", e.what());
    return 1;
  }
  const std::vector<Pair>& pairs =
      register_pairs(Repetitions, Min_Time_Seconds);
  Ratio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  end_world();
  std::vector<std::string> over;
  bench::publish("Per-call cost, median of " + std::to_string(Repetitions) +
                     " interleaved repetitions",
                 ratios(reporter, pairs, instructions, over), table_path);
  for (const std::string& line : over) std::printf("%s\n", line.c_str());
  if (over.empty())
    std::printf("within budget: every time ratio at most %s\n",
                bench::fixed(Goal, 2).c_str());
  return 0;
}
