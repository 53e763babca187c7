// Checks one soak host's delivered stream against what its observer saw
// arrive at its interface: the others' datagrams must be delivered as a
// subsequence of the arrivals, in their order, and what is missing must be
// accounted for by the firewall's drops and the socket's receive-buffer
// drops. The host's own broadcasts, which come back by loopback, must come
// in the order they were sent, each once.
//
//   corvid-soak-check HOST_RECORDS OBSERVED_RECORDS ID FIREWALL_DROPS RCVBUF_ERRORS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "payload.h"

namespace {

using Key = std::tuple<int, int, std::uint32_t>;

Key key_of(const soak::Tag& tag) { return {tag.sender, tag.type, tag.sequence}; }

std::vector<soak::Tag> read_records(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  std::vector<soak::Tag> tags;
  for (std::size_t at = 0; at + soak::Record_Size <= bytes.size(); at += soak::Record_Size)
    tags.push_back(soak::read_record(bytes.data() + at));
  return tags;
}

long long duplicates(const std::vector<soak::Tag>& tags) {
  std::set<Key> seen;
  long long repeated = 0;
  for (const soak::Tag& tag : tags)
    if (!seen.insert(key_of(tag)).second) ++repeated;
  return repeated;
}

struct Match {
  long long matched = 0, missing = 0, order_violations = 0;
};

// Greedy: each delivered datagram is matched to its first arrival after the
// previous match. One that has none is out of the kernel's order (or was
// never on the wire).
Match match(const std::vector<soak::Tag>& delivered, const std::vector<soak::Tag>& arrived) {
  std::map<Key, std::vector<std::size_t>> where;
  for (std::size_t i = 0; i < arrived.size(); ++i) where[key_of(arrived[i])].push_back(i);
  Match m;
  std::size_t next = 0;
  for (const soak::Tag& tag : delivered) {
    const auto found = where.find(key_of(tag));
    if (found == where.end()) { ++m.order_violations; continue; }
    const auto at = std::lower_bound(found->second.begin(), found->second.end(), next);
    if (at == found->second.end()) { ++m.order_violations; continue; }
    m.missing += static_cast<long long>(*at - next);
    next = *at + 1;
    ++m.matched;
  }
  m.missing += static_cast<long long>(arrived.size() - next);
  return m;
}

// Own broadcasts out of order or repeated.
long long own_disorder(const std::vector<soak::Tag>& own) {
  long long wrong = 0;
  for (std::size_t i = 1; i < own.size(); ++i)
    if (own[i].sequence <= own[i - 1].sequence) ++wrong;
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: corvid-soak-check HOST_RECORDS OBSERVED_RECORDS ID "
                         "FIREWALL_DROPS RCVBUF_ERRORS\n");
    return 2;
  }
  const std::vector<soak::Tag> delivered = read_records(argv[1]);
  const std::vector<soak::Tag> arrived = read_records(argv[2]);
  const int id = std::atoi(argv[3]);
  const long long firewall = std::atoll(argv[4]), rcvbuf = std::atoll(argv[5]);
  std::vector<soak::Tag> own, others;
  for (const soak::Tag& tag : delivered) (tag.sender == id ? own : others).push_back(tag);
  const Match m = match(others, arrived);
  const long long own_wrong = own_disorder(own);
  std::printf("own=%zu others=%zu arrived=%zu matched=%lld missing=%lld "
              "order_violations=%lld own_disorder=%lld duplicates=%lld "
              "injected_duplicates=%lld\n",
              own.size(), others.size(), arrived.size(), m.matched, m.missing,
              m.order_violations, own_wrong, duplicates(others), duplicates(arrived));
  const bool accounted = m.missing >= firewall && m.missing <= firewall + rcvbuf;
  return m.order_violations == 0 && own_wrong == 0 && accounted ? 0 : 1;
}
