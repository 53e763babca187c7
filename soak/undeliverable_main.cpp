// Measures what datagrams that a poll takes but does not deliver cost a host
// that polls until a poll returns 0, fifty times a second: data from one
// peer at R datagrams a second, datagrams of an unknown kind from a third
// machine at J a second. Prints a Markdown table; scripts/soak
// --undeliverable runs it.
//
//   corvid-soak-undeliverable [--seconds=S] [--data=R,R,...] [--junk=J,J,...]
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "lan.h"
#include "undeliverable_run.h"

namespace {

std::vector<double> list_of(const std::string& text) {
  std::vector<double> values;
  std::istringstream words(text);
  for (std::string word; std::getline(words, word, ',');) values.push_back(std::atof(word.c_str()));
  return values;
}

struct Options {
  double seconds = 10;
  std::vector<double> data{100, 300, 1000};
  std::vector<double> junk{0, 10, 25, 45, 50, 55, 100};
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--seconds=", 0) == 0) o.seconds = std::atof(a.c_str() + 10);
    else if (a.rfind("--data=", 0) == 0) o.data = list_of(a.substr(7));
    else if (a.rfind("--junk=", 0) == 0) o.junk = list_of(a.substr(7));
    else return false;
  }
  return o.seconds > 0 && !o.data.empty() && !o.junk.empty();
}

void print_row(double r, double j, const soak::Trial_Result& t) {
  std::printf("| %.0f | %.0f | %lld | %lld | %lld | %lld | %.1f | %.0f%% | %.0f%% | %.1f | %.1f | %.1f |\n",
              r, j, t.data_sent, t.data_taken, t.data_sent - t.data_taken, t.buffer_drops,
              t.taken_per_drain, 100 * t.share_per_drain, 100 * t.drains_cut_short,
              t.latency_mean_ms, t.latency_p99_ms, t.latency_max_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: corvid-soak-undeliverable [--seconds=S] [--data=R,...] [--junk=J,...]\n");
    return 2;
  }
  lan::Lan lan(3, "b");
  if (!lan::enter(lan.host(0))) {
    std::fprintf(stderr, "cannot enter %s\n", lan.host(0).c_str());
    return 1;
  }
  std::printf("%.0f s of sending each, then 3 s of draining; the host polls until 0 fifty times a second.\n\n",
              options.seconds);
  std::printf("| data/s | junk/s | data sent | data taken | data lost | receive-buffer drops |"
              " taken per drain | share of waiting data taken per drain | drains cut short |"
              " latency mean ms | p99 ms | max ms |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
  bool all_ran = true;
  for (double r : options.data)
    for (double j : options.junk) {
      const soak::Trial_Result t = soak::run_trial(lan, {r, j, options.seconds});
      all_ran = all_ran && t.data_sent > 0;
      print_row(r, j, t);
    }
  return all_ran ? 0 : 1;
}
