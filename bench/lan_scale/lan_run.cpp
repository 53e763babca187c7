#include "lan_run.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "clock.h"
#include "host_child.h"
#include "protocol.h"

namespace {

constexpr double Answer_Seconds = 15;
constexpr double Start_Lead_Seconds = 0.2;

using Children = std::vector<std::unique_ptr<Host_Child>>;

std::string number(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

Children start_hosts(const lan::Lan& lan, const Run_Plan& plan) {
  Children hosts;
  for (int i = 0; i < lan.hosts(); ++i)
    hosts.push_back(std::make_unique<Host_Child>(
        lan.host(i),
        std::vector<std::string>{
            plan.host_program, plan.raw ? "raw" : "corvid", lan.host(i),
            std::to_string(i), std::to_string(lan.hosts()), number(plan.rate),
            number(plan.seconds), number(plan.drain),
            std::to_string(plan.shortest), std::to_string(plan.longest)}));
  return hosts;
}

// Every host answers with the expected line before the deadline.
bool all_say(Children& hosts, const char* expected, double deadline) {
  bool all = true;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const auto line = hosts[i]->read_line(deadline);
    if (!line || *line != expected) {
      std::fprintf(stderr, "host %zu did not say %s\n", i, expected);
      all = false;
    }
  }
  return all;
}

// Datagrams the kernel dropped for want of room in a processor's backlog.
long long backlog_drops() {
  std::ifstream stat("/proc/net/softnet_stat");
  long long total = 0;
  std::string processed, dropped;
  std::string rest;
  while (stat >> processed >> dropped) {
    total += std::stoll(dropped, nullptr, 16);
    std::getline(stat, rest);
  }
  return total;
}

void add(Run_Summary& summary, const Host_Report& r) {
  ++summary.reported;
  summary.sent += r.sent;
  summary.delivered += r.delivered;
  summary.duplicates += r.duplicates;
  summary.strays += r.strays;
  summary.buffer_drops += r.buffer_drops;
  summary.cpu_seconds += r.cpu_seconds;
  summary.most_in_one_frame =
      std::max(summary.most_in_one_frame, r.most_in_one_frame);
  summary.latest_frame_ms =
      std::max(summary.latest_frame_ms, r.latest_frame_ms);
}

}  // namespace

Run_Summary run_lan(const lan::Lan& lan, const Run_Plan& plan) {
  Run_Summary summary;
  summary.hosts = lan.hosts();
  Children hosts = start_hosts(lan, plan);
  if (!all_say(hosts, Listening_Line, bench::now_seconds() + Answer_Seconds))
    return summary;
  for (auto& host : hosts) host->say(Settle_Line);
  if (!all_say(hosts, Ready_Line, bench::now_seconds() + Answer_Seconds))
    return summary;
  const long long backlog_before = backlog_drops();
  const double t0 = bench::now_seconds() + Start_Lead_Seconds;
  for (auto& host : hosts) host->say(std::string(Go_Word) + " " + number(t0));
  const double deadline = t0 + plan.seconds + plan.drain + Answer_Seconds;
  std::vector<long long> delivered_by(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    Host_Report report;
    const auto line = hosts[i]->read_line(deadline);
    if (line && parse_report(*line, report))
      add(summary, report);
    else
      std::fprintf(stderr, "host %zu sent no report\n", i);
    delivered_by[i] = report.delivered;
  }
  summary.backlog_drops = backlog_drops() - backlog_before;
  summary.expected = summary.sent * summary.hosts;
  for (long long delivered : delivered_by)
    if (delivered < summary.sent) ++summary.hosts_with_loss;
  return summary;
}
