// One host of the LAN-scale run, started by corvid-lan-scale inside its own
// namespace. At an interactive host's pace it broadcasts once a frame and
// then polls until nothing is waiting; it stops by itself after the run.
//
//   corvid-lan-host corvid|raw NAMESPACE INDEX HOSTS RATE SECONDS DRAIN MIN MAX
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "lan.h"
#include "clock.h"
#include "cpu.h"
#include "host_endpoint.h"
#include "protocol.h"
#include "tally.h"
#include "transport/wire.h"
#include "udp_counters.h"

namespace {

constexpr double Settle_Seconds = 0.1;
constexpr int Settle_Polls_A_Millisecond = 64;

struct Plan {
  bool raw;
  std::string name;
  int index, hosts;
  double rate, seconds, drain;
  int shortest, longest;
  long broadcasts() const { return static_cast<long>(rate * seconds + 0.5); }
};

bool parse(int argc, char** argv, Plan& plan) {
  if (argc != 10) return false;
  const std::string mode = argv[1];
  plan = {mode == "raw",      argv[2],
          std::atoi(argv[3]), std::atoi(argv[4]),
          std::atof(argv[5]), std::atof(argv[6]),
          std::atof(argv[7]), std::atoi(argv[8]),
          std::atoi(argv[9])};
  return (mode == "raw" || mode == "corvid") && plan.hosts > 0 &&
         plan.rate > 0 && plan.shortest >= static_cast<int>(Tag_Size) &&
         plan.longest >= plan.shortest &&
         plan.longest <= static_cast<int>(Max_Send_Data);
}

void say(const std::string& line) { std::cout << line << std::endl; }

bool hear(const std::string& word, std::string& rest) {
  std::string line;
  if (!std::getline(std::cin, line) || line.rfind(word, 0) != 0) return false;
  rest = line.substr(word.size());
  return true;
}

unsigned char host_buffer[Receive_Buffer_Size];

// Polls until a poll delivers nothing, as a host's frame loop does.
int take_all(Host_Endpoint& endpoint, Tally& tally) {
  int taken = 0;
  while (endpoint.take(host_buffer)) {
    tally.record(host_buffer + Header_Size);
    ++taken;
  }
  return taken;
}

// Every host listens by now, so their address probes are all on the way:
// take them before the run. A poll that takes a probe returns 0, so polling
// until a 0 would take only one of them a frame.
void settle(Host_Endpoint& endpoint) {
  const double end = bench::now_seconds() + Settle_Seconds;
  while (bench::now_seconds() < end) {
    for (int i = 0; i < Settle_Polls_A_Millisecond; ++i)
      endpoint.take(host_buffer);
    bench::sleep_until(bench::now_seconds() + 0.001);
  }
}

Host_Report run(const Plan& plan, Host_Endpoint& endpoint, double t0) {
  Host_Report report;
  report.index = plan.index;
  Tally tally(plan.hosts, plan.broadcasts());
  std::mt19937 random(static_cast<unsigned>(plan.index + 1));
  std::uniform_int_distribution<int> length(plan.shortest, plan.longest);
  unsigned char datagram[Send_Buffer_Size];
  const double period = 1 / plan.rate;
  // Hosts keep their own phase in the frame, as unsynchronised machines do.
  const double first = t0 + period * plan.index / plan.hosts;
  const double end = t0 + plan.seconds + plan.drain;
  const long long drops_before = udp_receive_buffer_errors();
  const double cpu_before = bench::cpu_seconds();
  for (long frame = 0; first + frame * period < end; ++frame) {
    const double due = first + frame * period;
    bench::sleep_until(due);
    const double frame_start = bench::cpu_seconds();
    report.latest_frame_ms =
        std::max(report.latest_frame_ms, (bench::now_seconds() - due) * 1000);
    if (frame < plan.broadcasts()) {
      write_tag(datagram + 1, plan.index, static_cast<std::uint32_t>(frame));
      endpoint.broadcast(datagram, length(random));
      ++report.sent;
    }
    report.most_in_one_frame =
        std::max(report.most_in_one_frame, take_all(endpoint, tally));
    report.frame_cpu_seconds += bench::cpu_seconds() - frame_start;
    ++report.frames;
  }
  report.cpu_seconds = bench::cpu_seconds() - cpu_before;
  report.buffer_drops = udp_receive_buffer_errors() - drops_before;
  report.delivered = tally.delivered();
  report.duplicates = tally.duplicates();
  report.strays = tally.strays();
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  if (!parse(argc, argv, plan)) {
    std::fprintf(stderr,
                 "usage: corvid-lan-host corvid|raw NAMESPACE INDEX HOSTS "
                 "RATE SECONDS DRAIN MIN MAX\n");
    return 2;
  }
  if (!lan::in_test_namespace()) {
    std::fprintf(
        stderr,
        "corvid-lan-host: refusing to send outside a benchmark namespace\n");
    return 2;
  }
  Host_Endpoint endpoint(plan.raw, plan.name);
  if (!endpoint.ok()) {
    std::fprintf(stderr, "corvid-lan-host %d: cannot open and listen\n",
                 plan.index);
    return 1;
  }
  say(Listening_Line);
  std::string rest;
  if (!hear(Settle_Line, rest)) return 1;
  settle(endpoint);
  say(Ready_Line);
  if (!hear(Go_Word, rest)) return 1;
  say(report_line(run(plan, endpoint, std::atof(rest.c_str()))));
  return 0;
}
