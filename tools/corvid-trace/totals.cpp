#include "totals.h"

namespace trace {

namespace {

struct Totals {
  unsigned long long calls[Call_Count];
  unsigned long long sent, sent_bytes, delivered, delivered_bytes, empty_polls;
  unsigned long long broadcasts, own_delivered;
  unsigned long long polls_after_broadcast;
};

// A program that broadcast once and polled once or twice before it quit
// (a probe, a launcher) had no time to see its broadcast back.
constexpr unsigned long long Polls_To_Judge = 10;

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

void count_call(Call call) {
  ++totals.calls[call];
  if (call == Get_Outstanding_Buffer && totals.broadcasts > 0) ++totals.polls_after_broadcast;
}

void count_sent(int length) {
  ++totals.sent;
  if (length > 0) totals.sent_bytes += static_cast<unsigned>(length);
}

void count_broadcast() { ++totals.broadcasts; }

void count_delivered(int data_length, bool own) {
  ++totals.delivered;
  totals.delivered_bytes += static_cast<unsigned>(data_length);
  if (own) ++totals.own_delivered;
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

// corvid delivers a program's own broadcasts back to it, so a program that
// broadcast and went on polling and never saw one did not get them off this machine
// and back: a firewall that drops UDP port 8054, or broadcasts that leave by
// another adapter than the LAN's.
bool describe_lost_broadcasts(Line& line) {
  const unsigned long long polls = totals.polls_after_broadcast;
  if (totals.broadcasts == 0 || polls < Polls_To_Judge || totals.own_delivered != 0)
    return false;
  put_text(line, "none of the program's ");
  put_decimal(line, as_number(totals.broadcasts));
  put_text(line, totals.broadcasts == 1 ? " broadcast" : " broadcasts");
  put_text(line, " came back to it in ");
  put_decimal(line, as_number(polls));
  put_text(line, polls == 1 ? " poll" : " polls");
  put_text(line,
           ": a firewall may drop UDP port 8054, or the broadcasts leave by "
           "another adapter than the LAN's");
  return true;
}

}  // namespace trace
