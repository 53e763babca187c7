// Instructions per call: each export and the raw socket call beside it,
// counted by callgrind in user space. Unlike time on a shared machine the
// count is the same on every run. Started plainly, the program starts
// itself again under callgrind, which counts each case between a zeroing
// and a dump of its statistics; the cost of a case is the inclusive cost of
// its one function (the export, or the C library's wrapper of the system
// call) divided by the calls callgrind saw made to it.
//
//   corvid-instructions-bench [--table=FILE] [--counts=FILE] [--dumps=DIR]
//                             [--wine-table=FILE]
//
// FILE of --counts gets one line per pair, "PAIR<TAB>CORVID<TAB>RAW<TAB>OWN",
// for the per-call benchmark's table. OWN is what corvid's own code spent,
// the instructions of libcorvid.so: the C library's memcpy, which it picks
// for the processor at load, and its system-call wrappers are not in it.
// The budgets are set on that share, and each is printed as within or
// over; the program fails only when it cannot count.
//
// Built with the cross build given (-DCORVID_WIN32_BUILD), it then counts
// the budgeted pairs of the Windows build too, corvid.dll under Wine, by
// address in its image (wine_counts.h), into the table of --wine-table.
// Those figures have no budget: that build is not link-time optimised
// (mingw's linker crashes on it once the exports are kept), so each export
// calls the socket layer and the header's writer in other files.
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind_costs.h"
#include "cases.h"
#include "table.h"
#include "wine_counts.h"
#include "world.h"

namespace {

constexpr int Calls = 1024;
constexpr const char* Dump_Name = "callgrind.out";
constexpr const char* Library_Object = "libcorvid.so";

// The most of corvid's own instructions a call on the normal path may
// take: own address known, a route for the limited broadcast. With this
// machine's memcpy (76 instructions at 512 bytes) and wrappers (12 for an
// empty recvfrom, 8 for sendto) they are 34 and 121 in all. A delivering
// poll writes the header in front of data received in place, so its own
// share is the same at every length.
struct Budget {
  const char* pair;
  double own;
};
constexpr Budget Budgets[] = {
    {"poll, empty socket", 22},
    {"poll, waiting 64 B", 60},
    {"poll, waiting 512 B", 60},
    {"poll, waiting 1400 B", 60},
    {"send 512 B", 37},
};

const Budget* budget_for(const std::string& pair) {
  for (const Budget& b : Budgets)
    if (pair == b.pair) return &b;
  return nullptr;
}

std::string this_program() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program");
  return std::string(self, static_cast<std::size_t>(n));
}

// Replaces this process with itself under callgrind; returns only on failure.
int exec_under_callgrind(const std::vector<std::string>& options,
                         const std::string& dumps) {
  std::vector<std::string> words = {
      "valgrind", "--tool=callgrind", "--compress-strings=no",
      "--compress-pos=no", "--callgrind-out-file=" + dumps + "/" + Dump_Name,
      this_program()};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back("--dumps=" + dumps);
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::perror("valgrind");
  return 1;
}

struct Counted {
  double instructions = -1;  // per call; -1 when it could not be counted
  double own = -1;           // of those, in libcorvid.so
  std::string note;
};

// The dumps callgrind writes are numbered from 1 in the order they happen.
Counted count(const Case& c, int dump_number, long delivered,
              const std::string& dumps) {
  const Dump dump = read_dump(dumps + "/" + Dump_Name + "." +
                              std::to_string(dump_number));
  const Function_Cost cost = dump.cost_of(c.function);
  Counted counted;
  if (dump.trigger != c.pair + "/" + c.side)
    counted.note = "dump of " + dump.trigger;
  else if (cost.calls != Calls)
    counted.note = std::to_string(cost.calls) + " calls of " + c.function;
  else
    counted.instructions = static_cast<double>(cost.inclusive) / Calls;
  if (counted.instructions >= 0 && c.side == "corvid")
    counted.own = static_cast<double>(dump.spent_in(Library_Object)) / Calls;
  if (delivered != (c.delivers ? Calls : 0))
    counted.note += (counted.note.empty() ? "" : "; ") + std::string("delivered ") +
                    std::to_string(delivered) + "/" + std::to_string(Calls);
  return counted;
}

std::string figure(double instructions) {
  return instructions < 0 ? "-" : bench::fixed(instructions, 1);
}

// "within" or "OVER" for a budgeted pair, and the line that says so.
std::string verdict(const Budget& budget, double own, std::string& line,
                    const std::string& pair) {
  if (own < 0) {
    line = "NOT COUNTED: " + pair;
    return "-";
  }
  const bool within = own <= budget.own;
  line = std::string(within ? "within budget: " : "OVER BUDGET: ") + pair +
         ", corvid's own " + bench::fixed(own, 1) + " instructions a call, " +
         "at most " + bench::fixed(budget.own, 0);
  return within ? "within" : "OVER";
}

// Whether every pair was counted as it should be: both sides, every call
// seen, every delivery made.
bool report(const std::vector<Case>& all, const std::vector<Counted>& counted,
            const std::string& table_path, const std::string& counts_path) {
  bench::Table table({"pair", "corvid instructions/call",
                      "corvid's own (libcorvid.so)", "raw instructions/call",
                      "corvid - raw", "budget, corvid's own", "within budget",
                      "notes"});
  std::ofstream counts;
  if (!counts_path.empty()) counts.open(counts_path);
  std::vector<std::string> verdicts;
  bool all_counted = true;
  for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
    const Counted& corvid = counted[i];
    const Counted& raw = counted[i + 1];
    const bool both = corvid.instructions >= 0 && raw.instructions >= 0;
    all_counted = all_counted && both && corvid.note.empty() && raw.note.empty();
    const Budget* budget = budget_for(all[i].pair);
    std::string line;
    const std::string within =
        budget ? verdict(*budget, corvid.own, line, all[i].pair) : "";
    if (budget) verdicts.push_back(line);
    table.add({all[i].pair + ": `" + all[i].function + "` / `" +
                   all[i + 1].function + "`",
               figure(corvid.instructions), figure(corvid.own),
               figure(raw.instructions),
               both ? bench::fixed(corvid.instructions - raw.instructions, 1)
                    : "-",
               budget ? "at most " + bench::fixed(budget->own, 0) : "",
               within,
               corvid.note + (raw.note.empty() ? "" : " raw: " + raw.note)});
    if (counts) counts << all[i].pair << '\t' << figure(corvid.instructions)
                       << '\t' << figure(raw.instructions) << '\t'
                       << figure(corvid.own) << '\n';
  }
  bench::publish("Instructions per call, counted by callgrind", table,
                 table_path);
  for (const std::string& line : verdicts) std::printf("%s\n", line.c_str());
  return all_counted;
}

// The Windows build's figures beside the Linux build's own; whether they
// were counted as they should be, or not wanted.
bool report_wine(const Wine_Counts& wine, const std::vector<Case>& all,
                 const std::vector<Counted>& counted, const std::string& table_path) {
  if (!wine.why_not.empty()) {
    std::printf("%s: Windows build under Wine: %s\n",
                wine.wanted ? "NOT COUNTED" : "not counted", wine.why_not.c_str());
    return !wine.wanted;
  }
  bench::Table table({"pair", "instructions/call under Wine", "corvid's own (corvid.dll)",
                      "the Linux build's own", "notes"});
  bool all_counted = true;
  for (const Wine_Count& c : wine.counts) {
    std::string linux_own = "-";
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].pair == c.pair && all[i].side == "corvid") linux_own = figure(counted[i].own);
    // Named apart from the Linux rows, which scripts/bench plots by name.
    table.add({"corvid.dll, " + c.pair + ": `" + c.function + "`", figure(c.instructions),
               figure(c.own), linux_own, c.note});
    all_counted = all_counted && c.own >= 0 && c.note.empty();
  }
  bench::publish("Instructions per call of the Windows build, under Wine (no budget)", table,
                 table_path);
  for (const Wine_Count& c : wine.counts)
    std::printf("Windows build under Wine: %s, corvid's own %s instructions a call\n",
                c.pair.c_str(), figure(c.own).c_str());
  return all_counted;
}

int count_all(const std::string& dumps, const std::string& table_path,
              const std::string& counts_path, const std::string& wine_table_path) {
  if (!make_world()) {
    end_world();
    return 1;
  }
  const std::vector<Case> all = cases();
  std::vector<long> delivered;
  for (const Case& c : all) {
    drain_receivers();
    CALLGRIND_ZERO_STATS;
    // Named: the macro reads the text after the statement that makes it.
    const std::string trigger = c.pair + "/" + c.side;
    delivered.push_back(c.run(Calls));
    CALLGRIND_DUMP_STATS_AT(trigger.c_str());
  }
  end_world();
  std::vector<Counted> counted;
  for (std::size_t i = 0; i < all.size(); ++i)
    counted.push_back(count(all[i], static_cast<int>(i) + 1, delivered[i],
                            dumps));
  const bool linux_counted = report(all, counted, table_path, counts_path);
  const bool wine_counted =
      report_wine(count_under_wine(dumps, Calls), all, counted, wine_table_path);
  if (linux_counted && wine_counted) return 0;
  std::fprintf(stderr, "instructions per call: not every pair was counted\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  const std::string counts_path = bench::take_option(argc, argv, "counts");
  const std::string wine_table_path = bench::take_option(argc, argv, "wine-table");
  // Absolute, since Wine takes no relative prefix and callgrind's child runs
  // from the same folder only by chance.
  std::string dumps = bench::take_option(argc, argv, "dumps");
  if (!dumps.empty()) dumps = std::filesystem::absolute(dumps).string();
  try {
    if (!RUNNING_ON_VALGRIND) {
      if (dumps.empty()) {
        char made[] = "/tmp/corvid-callgrind.XXXXXX";
        if (!mkdtemp(made)) throw std::runtime_error("cannot make a directory");
        dumps = made;
      }
      std::vector<std::string> options;
      if (!table_path.empty()) options.push_back("--table=" + table_path);
      if (!counts_path.empty()) options.push_back("--counts=" + counts_path);
      if (!wine_table_path.empty()) options.push_back("--wine-table=" + wine_table_path);
      return exec_under_callgrind(options, dumps);
    }
    std::printf("callgrind's dumps are in %s\n", dumps.c_str());
    return count_all(dumps, table_path, counts_path, wine_table_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "instructions per call: %s (run as root)\n", e.what());
    return 1;
  }
}
