// LAN scale: virtual LANs of many namespace hosts on one bridge, each host
// broadcasting at an interactive host's pace and polling, for a bounded
// time. Two such LANs run at the same time and in step, every host of one on
// the library and every host of the other on raw sockets, so that whatever
// else the shared machine does falls on both sides alike. The driver stays
// outside; the few datagrams it sends itself, to measure the receive buffer,
// go between sockets made inside a LAN.
//
//   corvid-lan-scale [--hosts=8,32,64] [--seconds=10] [--rate=30]
//   [--rounds=3] [--table=FILE]
//
// Each round runs both sides at once; the two LANs swap sides from one round
// to the next.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "buffer_capacity.h"
#include "lan_run.h"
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

double ratio(double corvid, double raw) { return raw > 0 ? corvid / raw : 0; }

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

// The three tables the runs fill.
struct Report {
  bench::Table runs{{"hosts", "side", "broadcasts sent", "deliveries expected",
                     "delivered", "lost", "hosts with loss",
                     "duplicates, strays", "CPU µs per delivery in frames",
                     "CPU µs per frame between frames (sleep, wake-up)",
                     "CPU µs per delivery, whole run", "receive-buffer drops",
                     "backlog drops (machine)", "most waiting in a frame",
                     "latest frame, ms"}};
  bench::Table ratios{{"hosts", "delivered, corvid / raw",
                       "CPU per delivery in frames, corvid / raw",
                       "in frames, each round", "whole run, corvid / raw"}};
  bench::Table capacity{
      {"data bytes", "datagrams a default receive buffer holds"}};

  void add_run(const Run_Summary& s, const char* side);
  void add_ratio(const Run_Summary& corvid, const Run_Summary& raw,
                 const std::string& by_round);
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

void Report::add_ratio(const Run_Summary& corvid, const Run_Summary& raw,
                       const std::string& by_round) {
  ratios.add(
      {std::to_string(corvid.hosts),
       bench::fixed(ratio(static_cast<double>(corvid.delivered),
                          static_cast<double>(raw.delivered)),
                    4),
       bench::fixed(
           ratio(frame_us_per_delivery(corvid), frame_us_per_delivery(raw)), 3),
       by_round,
       bench::fixed(
           ratio(whole_us_per_delivery(corvid), whole_us_per_delivery(raw)),
           3)});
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

void run_both_sides(int hosts, const Run_Plan& plan, int rounds,
                    Report& report) {
  const lan::Lan one(hosts, "b"), other(hosts, "b");
  if (report.capacity.empty()) measure_capacity(one, plan, report);
  Run_Plan corvid_plan = plan, raw_plan = plan;
  corvid_plan.raw = false;
  raw_plan.raw = true;
  Run_Summary corvid, raw;
  std::string by_round;
  for (int round = 0; round < rounds; ++round) {
    const bool swapped = round % 2 == 1;
    const std::vector<Run_Summary> both = run_lans(
        {{swapped ? &other : &one, corvid_plan},
         {swapped ? &one : &other, raw_plan}});
    show(both[0], "corvid");
    show(both[1], "raw");
    merge(corvid, both[0]);
    merge(raw, both[1]);
    by_round += (by_round.empty() ? "" : ", ") +
                bench::fixed(ratio(frame_us_per_delivery(both[0]),
                                   frame_us_per_delivery(both[1])),
                             3);
  }
  report.add_run(corvid, "corvid");
  report.add_run(raw, "raw");
  report.add_ratio(corvid, raw, by_round);
}

void publish(const Report& report, const Run_Plan& plan, int rounds,
             const std::string& path) {
  const std::string pace =
      bench::fixed(plan.rate, 0) + " broadcasts a second per host of " +
      std::to_string(plan.shortest) + " to " + std::to_string(plan.longest) +
      " bytes for " + bench::fixed(plan.seconds, 0) + " s, " +
      std::to_string(rounds) + " rounds summed";
  bench::publish("LAN scale, " + pace, report.runs, path);
  bench::publish("LAN scale, corvid next to raw sockets", report.ratios, path);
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
    for (int hosts : counts) run_both_sides(hosts, plan, rounds, report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "LAN scale: %s (run as root)\n", e.what());
    return 1;
  }
  publish(report, plan, rounds, table_path);
  return 0;
}
