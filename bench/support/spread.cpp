#include "spread.h"

#include <algorithm>
#include <cmath>

#include "table.h"

namespace bench {

namespace {

double quantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double part = at - static_cast<double>(below);
  return sorted[below] + part * (sorted[above] - sorted[below]);
}

}  // namespace

Spread spread_of(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.low = values.front();
  s.q1 = quantile(values, 0.25);
  s.median = quantile(values, 0.5);
  s.q3 = quantile(values, 0.75);
  s.high = values.back();
  s.empty = false;
  return s;
}

std::string middle_half(const Spread& s, int decimals) {
  return s.empty ? "-" : fixed(s.q1, decimals) + " to " + fixed(s.q3, decimals);
}

Verdict against_budget(const Spread& ratio, double budget) {
  if (ratio.empty) return Verdict::None;
  if (ratio.q3 <= budget) return Verdict::Within;
  if (ratio.q1 > budget) return Verdict::Over;
  return Verdict::Unclear;
}

const char* verdict_text(Verdict v) {
  switch (v) {
    case Verdict::Within: return "within";
    case Verdict::Over: return "OVER";
    case Verdict::Unclear: return "unclear (spread straddles the budget)";
    case Verdict::None: break;
  }
  return "-";
}

std::string against_band(const Spread& ratio, const Spread& band) {
  if (ratio.empty || band.empty) return "-";
  if (ratio.q1 > band.q3) return "above the band";
  if (ratio.q3 < band.q1) return "below the band";
  return "overlaps the band";
}

}  // namespace bench
