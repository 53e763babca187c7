#include "udp_counters.h"

#include <fstream>
#include <sstream>
#include <string>

long long udp_receive_buffer_errors() {
  // Two "Udp:" lines: the counters' names, then their values.
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values, line;
  while (std::getline(snmp, line))
    if (line.rfind("Udp:", 0) == 0) (names.empty() ? names : values) = line;
  std::istringstream name_words(names), value_words(values);
  std::string name, value;
  while (name_words >> name && value_words >> value)
    if (name == "RcvbufErrors") return std::stoll(value);
  return -1;
}
