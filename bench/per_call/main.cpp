// Per-call cost of each export next to the raw system call it makes, in one
// run on a namespace LAN. The run goes in rounds: each round takes the pairs
// in a shuffled order and times each side of a pair once, the three one
// after the other, so that both sides of a ratio see the same moment of the
// machine. The raw call is timed twice, and the two raw sides' ratio, round
// by round, is the band of noise that corvid's ratio is read against. The
// table shows each ratio's median over the rounds and its middle half; a
// ratio is within its budget only when the whole middle half is, and over it
// only when the whole middle half is past it.
//
//   corvid-per-call-bench [--table=FILE] [--instructions=FILE] [--rounds=N]
//
// FILE of --instructions is what corvid-instructions-bench --counts wrote:
// the table then shows each pair's instructions per call beside its times.
// Google Benchmark's own flags are refused: the rounds choose each
// benchmark and its iterations, and a flag that chose or repeated them
// would break the pairing of the sides' rounds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include "cpu.h"
#include "pairs.h"
#include "ratio_reporter.h"
#include "spread.h"
#include "table.h"
#include "world.h"

namespace {

constexpr int Default_Rounds = 41;
constexpr double Goal = 1.03;

// One pair's rounds: each side's time per call, and the ratios taken round
// by round, corvid's to the raw call's and the second raw side's to the
// first.
struct Pair_Figures {
  bench::Spread corvid, raw, ratio, band;
  std::vector<std::map<std::string, double>> counters;  // mean by side
};

Pair_Figures figures_of(const Ratio_Reporter& reporter, const Pair& pair) {
  Pair_Figures f;
  std::vector<const std::vector<Sample>*> sides;
  std::size_t rounds = SIZE_MAX;
  for (const char* side : Sides) {
    sides.push_back(&reporter.samples(pair.name + "/" + side));
    rounds = std::min(rounds, sides.back()->size());
  }
  std::vector<double> per_call[Side_Count], ratio, band;
  for (std::size_t r = 0; r < rounds; ++r) {
    double ns[Side_Count];
    for (std::size_t s = 0; s < Side_Count; ++s) {
      ns[s] = (*sides[s])[r].nanoseconds / pair.calls_per_iteration;
      per_call[s].push_back(ns[s]);
    }
    if (ns[1] <= 0) continue;
    ratio.push_back(ns[0] / ns[1]);
    band.push_back(ns[2] / ns[1]);
  }
  f.corvid = bench::spread_of(per_call[0]);
  f.raw = bench::spread_of(per_call[1]);
  f.ratio = bench::spread_of(ratio);
  f.band = bench::spread_of(band);
  for (std::size_t s = 0; s < Side_Count; ++s) {
    std::map<std::string, double> mean;
    for (std::size_t r = 0; r < rounds; ++r)
      for (const auto& [name, value] : (*sides[s])[r].counters)
        mean[name] += value / static_cast<double>(rounds);
    f.counters.push_back(mean);
  }
  return f;
}

std::string figure(const bench::Spread& s) { return s.empty ? "-" : bench::fixed(s.median, 1); }

// Each side's share of refused sends, or of polls that delivered.
std::string check(const Pair_Figures& f) {
  std::string text;
  for (std::size_t s = 0; s < f.counters.size(); ++s)
    for (const auto& [name, value] : f.counters[s])
      text += std::string(text.empty() ? "" : ", ") + Sides[s] + " " + name + " " +
              bench::fixed(value, 2);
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

// verdicts gets a line for each ratio not within the goal.
bench::Table ratios(const Ratio_Reporter& reporter, const std::vector<Pair>& pairs,
                    const Instructions& instructions, std::vector<std::string>& verdicts) {
  bench::Table table({"pair", "corvid ns/call", "raw ns/call", "corvid / raw, median",
                      "corvid / raw, middle half of rounds",
                      "raw again / raw (noise), middle half",
                      "at most " + bench::fixed(Goal, 2), "per call",
                      "corvid instructions/call", "corvid's own", "raw instructions/call"});
  for (const Pair& pair : pairs) {
    const Pair_Figures f = figures_of(reporter, pair);
    const bench::Verdict verdict = bench::against_budget(f.ratio, Goal);
    if (verdict == bench::Verdict::Over || verdict == bench::Verdict::Unclear)
      verdicts.push_back(
          std::string(verdict == bench::Verdict::Over ? "OVER BUDGET: " : "UNCLEAR: ") +
          pair.name + ", time ratio " + bench::fixed(f.ratio.median, 3) + ", middle half " +
          bench::middle_half(f.ratio, 3) + ", noise " + bench::middle_half(f.band, 3) +
          ", at most " + bench::fixed(Goal, 2));
    const auto counted = instructions.find(pair.name);
    const bool has = counted != instructions.end();
    table.add({pair.name + ": `" + pair.corvid_call + "` / `" + pair.raw_call + "`",
               figure(f.corvid), figure(f.raw),
               f.ratio.empty ? "-" : bench::fixed(f.ratio.median, 3),
               bench::middle_half(f.ratio, 3), bench::middle_half(f.band, 3),
               bench::verdict_text(verdict), check(f), has ? counted->second.corvid : "-",
               has ? counted->second.own : "-", has ? counted->second.raw : "-"});
  }
  return table;
}

// A filter that matches the one benchmark of that name, whatever Google
// Benchmark appends to it.
std::string only(const std::string& name) {
  std::string pattern = "^";
  for (char c : name) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "/";
}

// Every pair in a shuffled order, each pair's sides one after the other,
// the side that goes first turning from round to round. False when a side
// gave no time: the rounds of a pair's sides would no longer match.
bool run_round(const std::vector<Pair>& pairs, int round, std::mt19937& random,
               Ratio_Reporter& reporter) {
  std::vector<const Pair*> order;
  for (const Pair& pair : pairs) order.push_back(&pair);
  std::shuffle(order.begin(), order.end(), random);
  for (const Pair* pair : order)
    for (std::size_t k = 0; k < Side_Count; ++k) {
      const std::string name =
          pair->name + "/" + Sides[(static_cast<std::size_t>(round) + k) % Side_Count];
      benchmark::RunSpecifiedBenchmarks(&reporter, only(name));
      if (reporter.samples(name).size() != static_cast<std::size_t>(round) + 1) {
        std::fprintf(stderr, "per-call benchmarks: %s gave no time in round %d\n", name.c_str(),
                     round + 1);
        return false;
      }
    }
  return true;
}

// One line a round and pair, for the log.
void show_round(const Ratio_Reporter& reporter, const std::vector<Pair>& pairs, int round) {
  for (const Pair& pair : pairs) {
    std::printf("round %d, %s:", round + 1, pair.name.c_str());
    for (const char* side : Sides) {
      const std::vector<Sample>& samples = reporter.samples(pair.name + "/" + side);
      if (samples.size() > static_cast<std::size_t>(round))
        std::printf(
            " %s %.1f", side,
            samples[static_cast<std::size_t>(round)].nanoseconds / pair.calls_per_iteration);
    }
    std::printf(" ns/call\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  const Instructions instructions =
      read_instructions(bench::take_option(argc, argv, "instructions"));
  const std::string rounds_text = bench::take_option(argc, argv, "rounds");
  const int rounds = rounds_text.empty() ? Default_Rounds : std::max(1, std::stoi(rounds_text));
  if (argc > 1) {
    std::fprintf(stderr, "usage: corvid-per-call-bench [--table=FILE] [--instructions=FILE] "
                         "[--rounds=N]\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  // Moving between processors scattered the repetitions by 10 to 20 per cent;
  // every side of every pair runs on the same one.
  const int cpu = bench::pin_to_one_cpu();
  std::printf("pinned to processor %d; %d rounds\n", cpu, rounds);
  try {
    if (!make_world()) {
      end_world();
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "per-call benchmarks: %s (run as root)\n", e.what());
    return 1;
  }
  Ratio_Reporter reporter;
  // The first round finds each side's iterations, and warms the sockets;
  // every round after it makes the same number.
  register_pairs({});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Iteration_Counts iterations = reporter.iterations();
  reporter.forget_samples();
  const std::vector<Pair>& pairs = register_pairs(iterations);
  std::mt19937 random(1);
  bool complete = true;
  for (int round = 0; round < rounds && complete; ++round) {
    complete = run_round(pairs, round, random, reporter);
    show_round(reporter, pairs, round);
  }
  end_world();
  if (!complete) return 1;
  std::vector<std::string> verdicts;
  bench::publish("Per-call cost, " + std::to_string(rounds) +
                     " interleaved rounds: medians, and the middle half of the ratios",
                 ratios(reporter, pairs, instructions, verdicts), table_path);
  for (const std::string& line : verdicts) std::printf("%s\n", line.c_str());
  if (verdicts.empty())
    std::printf("within budget: every time ratio's middle half at most %s\n",
                bench::fixed(Goal, 2).c_str());
  return 0;
}
