#include "totals.h"

namespace trace {

namespace {

struct Totals {
  unsigned long long calls[Call_Count];
  unsigned long long sent, sent_bytes, delivered, delivered_bytes, empty_polls;
};

Totals totals{};

long long as_number(unsigned long long count) {
  return static_cast<long long>(count);
}

unsigned long long all_calls() {
  unsigned long long sum = 0;
  for (unsigned long long count : totals.calls) sum += count;
  return sum;
}

void put_count(Line& line, unsigned long long count, const char* what,
               unsigned long long bytes) {
  put_decimal(line, as_number(count));
  put_text(line, what);
  put_decimal(line, as_number(bytes));
  put_text(line, " data bytes)");
}

}  // namespace

void count_call(Call call) { ++totals.calls[call]; }

void count_sent(int length) {
  ++totals.sent;
  if (length > 0) totals.sent_bytes += static_cast<unsigned>(length);
}

void count_delivered(int data_length) {
  ++totals.delivered;
  totals.delivered_bytes += static_cast<unsigned>(data_length);
}

void count_empty_poll() { ++totals.empty_polls; }

void describe_totals(Line& line) {
  put_text(line, "unload after ");
  put_decimal(line, as_number(all_calls()));
  put_text(line, " calls:");
  for (int call = 0; call < Call_Count; ++call) {
    put_text(line, call == 0 ? " " : ", ");
    put_text(line, Call_Names[call]);
    put_char(line, ' ');
    put_decimal(line, as_number(totals.calls[call]));
  }
  put_text(line, "; ");
  put_count(line, totals.delivered, " delivered (", totals.delivered_bytes);
  put_text(line, ", ");
  put_decimal(line, as_number(totals.empty_polls));
  put_text(line, " empty polls, ");
  put_count(line, totals.sent, " sent (", totals.sent_bytes);
}

}  // namespace trace
