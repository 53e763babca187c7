// What the no-route fallback costs a host: instructions and time per
// broadcast and per poll on machines without a route for 255.255.255.255,
// with 1, 2, 4 and 8 subnets and with 256 and 1024 addresses, beside the
// same machine with a route. Run plainly, the program first starts itself
// under callgrind to count instructions, as corvid-instructions-bench does,
// then times the same frames by the clock; each run makes its own LAN.
// Before each machine is measured the run checks that it is the one meant:
// the route, the addresses listed, the datagrams a broadcast puts out and
// gets back, and under callgrind its sends by the fallback; it fails when
// one differs, or when it cannot count.
//
//   corvid-fallback-bench [--table=FILE] [--dumps=DIR]
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind_costs.h"
#include "cpu.h"
#include "frames.h"
#include "setups.h"
#include "spread.h"
#include "table.h"

namespace {

constexpr const char* Dump_Name = "callgrind.out";
constexpr const char* Counts_Name = "fallback-counts.tsv";
constexpr const char* Library_Object = "libcorvid.so";
// Calls counted under callgrind, as for the per-call instruction counts.
constexpr int Counted_Frames = 1024;
constexpr int Counted_Relists = 2;
// Timed: repetitions of a batch of frames, and reads of the list alone.
constexpr int Repetitions = 31;
constexpr int Timed_Frames = 64;
constexpr int Timed_Relists = 5;

// The C library's function that only the fallback sends by, as callgrind
// names it. Callgrind counts the calls made inside a call it was not
// collecting, though not their instructions, so these are read only from
// the dumps of broadcasts, where nothing else sends by it.
constexpr const char* Fallback_Send = "sendmsg";

using Key = std::pair<std::string, std::string>;  // setup, part

struct Counted {
  double instructions = -1, own = -1;  // per call
  double sends = 0;                    // by the fallback, per call
  std::string note;
};

struct Timed {
  double nanoseconds = -1;  // per call, median of the repetitions
  // Each repetition's time over that of the same machine with a route, timed
  // right after it; on the machine with a route, over its own time again.
  bench::Spread against_route;
  long astray = 0;
};

using Broadcast_Counts = std::map<std::string, Broadcast_Count>;

// One machine after the other on one LAN; measure gets each setup and part;
// false when a machine is not what it should be.
template <typename Measure>
bool each_setup(Fallback_World& world, Broadcast_Counts& counted, Measure&& measure) {
  for (std::size_t i = 0; i < setups().size(); ++i) {
    const Setup& setup = setups()[i];
    make_setup(*world.lan, i);
    std::string wrong = setup_mismatch(*world.lan, setup);
    const Broadcast_Count one = count_one_broadcast();
    if (wrong.empty() && (one.out != setup.datagrams || one.back != setup.datagrams))
      wrong = std::to_string(one.out) + " datagrams out a broadcast and " +
              std::to_string(one.back) + " back, not " + std::to_string(setup.datagrams);
    if (!wrong.empty()) {
      std::fprintf(stderr, "fallback benchmark: %s: %s\n", setup.name.c_str(), wrong.c_str());
      return false;
    }
    counted[setup.name] = one;
    for (Part part : Parts) measure(setup, part);
  }
  return true;
}

// Each of these calls takes a second's wait.
bool after_a_pause(Part part) { return part == Part::Relist || part == Part::Paused; }

std::string this_program() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program");
  return std::string(self, static_cast<std::size_t>(n));
}

// Runs this program under callgrind and waits for it; whether it counted.
bool count_under_callgrind(const std::string& dumps) {
  std::vector<std::string> words = {"valgrind",
                                    "--tool=callgrind",
                                    "--compress-strings=no",
                                    "--compress-pos=no",
                                    "--callgrind-out-file=" + dumps + "/" + Dump_Name,
                                    this_program(),
                                    "--dumps=" + dumps};
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start callgrind");
  if (child == 0) {
    execvp(args[0], args.data());
    std::perror("valgrind");
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double per_call(long long total, long calls) {
  return static_cast<double>(total) / static_cast<double>(calls);
}

Counted from_dump(const Dump& dump, const std::string& trigger, const Setup& setup, Part part,
                  const Frames_Run& run) {
  Counted c;
  const Function_Cost cost = dump.cost_of(export_of(part));
  if (dump.trigger != trigger)
    c.note = "dump of " + dump.trigger;
  else if (run.calls == 0 || cost.calls != run.calls)
    c.note = std::to_string(cost.calls) + " calls of " + export_of(part);
  if (!c.note.empty()) return c;
  c.instructions = per_call(cost.inclusive, run.calls);
  c.own = per_call(dump.spent_in(Library_Object), run.calls);
  c.sends = per_call(dump.cost_of(Fallback_Send).calls, run.calls);
  if (part == Part::Broadcast && c.sends != setup.fallback_sends)
    c.note = "sent by the fallback " + bench::fixed(c.sends, 2) + " times a broadcast, not " +
             std::to_string(setup.fallback_sends);
  if (run.astray > 0)
    c.note += (c.note.empty() ? "" : "; ") + std::to_string(run.astray) + " frames astray";
  return c;
}

struct Counted_Run {
  const Setup* setup;
  Part part;
  Frames_Run run;
};

// Under callgrind: each setup's parts between a zeroing and a dump, then
// the counts to dumps/Counts_Name.
int count_all(const std::string& dumps) {
  Fallback_World world;
  Broadcast_Counts broadcasts;
  std::vector<Counted_Run> runs;
  const bool made =
      make_fallback_world(world) &&
      each_setup(world, broadcasts, [&](const Setup& setup, Part part) {
        CALLGRIND_ZERO_STATS;
        const std::string trigger = setup.name + "/" + name_of(part);
        runs.push_back(
            {&setup, part,
             run_frames(world, part, after_a_pause(part) ? Counted_Relists : Counted_Frames,
                        Meter::Callgrind)});
        CALLGRIND_DUMP_STATS_AT(trigger.c_str());
      });
  end_fallback_world(world);
  if (!made) return 1;
  std::ofstream counts(dumps + "/" + Counts_Name);
  bool all_counted = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Counted_Run& r = runs[i];
    const Counted c =
        from_dump(read_dump(dumps + "/" + Dump_Name + "." + std::to_string(i + 1)),
                  r.setup->name + "/" + name_of(r.part), *r.setup, r.part, r.run);
    // A machine whose broadcasts the fallback did not send as it should is
    // not the one its row names.
    all_counted = all_counted && c.instructions >= 0 &&
                  (r.part != Part::Broadcast || c.sends == r.setup->fallback_sends);
    counts << r.setup->name << '\t' << name_of(r.part) << '\t' << c.instructions << '\t'
           << c.own << '\t' << c.sends << '\t' << c.note << '\n';
  }
  return all_counted ? 0 : 1;
}

std::map<Key, Counted> read_counts(const std::string& path) {
  std::map<Key, Counted> all;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    Key key;
    Counted c;
    std::string number;
    std::getline(fields, key.first, '\t');
    std::getline(fields, key.second, '\t');
    double* numbers[] = {&c.instructions, &c.own, &c.sends};
    for (double* n : numbers)
      if (std::getline(fields, number, '\t')) *n = std::stod(number);
    std::getline(fields, c.note);
    all[key] = c;
  }
  return all;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

double nanoseconds_per_call(const Frames_Run& run) {
  return run.seconds * 1e9 / static_cast<double>(run.calls);
}

// The machine's load drifts from one row to the next, so each repetition
// on a machine without a route is followed by one on the same machine with
// its route back, and each on the machine with a route by another there,
// whose ratios are the noise of that comparison; the broadcasts after a
// pause are compared on the machine itself.
bool time_all(std::map<Key, Timed>& timed, Broadcast_Counts& broadcasts) {
  Fallback_World world;
  const bool made = make_fallback_world(world) &&
                    each_setup(world, broadcasts, [&](const Setup& setup, Part part) {
                      const bool paused = after_a_pause(part);
                      std::vector<double> each, ratios;
                      Timed& t = timed[{setup.name, name_of(part)}];
                      for (int r = 0; r < (paused ? Timed_Relists : Repetitions); ++r) {
                        const Frames_Run run =
                            run_frames(world, part, paused ? 1 : Timed_Frames, Meter::Clock);
                        each.push_back(nanoseconds_per_call(run));
                        t.astray += run.astray;
                        if (paused) continue;
                        if (!setup.routed) give_route(*world.lan, true);
                        const Frames_Run routed =
                            run_frames(world, part, Timed_Frames, Meter::Clock);
                        if (!setup.routed) give_route(*world.lan, false);
                        ratios.push_back(each.back() / nanoseconds_per_call(routed));
                        t.astray += routed.astray;
                      }
                      t.nanoseconds = median(each);
                      t.against_route = bench::spread_of(ratios);
                    });
  end_fallback_world(world);
  return made;
}

std::string figure(double value, int decimals = 1) {
  return value < 0 ? "-" : bench::fixed(value, decimals);
}

std::string with_own(const std::map<Key, Counted>& counts, const Key& key) {
  const auto found = counts.find(key);
  if (found == counts.end() || found->second.instructions < 0) return "-";
  return figure(found->second.instructions) + " (" + figure(found->second.own) + ")";
}

const Counted* counted(const std::map<Key, Counted>& counts, const std::string& setup,
                       Part part) {
  const auto found = counts.find({setup, name_of(part)});
  return found == counts.end() ? nullptr : &found->second;
}

bench::Table instruction_table(const std::map<Key, Counted>& counts,
                               const Broadcast_Counts& broadcasts) {
  std::vector<std::string> columns = {
      "machine", "datagrams a broadcast: out / back to host 0 / sent by the fallback"};
  for (Part part : Parts) columns.push_back(std::string(name_of(part)) + " (corvid's own)");
  columns.push_back("notes");
  bench::Table table(columns);
  for (const Setup& setup : setups()) {
    const Counted* sent = counted(counts, setup.name, Part::Broadcast);
    const auto one = broadcasts.find(setup.name);
    std::vector<std::string> row = {
        setup.name, one == broadcasts.end() ? "-"
                                            : std::to_string(one->second.out) + " / " +
                                                  std::to_string(one->second.back) + " / " +
                                                  (sent ? figure(sent->sends, 2) : "-")};
    std::string notes;
    for (Part part : Parts) {
      row.push_back(with_own(counts, {setup.name, name_of(part)}));
      if (const Counted* c = counted(counts, setup.name, part))
        if (!c->note.empty()) notes += std::string(notes.empty() ? "" : "; ") + c->note;
    }
    // The list is read once a second, and may be in a broadcast counted
    // among the frames; the broadcast after a pause never reads it.
    const Counted* paused = counted(counts, setup.name, Part::Paused);
    if (sent && paused && sent->instructions > paused->instructions + 0.5)
      notes += std::string(notes.empty() ? "" : "; ") + "the list read among the broadcasts";
    row.push_back(notes);
    table.add(row);
  }
  return table;
}

// Each call beside the same machine's with a route; the broadcasts after a
// pause side by side, and what reading the list adds is their difference.
bench::Table time_table(const std::map<Key, Timed>& timed) {
  std::vector<std::string> columns = {"machine"};
  for (Part part : Parts) {
    columns.push_back(std::string(name_of(part)) + ", ns");
    if (!after_a_pause(part))
      columns.push_back("÷ the same with a route: median (middle half)");
  }
  columns.push_back("reading the list, ns");
  columns.push_back("frames astray");
  bench::Table table(columns);
  for (const Setup& setup : setups()) {
    std::vector<std::string> row = {setup.name};
    long astray = 0;
    std::map<Part, double> ns;
    for (Part part : Parts) {
      const auto found = timed.find({setup.name, name_of(part)});
      ns[part] = found == timed.end() ? -1 : found->second.nanoseconds;
      row.push_back(figure(ns[part], after_a_pause(part) ? 0 : 1));
      if (!after_a_pause(part))
        row.push_back(found == timed.end() || found->second.against_route.empty
                          ? "-"
                          : figure(found->second.against_route.median, 2) + " (" +
                                bench::middle_half(found->second.against_route, 2) + ")");
      if (found != timed.end()) astray += found->second.astray;
    }
    const bool both = ns[Part::Relist] >= 0 && ns[Part::Paused] >= 0;
    // Below 0 where the pause's own cost varies by more than the reading.
    row.push_back(both ? bench::fixed(ns[Part::Relist] - ns[Part::Paused], 0) : "-");
    row.push_back(std::to_string(astray));
    table.add(row);
  }
  return table;
}

int measure(const std::string& dumps, const std::string& table_path) {
  std::printf("counting instructions under callgrind; its dumps are in %s\n", dumps.c_str());
  if (!count_under_callgrind(dumps)) {
    std::fprintf(stderr, "fallback benchmark: callgrind's run failed\n");
    return 1;
  }
  const std::map<Key, Counted> counts = read_counts(dumps + "/" + Counts_Name);
  std::printf("pinned to processor %d\n", bench::pin_to_one_cpu());
  std::map<Key, Timed> timed;
  Broadcast_Counts broadcasts;
  if (!time_all(timed, broadcasts)) return 1;
  bench::publish("No-route fallback, instructions per call, counted by callgrind",
                 instruction_table(counts, broadcasts), table_path);
  bench::publish("No-route fallback, time per call, median of " + std::to_string(Repetitions) +
                     " repetitions of " + std::to_string(Timed_Frames) +
                     " frames (after a pause: of " + std::to_string(Timed_Relists) + ")",
                 time_table(timed), table_path,
                 "With a route, \"÷ the same with a route\" is the machine timed twice, "
                 "repetition by repetition: the noise that the other rows' ratios are read "
                 "against.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  std::string dumps = bench::take_option(argc, argv, "dumps");
  try {
    if (RUNNING_ON_VALGRIND) return count_all(dumps);
    if (dumps.empty()) {
      char made[] = "/tmp/corvid-callgrind.XXXXXX";
      if (!mkdtemp(made)) throw std::runtime_error("cannot make a directory");
      dumps = made;
    }
    return measure(dumps, table_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fallback benchmark: %s (run as root)\n", e.what());
    return 1;
  }
}
