// How far a figure moves between the rounds of one run: its median and the
// middle half of its values, and whether a ratio's middle half clears a
// budget or the band that two identical sides show against each other.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Spread {
  double low = 0, q1 = 0, median = 0, q3 = 0, high = 0;
  bool empty = true;
};

// Quartiles interpolated between the sorted values.
Spread spread_of(std::vector<double> values);
// "Q1 to Q3" with decimals, or "-" when there are no values.
std::string middle_half(const Spread& s, int decimals);

// Against an upper budget: within only if the whole middle half is, over
// only if the whole of it is past, unclear when it straddles the budget.
enum class Verdict { Within, Over, Unclear, None };
Verdict against_budget(const Spread& ratio, double budget);
const char* verdict_text(Verdict v);

// Where a ratio's middle half lies beside the A/A band's: clear of it on
// either side, or overlapping it, when the difference is not told from
// the noise.
std::string against_band(const Spread& ratio, const Spread& band);

}  // namespace bench
