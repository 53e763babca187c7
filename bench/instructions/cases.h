// What is counted: each per-call benchmark's pair, the export and the raw
// socket call beside it, made the same way as there and on the same world.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Case {
  std::string pair;      // as the per-call benchmark names it
  std::string side;      // "corvid" or "raw"
  std::string function;  // whose instructions are counted, callees included
  // Makes calls calls of function and nothing else that calls it; returns
  // how many of them delivered a datagram (0 for sends).
  std::function<long(int calls)> run;
  // Polls of waiting datagrams should all deliver; every other call none.
  bool delivers = false;
};

std::vector<Case> cases();
