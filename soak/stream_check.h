// The soak's checks of one host's delivered stream against the arrivals at
// its interface, as pure functions over records.
#pragma once

#include <vector>

#include "stream_payload.h"

namespace soak {

struct Stream_Check {
  long long own = 0, others = 0, arrived = 0;
  long long matched = 0;
  long long missing = 0;           // arrivals never delivered
  long long order_violations = 0;  // deliveries with no arrival left to match
  long long own_disorder = 0;      // own broadcasts out of order or repeated
  long long duplicates = 0, injected_duplicates = 0;
};

Stream_Check check_stream(const std::vector<Tag>& delivered, const std::vector<Tag>& arrived,
                          int own_id);

// The others' datagrams came in the kernel's order, each at most as often
// as it arrived, the host's own in the order sent; and what is missing is
// all dropped by the firewall or by the full receive buffer.
bool stream_passes(const Stream_Check& check, long long firewall_drops,
                   long long buffer_drops);

}  // namespace soak
