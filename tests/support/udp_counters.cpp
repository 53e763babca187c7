#include "udp_counters.h"

#include <fstream>
#include <sstream>

#include "netns.h"

namespace {

// thread-self, not self: this thread may be in a namespace of its own.
std::map<std::string, long long> counters_here(const std::string& protocol) {
  // Two lines per protocol: the counters' names, then their values.
  std::ifstream snmp("/proc/thread-self/net/snmp");
  std::string names, values;
  for (std::string line; values.empty() && std::getline(snmp, line);)
    if (line.rfind(protocol + ":", 0) == 0) (names.empty() ? names : values) = line;
  std::istringstream name_words(names), value_words(values);
  std::string name, value;
  name_words >> name;  // the protocol's own name, on both lines
  value_words >> value;
  std::map<std::string, long long> counters;
  while (name_words >> name && value_words >> value)
    counters[name] = std::stoll(value);
  return counters;
}

}  // namespace

std::map<std::string, long long> snmp_counters(const std::string& ns,
                                               const std::string& protocol) {
  if (ns.empty()) return counters_here(protocol);
  const lan::Thread_Inside inside(ns);
  return counters_here(protocol);
}

long long udp_receive_buffer_errors() {
  const std::map<std::string, long long> udp = snmp_counters("", "Udp");
  const auto errors = udp.find("RcvbufErrors");
  return errors == udp.end() ? -1 : errors->second;
}
