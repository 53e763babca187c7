// One answer line of corvid-host taken apart: "poll 1 key=value ...".
#pragma once

#include <map>
#include <string>

struct Answer {
  std::string line;
  std::string command;
  std::string result;
  std::map<std::string, std::string> fields;

  // The field's value, or "(none)" so that a missing field fails a compare.
  std::string operator[](const std::string& key) const;
  bool delivered() const { return command == "poll" && result == "1"; }
};

Answer parse_answer(const std::string& line);
