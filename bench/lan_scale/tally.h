// What one host received of the run's broadcasts: each sender's sequence
// numbers seen, so that loss and duplicates can be told apart.
#pragma once

#include <cstdint>
#include <vector>

class Tally {
 public:
  Tally(int senders, long broadcasts_each);
  // data: a received broadcast's data, which starts with its tag.
  void record(const unsigned char* data);
  long long delivered() const { return delivered_; }
  long long duplicates() const { return duplicates_; }
  long long strays() const { return strays_; }

 private:
  std::vector<std::vector<bool>> seen_;
  long long delivered_ = 0, duplicates_ = 0, strays_ = 0;
};
