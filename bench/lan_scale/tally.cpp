/*
 * Sorts each received tag into delivered, duplicate or stray, using one seen flag per sender and
 * sequence.
 */
#include "tally.h"

#include "protocol.h"

Tally::Tally(int senders, long broadcasts_each)
    : seen_(static_cast<std::size_t>(senders),
            std::vector<bool>(static_cast<std::size_t>(broadcasts_each))) {}

void Tally::record(const unsigned char* data) {
  int sender = 0;
  std::uint32_t sequence = 0;
  read_tag(data, sender, sequence);
  // The sender test must come first, as the second indexes with it. With 300 broadcasts each,
  // sequence 300 is already a stray.
  if (sender >= static_cast<int>(seen_.size()) ||
      sequence >= seen_[sender].size()) {
    ++strays_;
    return;
  }
  if (seen_[sender][sequence]) {
    ++duplicates_;
    return;
  }
  seen_[sender][sequence] = true;
  ++delivered_;
}
