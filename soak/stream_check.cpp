#include "stream_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace soak {

namespace {

using Key = std::tuple<int, int, std::uint32_t>;

Key key_of(const Tag& tag) { return {tag.sender, tag.type, tag.sequence}; }

long long duplicates(const std::vector<Tag>& tags) {
  std::set<Key> seen;
  long long repeated = 0;
  for (const Tag& tag : tags)
    if (!seen.insert(key_of(tag)).second) ++repeated;
  return repeated;
}

// Greedy: each delivered datagram is matched to its first arrival after the
// previous match. One that has none came out of the kernel's order, or was
// never on the wire.
void match(const std::vector<Tag>& delivered, const std::vector<Tag>& arrived,
           Stream_Check& c) {
  std::map<Key, std::vector<std::size_t>> where;
  for (std::size_t i = 0; i < arrived.size(); ++i) where[key_of(arrived[i])].push_back(i);
  std::size_t next = 0;
  for (const Tag& tag : delivered) {
    const auto found = where.find(key_of(tag));
    if (found == where.end()) {
      ++c.order_violations;
      continue;
    }
    const std::vector<std::size_t>& positions = found->second;
    const auto at = std::lower_bound(positions.begin(), positions.end(), next);
    if (at == positions.end()) {
      ++c.order_violations;
      continue;
    }
    c.missing += static_cast<long long>(*at - next);
    next = *at + 1;
    ++c.matched;
  }
  c.missing += static_cast<long long>(arrived.size() - next);
}

long long disorder(const std::vector<Tag>& own) {
  long long wrong = 0;
  for (std::size_t i = 1; i < own.size(); ++i)
    if (own[i].sequence <= own[i - 1].sequence) ++wrong;
  return wrong;
}

}  // namespace

Stream_Check check_stream(const std::vector<Tag>& delivered, const std::vector<Tag>& arrived,
                          int own_id) {
  std::vector<Tag> own, others;
  for (const Tag& tag : delivered) (tag.sender == own_id ? own : others).push_back(tag);
  Stream_Check c;
  c.own = static_cast<long long>(own.size());
  c.others = static_cast<long long>(others.size());
  c.arrived = static_cast<long long>(arrived.size());
  match(others, arrived, c);
  c.own_disorder = disorder(own);
  c.duplicates = duplicates(others);
  c.injected_duplicates = duplicates(arrived);
  return c;
}

bool stream_passes(const Stream_Check& c, long long firewall_drops, long long buffer_drops) {
  return c.order_violations == 0 && c.own_disorder == 0 && c.missing >= firewall_drops &&
         c.missing <= firewall_drops + buffer_drops;
}

}  // namespace soak
