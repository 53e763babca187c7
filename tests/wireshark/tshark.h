// tshark with the dissector loaded, reading a capture file: no network.
#pragma once

#include <string>
#include <vector>

struct Decoded {
  int status = -1;  // tshark's exit status
  std::string errors;
  std::vector<std::vector<std::string>> rows;  // one a frame, fields in order
};

// The frames that match filter, with each field's values joined by ";".
Decoded decode(const std::string& capture, const std::string& filter,
               const std::vector<std::string>& fields);
