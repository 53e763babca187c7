// The flood from another namespace host: a few threads, each with its own
// socket, sending the same directed datagrams at a paced rate or flat out.
#pragma once

#include <cstdint>
#include <vector>

struct Offer {
  double rate;  // datagrams per second over all threads; 0 sends flat out
  double start_seconds;
  double end_seconds;
  std::uint32_t destination;  // network byte order
  std::uint32_t trial;        // first four data bytes, to tell trials apart
  int receiver_cpu;           // kept free for the receiving loop; -1 none
};

// Sends from every socket in its own thread; returns how many sends the
// kernel accepted.
std::int64_t send_offer(const std::vector<int>& sockets, const Offer& offer);
