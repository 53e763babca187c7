// corvid-trace.log as the tracer's log writes it, on a scripted clock into a
// file held in memory: the line that counts empty polls, and the bound,
// tested to the byte without a file of 64 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fakes.h"
#include "totals.h"
#include "trace_log.h"

namespace {

using trace::Line;

class Trace_Log : public ::testing::Test {
 protected:
  void open_log(std::uint64_t found_bytes) {
    fake::found_bytes = found_bytes;
    fake::appended.clear();
    fake::set_clock(0);
    ASSERT_TRUE(trace::log_open("corvid-trace.log"));
  }
  void TearDown() override { trace::log_close(); }

  // A call's line, as calls.cpp writes one, if the log still takes lines.
  static void call_line(const char* text) {
    Line line;
    if (!trace::log_begin(line)) return;
    put_text(line, text);
    trace::log_event(line);
  }
  // The totals, as the unload writes them.
  static void totals_line() {
    Line line;
    if (!trace::log_begin_final(line)) return;
    trace::describe_totals(line);
    trace::log_final(line);
  }
};

std::string stamp(const char* time) {
  return std::string(time) + " [" + std::to_string(fake::Process_Id) + "] ";
}

std::string stamped(const char* time, const std::string& text) {
  return stamp(time) + text + "\n";
}

// A run of empty polls is dated by its first poll, however long it lasts,
// and a run that follows a line is dated afresh.
TEST_F(Trace_Log, EmptyPollsAreDatedByTheFirstOfTheirRun) {
  const std::string polls = "_IPX_Get_Outstanding_Buffer95(buffer) = 0, ";
  struct Step {
    int at_ms;
    const char* call;  // nullptr for an empty poll
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::string log;
  } cases[] = {
      {"one poll",
       {{1500, nullptr}, {2000, "_IPX_Initialise() = 1"}},
       stamped("12:00:02.000", polls + "1 empty poll since 12:00:01.500") +
           stamped("12:00:02.000", "_IPX_Initialise() = 1")},
      {"polls over a minute",
       {{1500, nullptr},
        {30250, nullptr},
        {61999, nullptr},
        {62000, "_IPX_Initialise() = 1"}},
       stamped("12:01:02.000", polls + "3 empty polls since 12:00:01.500") +
           stamped("12:01:02.000", "_IPX_Initialise() = 1")},
      {"a run after a line",
       {{1000, nullptr},
        {2000, nullptr},
        {3000, "A"},
        {4000, nullptr},
        {5000, nullptr},
        {6000, "B"}},
       stamped("12:00:03.000", polls + "2 empty polls since 12:00:01.000") +
           stamped("12:00:03.000", "A") +
           stamped("12:00:06.000", polls + "2 empty polls since 12:00:04.000") +
           stamped("12:00:06.000", "B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_log(0);
    for (const Step& step : c.steps) {
      fake::set_clock(step.at_ms);
      if (step.call)
        call_line(step.call);
      else
        trace::log_empty_poll();
    }
    EXPECT_EQ(fake::appended, c.log);
    trace::log_close();
  }
}

// Calls are traced while their lines end within the traced bound, the room
// kept below 64 MiB for the last lines; the first line that would reach into
// it is not written, and the line that says tracing stopped takes its place.
// That line and the totals go into the kept room while they fit, so that
// nothing ever passes 64 MiB.
TEST_F(Trace_Log, StopsAtItsBoundWithTheLineThatSaysSo) {
  const char* const Call = "_IPX_Initialise() = 1";
  const std::string call = stamped("12:00:00.000", Call);
  const std::uint64_t Call_Bytes = call.size();
  constexpr std::uint64_t Traced_Bound =
      trace::Log_Limit_Bytes - trace::Log_Final_Room;
  const auto stop_line = [](std::uint64_t file_bytes) {
    return stamped("12:00:00.000",
                   "log full (" + std::to_string(file_bytes) +
                       " bytes): tracing stops here; the calls still go to "
                       "the library");
  };
  // Any file size near the bound has as many digits as the bound.
  const std::uint64_t Stop_Bytes = stop_line(trace::Log_Limit_Bytes).size();
  const struct {
    const char* what;
    std::uint64_t found_bytes;
    std::uint64_t traced;  // call lines written before the stop
    bool stop_line, totals_line;
  } cases[] = {
      {"room for three lines to the byte", Traced_Bound - 3 * Call_Bytes, 3,
       true, true},
      {"a byte short of a fourth line", Traced_Bound - 4 * Call_Bytes + 1, 3,
       true, true},
      {"a byte short of the first line", Traced_Bound - Call_Bytes + 1, 0, true,
       true},
      {"at the traced bound", Traced_Bound, 0, true, true},
      {"room for the stop line to the byte",
       trace::Log_Limit_Bytes - Stop_Bytes, 0, true, false},
      {"a byte short of the stop line", trace::Log_Limit_Bytes - Stop_Bytes + 1,
       0, false, false},
      {"at 64 MiB", trace::Log_Limit_Bytes, 0, false, false},
      {"past 64 MiB", trace::Log_Limit_Bytes + 1000, 0, false, false},
  };
  constexpr int Calls = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_log(c.found_bytes);
    for (int i = 0; i < Calls; ++i) call_line(Call);
    totals_line();

    std::string expected;
    for (std::uint64_t i = 0; i < c.traced; ++i) expected += call;
    if (c.stop_line)
      expected += stop_line(c.found_bytes + c.traced * Call_Bytes);
    EXPECT_EQ(fake::appended.substr(0, expected.size()), expected);
    const std::string rest =
        fake::appended.substr(std::min(expected.size(), fake::appended.size()));
    if (c.totals_line) {
      EXPECT_EQ(rest.rfind(stamp("12:00:00.000") + "unload after ", 0), 0u)
          << rest;
      EXPECT_EQ(rest.find('\n'), rest.size() - 1)
          << "the totals and nothing more: " << rest;
    } else {
      EXPECT_EQ(rest, "");
    }
    trace::log_close();
  }
}

// A log that cannot be written, as on a full file system, or one that is
// full, is told on stderr once: the log itself says nothing then (before,
// the first ended empty and in silence). A disk that fills in a line leaves
// the log with whole lines, those before it; and the totals at unload,
// which would fail alike, tell it no second time (before, the line stayed
// cut and the notice came twice).
TEST_F(Trace_Log, SaysOnStderrOnceWhenItsLogCannotBeWrittenOrIsFull) {
  const std::string call = stamped("12:00:00.000", "_IPX_Initialise() = 1");
  const std::string cannot =
      "corvid-trace: cannot write to its log (is the disk full?): tracing stops here; the "
      "calls still go to the library\n";
  const struct {
    const char* what;
    std::uint64_t found_bytes, room;
    std::string told;
    std::string log;  // the appended lines, then the stop line and totals if
    bool more;        // more
  } cases[] = {
      {"writes refused", 0, 0, cannot, "", false},
      {"the disk full in the second line", 0, call.size() + 10, cannot, call, false},
      {"the disk full in the first line of a log found with lines", 4000, 10, cannot, "",
       false},
      {"the disk full in the second line of a log found with lines", 4000, call.size() + 1,
       cannot, call, false},
      {"the disk full at the end of the third line", 0, 3 * call.size(), cannot,
       call + call + call, false},
      {"full", trace::Log_Limit_Bytes - trace::Log_Final_Room, fake::Unbounded,
       "corvid-trace: its log is full (64 MiB): tracing stops here; the calls still go to "
       "the library\n",
       "", true},
      {"room to spare", 0, fake::Unbounded, "", call + call + call, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_log(c.found_bytes);
    fake::noticed.clear();
    fake::room = c.room;
    for (int i = 0; i < 3; ++i) call_line("_IPX_Initialise() = 1");
    totals_line();
    fake::room = fake::Unbounded;
    EXPECT_EQ(fake::noticed, c.told);
    EXPECT_EQ(fake::found_bytes, c.found_bytes) << "lines of earlier runs lost";
    EXPECT_EQ(fake::appended.substr(0, c.log.size()), c.log);
    if (!c.more) {
      EXPECT_EQ(fake::appended.size(), c.log.size()) << fake::appended;
    }
    EXPECT_TRUE(fake::appended.empty() || fake::appended.back() == '\n')
        << "a line left cut: " << fake::appended;
    trace::log_close();
  }
}

// A run that starts while others hold the log takes the first numbered one
// that nobody holds, so that no two processes append to one file at once.
TEST_F(Trace_Log, TakesTheFirstLogThatNoOtherProcessHolds) {
  const struct {
    const char* what;
    std::set<std::string> held;
    std::string opened;  // "" for none
  } cases[] = {
      {"none held", {}, "/game/corvid-trace.log"},
      {"the first held", {"/game/corvid-trace.log"},
       "/game/corvid-trace.2.log"},
      {"a gap",
       {"/game/corvid-trace.log", "/game/corvid-trace.2.log",
        "/game/corvid-trace.4.log"},
       "/game/corvid-trace.3.log"},
      {"the first free again", {"/game/corvid-trace.2.log"},
       "/game/corvid-trace.log"},
      {"eight held, the ninth free",
       {"/game/corvid-trace.log", "/game/corvid-trace.2.log",
        "/game/corvid-trace.3.log", "/game/corvid-trace.4.log",
        "/game/corvid-trace.5.log", "/game/corvid-trace.6.log",
        "/game/corvid-trace.7.log", "/game/corvid-trace.8.log"},
       "/game/corvid-trace.9.log"},
      {"all nine held",
       {"/game/corvid-trace.log", "/game/corvid-trace.2.log",
        "/game/corvid-trace.3.log", "/game/corvid-trace.4.log",
        "/game/corvid-trace.5.log", "/game/corvid-trace.6.log",
        "/game/corvid-trace.7.log", "/game/corvid-trace.8.log",
        "/game/corvid-trace.9.log"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::held = c.held;
    fake::found_bytes = 0;
    fake::opened.clear();
    fake::appended.clear();
    EXPECT_EQ(trace::log_open("/game/corvid-trace.log"), !c.opened.empty());
    EXPECT_EQ(fake::opened, c.opened);
    call_line("_IPX_Initialise() = 1");
    EXPECT_EQ(fake::appended.empty(), c.opened.empty()) << fake::appended;
    trace::log_close();
  }
  fake::held.clear();
}

}  // namespace
