#include "search.h"

#include <algorithm>
#include <cstdio>

namespace {

void show(Side side, double offered, const Trial_Result& trial) {
  std::printf("  %-6s offered %9.0f/s sent %9.0f/s taken %9.0f/s %s\n",
              side_name(side), offered, trial.sent_rate(), trial.taken_rate(),
              trial.lossless() ? "lossless" : "lost some");
}

}  // namespace

void Search::take_flood(const Trial_Result& flood) {
  figures_.flood_sent = flood.sent_rate();
  figures_.flood_taken = flood.taken_rate();
  figures_.sender_bound = flood.sent > 0 && flood.lossless();
  if (figures_.sender_bound) figures_.lossless = flood.sent_rate();
  high_ = flood.sent_rate();
}

void Search::take(const Trial_Result& trial) {
  ++steps_;
  if (trial.lossless()) {
    low_ = next_rate();
    figures_.lossless = std::max(figures_.lossless, trial.sent_rate());
  } else {
    high_ = next_rate();
  }
}

void search_both(const Trial_Setup& setup, Search& first, Search& second) {
  for (Search* search : {&first, &second}) {
    const Trial_Result flood = run_trial(setup, search->side(), 0);
    show(search->side(), 0, flood);
    search->take_flood(flood);
  }
  while (!first.done() || !second.done())
    for (Search* search : {&first, &second}) {
      if (search->done()) continue;
      const double rate = search->next_rate();
      const Trial_Result trial = run_trial(setup, search->side(), rate);
      show(search->side(), rate, trial);
      search->take(trial);
    }
}
