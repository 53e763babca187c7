#include <cstdlib>
#include <string>

#include "child.h"

namespace host {

bool start_child(int seconds) {
  const std::string command = "sleep " + std::to_string(seconds) + " &";
  return std::system(command.c_str()) == 0;
}

}  // namespace host
