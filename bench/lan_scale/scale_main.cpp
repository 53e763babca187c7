// LAN scale: virtual LANs of many namespace hosts on one bridge, each host
// broadcasting at an interactive host's pace and polling, for a bounded
// time. Three such LANs run at the same time and in step, every host of one
// on the library and every host of the other two on raw sockets, so that
// whatever else the shared machine does falls on all sides alike; the two
// raw LANs' ratio is the band of noise that the library's ratio to raw
// sockets is read against. The driver stays outside; the few datagrams it
// sends itself, to measure the receive buffer, go between sockets made
// inside a LAN.
//
//   corvid-lan-scale [--hosts=8,32,64] [--seconds=10] [--rate=30]
//   [--rounds=3] [--table=FILE]
//
// Each round runs all sides at once; the LANs pass the sides on from one
// round to the next.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "buffer_capacity.h"
#include "lan_run.h"
#include "spread.h"
#include "table.h"

namespace {

std::string beside_this_program(const std::string& file) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program's directory");
  const std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + file;
}

std::vector<int> host_counts(const std::string& list) {
  std::vector<int> counts;
  std::istringstream words(list);
  for (std::string word; std::getline(words, word, ',');)
    counts.push_back(std::stoi(word));
  return counts;
}

std::string option_or(int& argc, char** argv, const char* name,
                      const char* fallback) {
  const std::string value = bench::take_option(argc, argv, name);
  return value.empty() ? fallback : value;
}

double per_delivery_us(double cpu_seconds, const Run_Summary& s) {
  return s.delivered > 0 ? cpu_seconds * 1e6 / static_cast<double>(s.delivered)
                         : 0;
}

// What the frames' broadcasts and polls cost, which is what differs between
// the sides; the sleeps between frames cost each host the same every frame.
double frame_us_per_delivery(const Run_Summary& s) {
  return per_delivery_us(s.frame_cpu_seconds, s);
}

double whole_us_per_delivery(const Run_Summary& s) {
  return per_delivery_us(s.cpu_seconds, s);
}

double outside_frames_us_per_frame(const Run_Summary& s) {
  return s.frames > 0 ? (s.cpu_seconds - s.frame_cpu_seconds) * 1e6 /
                            static_cast<double>(s.frames)
                      : 0;
}

double frame_us_per_frame(const Run_Summary& s) {
  return s.frames > 0 ? s.frame_cpu_seconds * 1e6 / static_cast<double>(s.frames) : 0;
}

double whole_us_per_frame(const Run_Summary& s) {
  return s.frames > 0 ? s.cpu_seconds * 1e6 / static_cast<double>(s.frames) : 0;
}

double ratio(double corvid, double raw) { return raw > 0 ? corvid / raw : 0; }

// The sides, in the order of the tables: the raw sockets' second LAN is the
// first one's twin.
constexpr const char* Side_Names[] = {"corvid", "raw", "raw again"};
constexpr int Sides = 3;

// Rounds of one side summed up; hosts with loss are the most in one round.
void merge(Run_Summary& into, const Run_Summary& s) {
  into.hosts = s.hosts;
  into.reported += s.reported;
  into.hosts_with_loss = std::max(into.hosts_with_loss, s.hosts_with_loss);
  into.sent += s.sent;
  into.expected += s.expected;
  into.delivered += s.delivered;
  into.duplicates += s.duplicates;
  into.strays += s.strays;
  into.buffer_drops += s.buffer_drops;
  into.backlog_drops += s.backlog_drops;
  into.cpu_seconds += s.cpu_seconds;
  into.frame_cpu_seconds += s.frame_cpu_seconds;
  into.frames += s.frames;
  into.most_in_one_frame = std::max(into.most_in_one_frame, s.most_in_one_frame);
  into.latest_frame_ms = std::max(into.latest_frame_ms, s.latest_frame_ms);
}

void show(const Run_Summary& s, const char* side) {
  std::printf(
      "%d hosts, %s: sent %lld, delivered %lld of %lld, lost %lld, "
      "%d reported, duplicates %lld, strays %lld, cpu %.3f s, in frames "
      "%.3f s (%.2f us per delivery)\n",
      s.hosts, side, s.sent, s.delivered, s.expected, s.lost(), s.reported,
      s.duplicates, s.strays, s.cpu_seconds, s.frame_cpu_seconds,
      frame_us_per_delivery(s));
  std::fflush(stdout);
}

// A CPU figure of each round, by side.
using Per_Frame = double (*)(const Run_Summary&);

struct Figure_Rounds {
  const char* name;
  Per_Frame of;
};

constexpr Figure_Rounds Cpu_Figures[] = {
    {"CPU µs per frame, in frames (broadcast and polls)", frame_us_per_frame},
    {"CPU µs per frame, whole run (with sleep and wake-up)", whole_us_per_frame}};

// The three tables the runs fill, and what the ratios moved by.
struct Report {
  bench::Table runs{{"hosts", "side", "broadcasts sent", "deliveries expected",
                     "delivered", "lost", "hosts with loss",
                     "duplicates, strays", "CPU µs per delivery in frames",
                     "CPU µs per frame between frames (sleep, wake-up)",
                     "CPU µs per delivery, whole run", "receive-buffer drops",
                     "backlog drops (machine)", "most waiting in a frame",
                     "latest frame, ms"}};
  bench::Table ratios{{"hosts", "figure", "corvid, median of rounds", "raw, median of rounds",
                       "corvid / raw, median", "corvid / raw, middle half of rounds",
                       "raw again / raw (noise), middle half", "corvid / raw beside the noise",
                       "corvid − raw, µs per frame: median (middle half)"}};
  bench::Table capacity{
      {"data bytes", "datagrams a default receive buffer holds"}};
  std::string moved;  // a sentence for each number of hosts

  void add_run(const Run_Summary& s, const char* side);
  void add_ratios(const std::vector<std::vector<Run_Summary>>& rounds,
                  const Run_Summary& corvid, const Run_Summary& raw);
};

void Report::add_run(const Run_Summary& s, const char* side) {
  const double loss = 100 * ratio(static_cast<double>(s.lost()),
                                  static_cast<double>(s.expected));
  runs.add({std::to_string(s.hosts), side, std::to_string(s.sent),
            std::to_string(s.expected), std::to_string(s.delivered),
            std::to_string(s.lost()) + " (" + bench::fixed(loss, 3) + "%)",
            std::to_string(s.hosts_with_loss) + "/" + std::to_string(s.hosts),
            std::to_string(s.duplicates) + ", " + std::to_string(s.strays),
            bench::fixed(frame_us_per_delivery(s), 2),
            bench::fixed(outside_frames_us_per_frame(s), 1),
            bench::fixed(whole_us_per_delivery(s), 2),
            std::to_string(s.buffer_drops),
            std::to_string(s.backlog_drops),
            std::to_string(s.most_in_one_frame),
            bench::fixed(s.latest_frame_ms, 1)});
}

// rounds: each round's summaries, by side; corvid and raw: the rounds summed.
void Report::add_ratios(const std::vector<std::vector<Run_Summary>>& rounds,
                        const Run_Summary& corvid, const Run_Summary& raw) {
  const std::string hosts = std::to_string(corvid.hosts);
  for (const Figure_Rounds& figure : Cpu_Figures) {
    std::vector<double> own[2], of_raw, of_twin, gap;
    for (const std::vector<Run_Summary>& round : rounds) {
      const double c = figure.of(round[0]), r = figure.of(round[1]), t = figure.of(round[2]);
      own[0].push_back(c);
      own[1].push_back(r);
      if (r <= 0) continue;
      of_raw.push_back(c / r);
      of_twin.push_back(t / r);
      gap.push_back(c - r);
    }
    const bench::Spread ratio_spread = bench::spread_of(of_raw),
                        band = bench::spread_of(of_twin), difference = bench::spread_of(gap);
    ratios.add(
        {hosts, figure.name, bench::fixed(bench::spread_of(own[0]).median, 1),
         bench::fixed(bench::spread_of(own[1]).median, 1), bench::fixed(ratio_spread.median, 3),
         bench::middle_half(ratio_spread, 3), bench::middle_half(band, 3),
         bench::against_band(ratio_spread, band),
         bench::fixed(difference.median, 1) + " (" + bench::middle_half(difference, 1) + ")"});
    if (figure.of != frame_us_per_frame) continue;
    moved += "At " + hosts + " hosts, over " + std::to_string(of_raw.size()) +
             " rounds, corvid / raw in frames moved from " + bench::fixed(ratio_spread.low, 3) +
             " to " + bench::fixed(ratio_spread.high, 3) + ", raw again / raw from " +
             bench::fixed(band.low, 3) + " to " + bench::fixed(band.high, 3) +
             "; corvid − raw was " + bench::fixed(difference.median, 1) +
             " µs of CPU a frame in the median round (from " + bench::fixed(difference.low, 1) +
             " to " + bench::fixed(difference.high, 1) + "), of raw's " +
             bench::fixed(bench::spread_of(own[1]).median, 1) + " µs.\n";
  }
  ratios.add(
      {hosts, "deliveries, all rounds", std::to_string(corvid.delivered),
       std::to_string(raw.delivered),
       bench::fixed(
           ratio(static_cast<double>(corvid.delivered), static_cast<double>(raw.delivered)), 4),
       "-", "-", "-", "-"});
}

// On the LAN of the first run, before any host holds port 8054.
void measure_capacity(const lan::Lan& lan, const Run_Plan& plan,
                      Report& report) {
  if (lan.hosts() < 2) return;
  for (int length :
       {plan.shortest, (plan.shortest + plan.longest) / 2, plan.longest})
    report.capacity.add({std::to_string(length),
                         std::to_string(receive_buffer_capacity(lan, length))});
}

void run_all_sides(int hosts, const Run_Plan& plan, int rounds, Report& report) {
  const lan::Lan lans[Sides] = {lan::Lan(hosts, "b"), lan::Lan(hosts, "b"),
                                lan::Lan(hosts, "b")};
  if (report.capacity.empty()) measure_capacity(lans[0], plan, report);
  Run_Plan plans[Sides] = {plan, plan, plan};
  plans[0].raw = false;
  plans[1].raw = plans[2].raw = true;
  Run_Summary summed[Sides];
  std::vector<std::vector<Run_Summary>> by_round;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Lan_Run> runs;
    for (int side = 0; side < Sides; ++side)
      runs.push_back({&lans[(round + side) % Sides], plans[side]});
    by_round.push_back(run_lans(runs));
    for (int side = 0; side < Sides; ++side) {
      show(by_round.back()[static_cast<std::size_t>(side)], Side_Names[side]);
      merge(summed[side], by_round.back()[static_cast<std::size_t>(side)]);
    }
  }
  for (int side = 0; side < Sides; ++side) report.add_run(summed[side], Side_Names[side]);
  report.add_ratios(by_round, summed[0], summed[1]);
}

constexpr const char* What_The_Ratios_Measure =
    "CPU per frame is a host process's own CPU time, user and kernel (the kernel's work for "
    "its sends included), averaged over the LAN's hosts and their frames, the second of polls "
    "after the last broadcast among them: in frames, from the start of each frame's broadcast "
    "to the poll that finds nothing; whole run, with the sleeps and wake-ups between frames. "
    "Each round gives one ratio of corvid's LAN to the raw sockets' LAN that ran beside it; "
    "raw again / raw is that of the two raw LANs of the same round, and shows how far two "
    "sides that make the same calls move apart.\n";

void publish(const Report& report, const Run_Plan& plan, int rounds,
             const std::string& path) {
  const std::string pace =
      bench::fixed(plan.rate, 0) + " broadcasts a second per host of " +
      std::to_string(plan.shortest) + " to " + std::to_string(plan.longest) +
      " bytes for " + bench::fixed(plan.seconds, 0) + " s, " +
      std::to_string(rounds) + " rounds summed";
  bench::publish("LAN scale, " + pace, report.runs, path);
  bench::publish("LAN scale, corvid next to raw sockets, " + std::to_string(rounds) + " rounds",
                 report.ratios, path, What_The_Ratios_Measure + report.moved);
  bench::publish("Receive buffer: what may wait between two polls",
                 report.capacity, path);
}

}  // namespace

int main(int argc, char** argv) {
  // A host that died must not take the driver with it on the next write.
  signal(SIGPIPE, SIG_IGN);
  const std::string table_path = bench::take_option(argc, argv, "table");
  const std::vector<int> counts =
      host_counts(option_or(argc, argv, "hosts", "8,32,64"));
  Run_Plan plan;
  plan.seconds = std::stod(option_or(argc, argv, "seconds", "10"));
  plan.rate = std::stod(option_or(argc, argv, "rate", "30"));
  const int rounds = std::max(1, std::stoi(option_or(argc, argv, "rounds", "3")));
  Report report;
  try {
    plan.host_program = beside_this_program("corvid-lan-host");
    for (int hosts : counts) run_all_sides(hosts, plan, rounds, report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "LAN scale: %s (run as root)\n", e.what());
    return 1;
  }
  publish(report, plan, rounds, table_path);
  return 0;
}
