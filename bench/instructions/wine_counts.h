// The Windows build's instructions per call, counted by callgrind under
// Wine: corvid-instructions-counter.exe makes the calls on a namespace LAN
// of its own, and its dumps are read here.
#pragma once

#include <string>
#include <vector>

struct Wine_Count {
  std::string pair;
  std::string function;
  // Per call, callees included: Wine's Winsock in user space and the
  // counter's loop around the call; -1 when it could not be counted.
  double instructions = -1;
  double own = -1;  // of those, in corvid.dll's image
  std::string note;
};

struct Wine_Counts {
  // Whether a Windows build was given to count; without one, why is all
  // there is.
  bool wanted = false;
  std::string why_not;  // empty when counted
  std::vector<Wine_Count> counts;
};

// Counts calls calls of each budgeted pair; dumps go under dumps/wine.
Wine_Counts count_under_wine(const std::string& dumps, int calls);
