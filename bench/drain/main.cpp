// Drain rate: how many datagrams a second one host's poll loop takes off its
// socket without loss, next to a raw recvfrom loop on the same traffic, with
// a flood from another namespace host. Both sides run the same trials, in
// turn, on the same socket address.
//
//   corvid-drain-bench [--table=FILE]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "lan.h"
#include "cpu.h"
#include "search.h"
#include "table.h"

namespace {

constexpr double Trial_Seconds = 0.25;
constexpr int Rounds = 5;
// Enough senders to outrun one receiving loop, with processors left for the
// receiver and the kernel.
constexpr long Most_Senders = 12;
constexpr long Cores_Kept = 3;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  const char* name;
  double Drain_Figures::*field;
};

bench::Table table_of(const std::vector<Drain_Figures>& corvid,
                      const std::vector<Drain_Figures>& raw) {
  const auto median_of = [](const std::vector<Drain_Figures>& rounds,
                            double Drain_Figures::*field) {
    std::vector<double> values;
    for (const Drain_Figures& f : rounds) values.push_back(f.*field);
    return median(values);
  };
  const auto bound = [](const std::vector<Drain_Figures>& rounds) {
    return std::count_if(
               rounds.begin(), rounds.end(),
               [](const Drain_Figures& f) { return f.sender_bound; }) *
               2 >
           static_cast<long>(rounds.size());
  };
  bench::Table table(
      {"figure", "corvid poll loop", "raw recvfrom loop", "ratio"});
  const Row rows[] = {
      {"highest rate taken without loss", &Drain_Figures::lossless},
      {"taken under a flat-out flood", &Drain_Figures::flood_taken},
      {"offered by the flat-out flood", &Drain_Figures::flood_sent}};
  for (const Row& row : rows) {
    const double c = median_of(corvid, row.field),
                 r = median_of(raw, row.field);
    // What the senders offered says nothing of the receiving loops, and a
    // flood taken whole only that the senders were slower.
    const bool of_receiver = row.field != &Drain_Figures::flood_sent;
    table.add({row.name,
               (of_receiver && bound(corvid) ? "at least " : "") +
                   bench::fixed(c / 1000, 1) + "k/s",
               (of_receiver && bound(raw) ? "at least " : "") +
                   bench::fixed(r / 1000, 1) + "k/s",
               of_receiver && r > 0 ? bench::fixed(c / r, 3) : "-"});
  }
  return table;
}

int sender_count() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp(cores - Cores_Kept, 1L, Most_Senders));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  try {
    lan::Lan lan(2, "b");
    if (!lan::enter(lan.host(0)) || !lan::in_test_namespace())
      throw std::runtime_error("cannot enter the benchmark namespace");
    // The receiving loop keeps a processor to itself: sharing one with a
    // sender made single trials lose datagrams at random.
    const int receiver_cpu = bench::pin_to_one_cpu();
    Trial_Setup setup{
        lan.host(0).c_str(), lan.address_bits(0), {}, Trial_Seconds, receiver_cpu};
    for (int i = 0; i < sender_count(); ++i)
      setup.sender_sockets.push_back(lan::udp_socket_in(lan.host(1)));
    std::vector<Drain_Figures> corvid, raw;
    for (int round = 0; round < Rounds; ++round) {
      std::printf("round %d\n", round + 1);
      Search c(Side::Corvid), r(Side::Raw);
      // Each side goes first in every other round.
      if (round % 2 == 0)
        search_both(setup, c, r);
      else
        search_both(setup, r, c);
      corvid.push_back(c.figures());
      raw.push_back(r.figures());
    }
    for (int fd : setup.sender_sockets) close(fd);
    bench::publish("Drain rate, 64-byte datagrams from " +
                       std::to_string(setup.sender_sockets.size()) +
                       " sending threads on another host, median of " +
                       std::to_string(Rounds) + " rounds",
                   table_of(corvid, raw), table_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "drain benchmark: %s (run as root)\n", e.what());
    return 1;
  }
  return 0;
}
