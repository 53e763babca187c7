// One LAN-scale run: a host process in every namespace of the LAN, all
// using one side (the library, or raw sockets), started together and
// summed up when they have all reported. Runs on several LANs can go at the
// same time, in step, so that the machine's load falls on each alike.
#pragma once

#include <string>
#include <vector>

#include "lan.h"

struct Run_Plan {
  std::string host_program;
  bool raw = false;
  double rate = 30;  // broadcasts per second per host
  double seconds = 10;
  double drain = 1;  // polling goes on this long after the last broadcast
  int shortest = 100, longest = 500;
};

struct Run_Summary {
  int hosts = 0;
  int reported = 0;
  int hosts_with_loss = 0;
  long long sent = 0;
  long long expected = 0;  // every host takes every broadcast, its own too
  long long delivered = 0;
  long long duplicates = 0;
  long long strays = 0;
  long long buffer_drops = 0;   // summed over the hosts' namespaces
  long long backlog_drops = 0;  // the machine's, over the run
  double cpu_seconds = 0;
  double frame_cpu_seconds = 0;  // the frames' broadcasts and polls only
  long long frames = 0;          // summed over the hosts
  int most_in_one_frame = 0;
  double latest_frame_ms = 0;
  long long lost() const { return expected - delivered; }
};

struct Lan_Run {
  const lan::Lan* lan;
  Run_Plan plan;
};

// The runs start their first frame at the same moment; one summary each.
std::vector<Run_Summary> run_lans(const std::vector<Lan_Run>& runs);
