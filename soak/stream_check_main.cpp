// Checks one soak host's delivered stream against what its observer saw
// arrive at its interface (see stream_check.h), and prints the figures.
//
//   corvid-soak-check HOST_RECORDS OBSERVED_RECORDS ID FIREWALL_DROPS RCVBUF_ERRORS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "stream_check.h"

namespace {

std::vector<soak::Tag> read_records(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  std::vector<soak::Tag> tags;
  for (std::size_t at = 0; at + soak::Record_Size <= bytes.size(); at += soak::Record_Size)
    tags.push_back(soak::read_record(bytes.data() + at));
  return tags;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: corvid-soak-check HOST_RECORDS OBSERVED_RECORDS ID "
                         "FIREWALL_DROPS RCVBUF_ERRORS\n");
    return 2;
  }
  const soak::Stream_Check c =
      soak::check_stream(read_records(argv[1]), read_records(argv[2]), std::atoi(argv[3]));
  std::printf("own=%lld others=%lld arrived=%lld matched=%lld missing=%lld "
              "order_violations=%lld own_disorder=%lld duplicates=%lld "
              "injected_duplicates=%lld\n",
              c.own, c.others, c.arrived, c.matched, c.missing, c.order_violations,
              c.own_disorder, c.duplicates, c.injected_duplicates);
  return soak::stream_passes(c, std::atoll(argv[4]), std::atoll(argv[5])) ? 0 : 1;
}
