/*
 * Starts one process for each host of each LAN and takes them all through the same steps:
 * listening, settle, ready, go, report. A step begins only when the hosts of all runs have
 * answered the one before, so the runs stay together; a missing answer before go ends the whole
 * call early. The reports are then summed into one summary per run, in the order given.
 */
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
// Every run's hosts, in the order of the runs.
using Hosts_Of_Runs = std::vector<Children>;

// Seventeen significant digits let a double survive the trip through text; the stream's default of
// six would turn a t0 of 123456.789 into 123457.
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

// Every host of every run answers with the expected line before the
// deadline.
bool all_say(Hosts_Of_Runs& runs, const char* expected, double deadline) {
  // A failure doesn't end the loop, so one pass names each host that stayed silent.
  bool all = true;
  for (Children& hosts : runs)
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      const auto line = hosts[i]->read_line(deadline);
      if (!line || *line != expected) {
        std::fprintf(stderr, "host %zu did not say %s\n", i, expected);
        all = false;
      }
    }
  return all;
}

void tell_all(Hosts_Of_Runs& runs, const std::string& line) {
  for (Children& hosts : runs)
    for (auto& host : hosts) host->say(line);
}

// Datagrams the kernel dropped for want of room in a processor's backlog.
long long backlog_drops() {
  // One row per processor, in hexadecimal columns: the second counts drops, so 0000001f adds 31.
  // The rest of the row is thrown away so that the next read starts on a new one.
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
  summary.frame_cpu_seconds += r.frame_cpu_seconds;
  summary.frames += r.frames;
  summary.most_in_one_frame =
      std::max(summary.most_in_one_frame, r.most_in_one_frame);
  summary.latest_frame_ms =
      std::max(summary.latest_frame_ms, r.latest_frame_ms);
}

Run_Summary collect(Children& hosts, double deadline) {
  Run_Summary summary;
  summary.hosts = static_cast<int>(hosts.size());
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
  // Needs the full total, so it waits for the loop above. With 8 hosts sending 300 each, sent is
  // 2400 and expected 19200, while a single host without loss has delivered 2400.
  summary.expected = summary.sent * summary.hosts;
  for (long long delivered : delivered_by)
    if (delivered < summary.sent) ++summary.hosts_with_loss;
  return summary;
}

}  // namespace

std::vector<Run_Summary> run_lans(const std::vector<Lan_Run>& runs) {
  std::vector<Run_Summary> summaries(runs.size());
  Hosts_Of_Runs hosts;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // Set before the early returns, so a run that never starts still shows its host count, with
    // zero reported.
    summaries[r].hosts = runs[r].lan->hosts();
    hosts.push_back(start_hosts(*runs[r].lan, runs[r].plan));
  }
  if (!all_say(hosts, Listening_Line, bench::now_seconds() + Answer_Seconds))
    return summaries;
  tell_all(hosts, Settle_Line);
  if (!all_say(hosts, Ready_Line, bench::now_seconds() + Answer_Seconds))
    return summaries;
  // Read after settling, so that drops during the hosts' start-up stay out of the difference.
  const long long backlog_before = backlog_drops();
  // The lead puts t0 in the future, giving the go line time to reach the hosts before their first
  // frame is due.
  const double t0 = bench::now_seconds() + Start_Lead_Seconds;
  tell_all(hosts, std::string(Go_Word) + " " + number(t0));
  // The longest run sets the deadline for all: 10 s plus 1 s of drain allows until t0 + 26.
  double deadline = t0 + Answer_Seconds;
  for (const Lan_Run& run : runs)
    deadline = std::max(deadline, t0 + run.plan.seconds + run.plan.drain +
                                      Answer_Seconds);
  for (std::size_t r = 0; r < runs.size(); ++r)
    summaries[r] = collect(hosts[r], deadline);
  // The machine's counter: what runs at the same time share.
  const long long backlog = backlog_drops() - backlog_before;
  for (Run_Summary& summary : summaries) summary.backlog_drops = backlog;
  return summaries;
}
