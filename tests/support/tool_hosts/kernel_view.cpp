#include "kernel_view.h"

#include "netns.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

std::string output_in(const std::string& ns, const std::string& command) {
  return lan::output_of("ip netns exec " + ns + " " + command);
}

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// Each socket's line reads "sl local_address:port rem_address st
// tx_queue:rx_queue ...", all in hex.
long long udp_bytes_queued(const std::string& ns, std::uint16_t port) {
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::istringstream lines(output_in(ns, "cat /proc/net/udp"));
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = words_of(line);
    if (words.size() < 5 || words[1].size() < 5 ||
        words[1].compare(words[1].size() - 5, 5, wanted) != 0)
      continue;
    const std::size_t colon = words[4].find(':');
    if (colon != std::string::npos)
      return std::stoll(words[4].substr(colon + 1), nullptr, 16);
  }
  return 0;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
