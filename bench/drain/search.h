// The search for the highest rate one side takes without loss: bisection of
// the offered rate between nothing and what a flat-out flood offered. The
// two sides' searches advance in turn, so both meet the same drift of the
// machine.
#pragma once

#include "trial.h"

struct Drain_Figures {
  double flood_sent = 0;      // datagrams per second the flood offered
  double flood_taken = 0;     // and what of it was taken off the socket
  double lossless = 0;        // highest rate actually sent and taken whole
  bool sender_bound = false;  // even the flood was taken whole
};

class Search {
 public:
  explicit Search(Side side) : side_(side) {}
  Side side() const { return side_; }
  void take_flood(const Trial_Result& flood);
  bool done() const { return figures_.sender_bound || steps_ == Bisections; }
  double next_rate() const { return (low_ + high_) / 2; }
  void take(const Trial_Result& trial);
  const Drain_Figures& figures() const { return figures_; }

  static constexpr int Bisections = 7;

 private:
  Side side_;
  double low_ = 0, high_ = 0;
  int steps_ = 0;
  Drain_Figures figures_;
};

// One round: a flood and a full search for each side, in turn.
void search_both(const Trial_Setup& setup, Search& first, Search& second);
