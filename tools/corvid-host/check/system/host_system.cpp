// What both platforms read alike of the host system.
#include "check/system/host_system.h"

#include <sstream>

namespace host {

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", addresses in
// hex as the kernel stores them, so all ones in either byte order.
std::optional<std::string> broadcast_route_device(std::istream& route_table) {
  std::string line;
  std::getline(route_table, line);
  while (std::getline(route_table, line)) {
    std::istringstream fields(line);
    std::string device, destination, skip, mask;
    if (!(fields >> device >> destination >> skip >> skip >> skip >> skip >> skip >> mask))
      continue;
    if (destination == "FFFFFFFF" && mask == "FFFFFFFF") return device;
  }
  return std::nullopt;
}

}  // namespace host
