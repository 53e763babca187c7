// The soak host's frame loop: at an interactive host's pace it broadcasts
// once a frame, polls until nothing is waiting, and answers a share of the
// broadcasts it takes with a directed packet to their sender.
#pragma once

#include <cstdio>

#include "load/exports.h"

namespace soak {

struct Host_Plan {
  int id = 0;
  double seconds = 0;  // of sending; draining goes on for a while after it
};

struct Host_Report {
  long long broadcasts_sent = 0;
  long long directed_sent = 0;
  long long handed = 0;  // polls that returned 1
  long long intact = 0;
  long long checksum_failures = 0;
  long long foreign = 0;  // handed, but not a soak payload of the right length
  long long polls = 0;
};

// Drains the address probes that every host sent when it started listening.
void settle(const host::Exports& exports);

// records gets one record for every intact payload, in the order handed.
Host_Report run_host(const host::Exports& exports, const Host_Plan& plan,
                     std::FILE* records);

}  // namespace soak
