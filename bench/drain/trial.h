// One drain trial: a fresh receiver on host 0, the flood from host 1 at an
// offered rate for a fixed time, and what of it was taken off the socket.
#pragma once

#include <cstdint>
#include <vector>

#include "receiver.h"

struct Trial_Setup {
  const char* receiver_host;  // namespace name; the calling thread is inside
  std::uint32_t receiver_address;
  std::vector<int> sender_sockets;  // made in the sender's namespace
  double seconds;
  int receiver_cpu;  // the processor the calling thread is pinned to, or -1
};

struct Trial_Result {
  std::int64_t sent = 0;
  std::int64_t taken = 0;
  double seconds = 0;
  bool lossless() const { return taken == sent; }
  double sent_rate() const { return static_cast<double>(sent) / seconds; }
  double taken_rate() const { return static_cast<double>(taken) / seconds; }
};

// rate 0 floods flat out. A receiver that cannot be opened yields no sends.
Trial_Result run_trial(const Trial_Setup& setup, Side side, double rate);
