// One trial of the undeliverable-datagram measurement: a host in its own
// namespace that polls until a poll returns 0, fifty times a second, while
// one peer sends it data and a third machine sends it datagrams of an
// unknown kind, which a poll takes and does not deliver.
#pragma once

#include <string>

#include "lan.h"

namespace soak {

struct Trial_Plan {
  double data_rate = 0;  // datagrams a second
  double junk_rate = 0;
  double seconds = 0;    // of sending; the host drains for a while after
};

struct Trial_Result {
  long long data_sent = 0, data_taken = 0, junk_sent = 0;
  long long buffer_drops = 0;  // the host's namespace's RcvbufErrors
  double taken_per_drain = 0;  // mean over the frames that found data
  double share_per_drain = 0;  // of the data waiting when the drain began
  double drains_cut_short = 0;  // share of drains that left data waiting
  double latency_mean_ms = 0, latency_p99_ms = 0, latency_max_ms = 0;
};

// The library must be loaded in lan.host(0)'s namespace, which this process
// is in; the peers send from hosts 1 and 2.
Trial_Result run_trial(const lan::Lan& lan, const Trial_Plan& plan);

}  // namespace soak
