// Instructions per call: each export and the raw socket call beside it,
// counted by callgrind in user space. Unlike time on a shared machine the
// count is the same on every run. Started plainly, the program starts
// itself again under callgrind, which counts each case between a zeroing
// and a dump of its statistics; the cost of a case is the inclusive cost of
// its one function (the export, or the C library's wrapper of the system
// call) divided by the calls callgrind saw made to it.
//
//   corvid-instructions-bench [--table=FILE] [--counts=FILE] [--dumps=DIR]
//
// FILE of --counts gets one line per pair, "PAIR<TAB>CORVID<TAB>RAW", for
// the per-call benchmark's table.
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind_costs.h"
#include "cases.h"
#include "table.h"
#include "world.h"

namespace {

constexpr int Calls = 1024;
constexpr const char* Dump_Name = "callgrind.out";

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
  if (delivered != (c.delivers ? Calls : 0))
    counted.note += (counted.note.empty() ? "" : "; ") + std::string("delivered ") +
                    std::to_string(delivered) + "/" + std::to_string(Calls);
  return counted;
}

std::string figure(const Counted& c) {
  return c.instructions < 0 ? "-" : bench::fixed(c.instructions, 1);
}

void report(const std::vector<Case>& all, const std::vector<Counted>& counted,
            const std::string& table_path, const std::string& counts_path) {
  bench::Table table({"pair", "corvid instructions/call",
                      "raw instructions/call", "corvid - raw", "notes"});
  std::ofstream counts;
  if (!counts_path.empty()) counts.open(counts_path);
  for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
    const Counted& corvid = counted[i];
    const Counted& raw = counted[i + 1];
    const bool both = corvid.instructions >= 0 && raw.instructions >= 0;
    table.add({all[i].pair + ": `" + all[i].function + "` / `" +
                   all[i + 1].function + "`",
               figure(corvid), figure(raw),
               both ? bench::fixed(corvid.instructions - raw.instructions, 1)
                    : "-",
               corvid.note + (raw.note.empty() ? "" : " raw: " + raw.note)});
    if (counts) counts << all[i].pair << '\t' << figure(corvid) << '\t'
                       << figure(raw) << '\n';
  }
  bench::publish("Instructions per call, counted by callgrind", table,
                 table_path);
}

int count_all(const std::string& dumps, const std::string& table_path,
              const std::string& counts_path) {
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
  report(all, counted, table_path, counts_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  const std::string counts_path = bench::take_option(argc, argv, "counts");
  std::string dumps = bench::take_option(argc, argv, "dumps");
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
      return exec_under_callgrind(options, dumps);
    }
    std::printf("callgrind's dumps are in %s\n", dumps.c_str());
    return count_all(dumps, table_path, counts_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "instructions per call: %s (run as root)\n", e.what());
    return 1;
  }
}
