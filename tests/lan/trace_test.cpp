// corvid-trace in place of the driver, in a folder of its own with the corvid
// library beside it, as a user sets it up: a host's session through it on the
// namespace LAN goes on unchanged, and corvid-trace.log beside it shows every
// call with its arguments and result as the host saw them. Without a usable
// library every call returns 0 and the log says why; the log stops at its
// bound and says so; runs at once each take a log of their own, whole and
// bounded.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "lan_fixture.h"
#include "trace_log.h"

namespace {

namespace fs = std::filesystem;

std::string traced_build(Platform platform) {
  return platform == Platform::Wine ? CORVID_TRACE_DLL : CORVID_TRACE;
}

std::string real_name(Platform platform) {
  return platform == Platform::Wine ? "corvid.dll" : "libcorvid.so";
}

// The file name of the driver the host program loads.
std::string driver_name(Platform platform) {
  return platform == Platform::Wine ? "ipx-driver.dll" : "libipx-driver.so";
}

// A temporary folder holding the tracer under the name shim and, unless
// library is empty, that file under the corvid library's name.
class Trace_Folder {
 public:
  Trace_Folder(Platform platform, const std::string& shim,
               const std::string& library)
      : platform_(platform), shim_(shim) {
    std::string pattern =
        (fs::temp_directory_path() / "corvid-trace-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
    fs::copy_file(traced_build(platform), path_ + "/" + shim);
    if (!library.empty())
      fs::copy_file(library, path_ + "/" + real_name(platform),
                    fs::copy_options::overwrite_existing);
  }
  ~Trace_Folder() { fs::remove_all(path_); }

  std::string shim() const { return path_ + "/" + shim_; }
  std::string log() const { return path_ + "/" + trace::Log_Name; }
  // corvid-trace.N.log, which a run takes while others hold the ones before.
  std::string log(int n) const {
    return n == 1 ? log() : path_ + "/corvid-trace." + std::to_string(n) + ".log";
  }
  // A file in the folder named as the tracer sees it: Wine maps / to Z:.
  std::string seen(const std::string& file) const {
    if (platform_ == Platform::Linux) return path_ + "/" + file;
    std::string windows = "Z:" + path_ + "/" + file;
    for (char& c : windows)
      if (c == '/') c = '\\';
    return windows;
  }

 private:
  Platform platform_;
  std::string shim_;
  std::string path_;
};

struct Log_Line {
  std::string time;
  std::string pid;
  std::string text;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One line of the log taken apart; a line without a time and a process id
// fails the test.
bool parse_line(std::string line, Log_Line& parsed) {
  static const std::regex stamped(
      R"(^(\d\d:\d\d:\d\d\.\d\d\d) \[(\d+)\] (.*)$)");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::smatch parts;
  if (!std::regex_match(line, parts, stamped)) {
    ADD_FAILURE() << "log line without time and process: " << line;
    return false;
  }
  parsed = {parts[1], parts[2], parts[3]};
  return true;
}

// Every line of the log from byte from on, taken apart.
std::vector<Log_Line> read_log(const std::string& path,
                               std::uint64_t from = 0) {
  std::vector<Log_Line> lines;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  Log_Line parsed;
  for (std::string line; std::getline(in, line);)
    if (parse_line(line, parsed)) lines.push_back(parsed);
  return lines;
}

const std::regex Empty_Polls(
    R"(^_IPX_Get_Outstanding_Buffer95\(buffer\) = 0, (\d+) empty polls? since \d\d:\d\d:\d\d\.\d\d\d$)");

// Data as the log shows it: the first 16 bytes in hex, ".." if there were
// more, and their text beside them when at least half are printable.
std::string shown(const std::string& hex) {
  const std::string first = hex.substr(0, 32);
  std::string text;
  int printable = 0;
  for (std::size_t i = 0; i < first.size(); i += 2) {
    const int byte = std::stoi(first.substr(i, 2), nullptr, 16);
    const bool shown = byte >= 0x20 && byte <= 0x7E && byte != '"';
    printable += shown;
    text += shown ? static_cast<char>(byte) : '.';
  }
  return first + (hex.size() > 32 ? ".." : "") +
         (2 * printable >= static_cast<int>(text.size()) && !text.empty()
              ? " \"" + text + "\""
              : "");
}

// Seconds since the epoch of "2026-12-22 18:42:25.406" in local time.
double local_seconds(const std::string& date_time) {
  std::tm parts{};
  int ms = 0;
  if (std::sscanf(date_time.c_str(), "%d-%d-%d %d:%d:%d.%d", &parts.tm_year,
                  &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec, &ms) != 7)
    return 0;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  return static_cast<double>(std::mktime(&parts)) + ms / 1000.0;
}

double now_seconds() {
  return std::chrono::duration<double>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The process start on a load line, checked to lie between from and now:
// the load line names the run's own process, not the tracer's first call.
void expect_started_between(const std::string& load, double from) {
  static const std::regex started(
      R"( in a process started (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d): )");
  std::smatch at;
  ASSERT_TRUE(std::regex_search(load, at, started)) << load;
  const double start = local_seconds(at[1]);
  // A second either way: the kernel counts a start in ticks, and the clocks
  // are read apart.
  EXPECT_GE(start, from - 1) << load;
  EXPECT_LE(start, now_seconds() + 1) << load;
}

// What one run is expected to leave in the log, built from the host's
// answers as the session goes.
struct Expected_Run {
  std::vector<std::string> lines;
  std::map<std::string, long> calls;
  long delivered = 0, delivered_bytes = 0, sent = 0, sent_bytes = 0;

  void call(const std::string& line) {
    lines.push_back(line);
    ++calls[line.substr(0, line.find('('))];
  }
  // "unload after ..." given the empty polls that the log counted.
  std::string totals(long empty_polls) const;
};

const char* const Call_Order[] = {
    "_IPX_Broadcast_Packet95",
    "_IPX_Start_Listening95",
    "_IPX_Shut_Down95",
    "_IPX_Send_Packet95",
    "_IPX_Open_Socket95",
    "_IPX_Initialise",
    "_IPX_Get_Outstanding_Buffer95",
    "_IPX_Get_Local_Target95",
    "_IPX_Get_Connection_Number95",
    "_IPX_Close_Socket95",
};

std::string Expected_Run::totals(long empty_polls) const {
  const auto count = [&](const std::string& name) {
    const auto found = calls.find(name);
    return (found == calls.end() ? 0 : found->second) +
           (name == "_IPX_Get_Outstanding_Buffer95" ? empty_polls : 0);
  };
  long all = 0;
  std::string each;
  for (const char* name : Call_Order) {
    all += count(name);
    each += std::string(each.empty() ? " " : ", ") + name + " " +
            std::to_string(count(name));
  }
  return "unload after " + std::to_string(all) + " calls:" + each + "; " +
         std::to_string(delivered) + " delivered (" +
         std::to_string(delivered_bytes) + " data bytes), " +
         std::to_string(empty_polls) + " empty polls, " + std::to_string(sent) +
         " sent (" + std::to_string(sent_bytes) + " data bytes)";
}

class Trace_Test : public Lan_Test {
 protected:
  Trace_Test() : Lan_Test(3) {}

  // Host i's tool loads the tracer in folder.
  void trace_host(const Trace_Folder& folder, int i = 0) {
    hosts_.at(i) = std::make_unique<Host_Process>(
        tool_command(platform_of(i), name(i), {folder.shim()}));
  }

  // Asks host 0 and expects call_text, with its result, in the log.
  Answer traced(const std::string& command, const std::string& call_text) {
    const Answer got = ask(0, command);
    std::string line = call_text + " = " + got.result;
    if (got.command == "target" && got.result == "1")
      line += " node=" + got["node"];
    if (got.delivered()) line += " " + packet_text(got);
    // A poll that delivered nothing is only counted, into the next line.
    if (!(got.command == "poll" && got.result == "0")) expected_.call(line);
    return got;
  }

  void traced_send(const std::string& to, const std::string& data_hex) {
    const Answer got =
        traced("send " + to + " " + data_hex,
               "_IPX_Send_Packet95(0, length=" + length_of(data_hex) +
                   " data=" + shown(data_hex) + ", 0, node=" + to + ")");
    EXPECT_EQ(got.line, "send 1");
    count_sent(data_hex);
  }

  void traced_broadcast(const std::string& data_hex) {
    const Answer got =
        traced("broadcast " + data_hex,
               "_IPX_Broadcast_Packet95(length=" + length_of(data_hex) +
                   " data=" + shown(data_hex) + ")");
    EXPECT_EQ(got.line, "broadcast 1");
    count_sent(data_hex);
  }

  Answer traced_poll(int wait_ms) {
    const Answer got = traced("poll " + std::to_string(wait_ms),
                              "_IPX_Get_Outstanding_Buffer95(buffer)");
    if (got.delivered()) {
      ++expected_.delivered;
      expected_.delivered_bytes += static_cast<long>(got["data"].size() / 2);
    }
    return got;
  }

  static std::string length_of(const std::string& hex) {
    return std::to_string(hex.size() / 2);
  }
  void count_sent(const std::string& hex) {
    ++expected_.sent;
    expected_.sent_bytes += static_cast<long>(hex.size() / 2);
  }
  static std::string packet_text(const Answer& got) {
    std::string text;
    for (const char* key :
         {"checksum", "length", "control", "type", "dest_net", "dest_node",
          "dest_socket", "src_net", "src_node", "src_socket"})
      text += std::string(key) + "=" + got[key] + " ";
    return text + "data_length=" + length_of(got["data"]) +
           (got["data"].empty() ? "" : " data=" + shown(got["data"]));
  }

  Expected_Run expected_;
};

// Host 1, with corvid itself, is on the LAN before host 0 listens, so that
// its probe has come and gone, and nothing reaches host 0 unasked.
TEST_F(Trace_Test, LogShowsEveryCallAndResultAsTheHostSawThem) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  ASSERT_NO_FATAL_FAILURE(start(1));
  const double spawned = now_seconds();
  trace_host(folder);

  EXPECT_EQ(traced("initialise", "_IPX_Initialise()").line, "initialise 1");
  EXPECT_EQ(traced("open 0x4545", "_IPX_Open_Socket95(socket=0x4545)").line,
            "open 0");
  EXPECT_EQ(traced("connection", "_IPX_Get_Connection_Number95()").line,
            "connection 1");
  EXPECT_EQ(traced("target 00000005",
                   "_IPX_Get_Local_Target95(network=00000005, 0, 0, node)")
                .line,
            "target 1 node=" + Self_Node);
  EXPECT_EQ(traced("listen", "_IPX_Start_Listening95()").line, "listen 1");
  traced_broadcast(hex_of(text("hello")));
  const Answer own = traced_poll(2000);
  ASSERT_TRUE(own.delivered()) << own.line;
  EXPECT_EQ(own["src_node"], Self_Node);
  EXPECT_EQ(poll(1)["data"], hex_of(text("hello")));
  traced_send(node(1), hex_of(pattern(40)));
  const Answer at_peer = poll(1);
  EXPECT_EQ(at_peer["data"], hex_of(pattern(40))) << at_peer.line;
  expect(1, "send " + node(0) + " pattern:600", "send 1");
  const Answer from_peer = traced_poll(2000);
  ASSERT_TRUE(from_peer.delivered()) << from_peer.line;
  EXPECT_EQ(from_peer["src_node"], node(1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(traced("poll", "").line, "poll 0");
  EXPECT_EQ(traced("close", "_IPX_Close_Socket95(socket=0x0000)").line,
            "close 1");
  EXPECT_EQ(traced("connection", "_IPX_Get_Connection_Number95()").line,
            "connection 0");
  EXPECT_EQ(traced("shutdown", "_IPX_Shut_Down95()").line, "shutdown 1");
  restart(0);

  const std::vector<Log_Line> log = read_log(folder.log());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().text.rfind("corvid-trace ", 0), 0u) << log.front().text;
  const std::string loaded =
      " at " + folder.seen(driver_name(platform)) + " in a process started ";
  EXPECT_NE(log.front().text.find(loaded), std::string::npos)
      << log.front().text;
  expect_started_between(log.front().text, spawned);
  EXPECT_TRUE(ends_with(log.front().text,
                        ": loaded " + folder.seen(real_name(platform))))
      << log.front().text;

  std::vector<std::string> calls;
  long empty_polls = 0;
  std::string before_close;
  for (std::size_t i = 1; i + 1 < log.size(); ++i) {
    EXPECT_EQ(log[i].pid, log.front().pid) << log[i].text;
    std::smatch count;
    if (std::regex_match(log[i].text, count, Empty_Polls)) {
      empty_polls += std::stol(count[1]);
      EXPECT_FALSE(std::regex_match(log[i + 1].text, Empty_Polls))
          << "empty polls not counted into one line: " << log[i + 1].text;
      if (log[i + 1].text.rfind("_IPX_Close_Socket95", 0) == 0)
        before_close = count[1];
    } else {
      calls.push_back(log[i].text);
    }
  }
  EXPECT_EQ(calls, expected_.lines);
  EXPECT_EQ(before_close, "3") << "the three single polls before the close";
  EXPECT_EQ(log.back().text, expected_.totals(empty_polls));
}

// A folder as users get it wrong: every call answers 0, which no host takes
// for an open socket or a packet, and the first line of the log says why.
TEST_F(Trace_Test, WithoutUsableLibraryEveryCallReturnsZeroAndTheLogSaysWhy) {
  const Platform platform = platform_of(0);
  const bool wine = platform == Platform::Wine;
  const struct {
    const char* what;
    std::string shim;
    std::string library;
    std::string reason;
  } cases[] = {
      {"no library beside it", driver_name(platform), "",
       wine ? "error 126" : "cannot open shared object file"},
      {"a library that lacks a call", driver_name(platform),
       wine ? "" : PARTIAL_LIBRARY, wine ? "" : "(it lacks _IPX_Shut_Down95)"},
      {"the tracer under the library's name", real_name(platform), "",
       "(it is corvid-trace itself, not the corvid library)"},
  };
  const struct {
    const char* command;
    const char* answer;
    const char* call;
  } calls[] = {
      {"initialise", "initialise 0", "_IPX_Initialise() = 0"},
      {"open 0x4545", "open 0", "_IPX_Open_Socket95(socket=0x4545) = 0"},
      {"listen", "listen 0", "_IPX_Start_Listening95() = 0"},
      {"connection", "connection 0", "_IPX_Get_Connection_Number95() = 0"},
      {"target 00000005", "target 0 node=EEEEEEEEEEEE",
       "_IPX_Get_Local_Target95(network=00000005, 0, 0, node) = 0"},
      {"broadcast 4142", "broadcast 0",
       "_IPX_Broadcast_Packet95(length=2 data=4142 \"AB\") = 0"},
      {"send FFFFFFFFFFFF -", "send 0",
       "_IPX_Send_Packet95(0, length=0, 0, node=FFFFFFFFFFFF) = 0"},
      {"poll", "poll 0",
       "_IPX_Get_Outstanding_Buffer95(buffer) = 0, 1 empty poll since "},
      {"close 7", "close 0", "_IPX_Close_Socket95(socket=0x0007) = 0"},
      {"shutdown", "shutdown 0", "_IPX_Shut_Down95() = 0"},
  };
  for (const auto& c : cases) {
    if (c.reason.empty()) continue;  // a Linux library only
    SCOPED_TRACE(c.what);
    const Trace_Folder folder(platform, c.shim, c.library);
    trace_host(folder);
    for (const auto& call : calls)
      EXPECT_EQ(ask(0, call.command).line, call.answer);
    restart(0);
    const std::vector<Log_Line> log = read_log(folder.log());
    ASSERT_EQ(log.size(), 1 + std::size(calls) + 1);
    const std::string& load = log.front().text;
    EXPECT_NE(load.find(": cannot load " + folder.seen(real_name(platform))),
              std::string::npos)
        << load;
    EXPECT_NE(load.find(c.reason), std::string::npos) << load;
    EXPECT_TRUE(ends_with(load, "; every call returns 0")) << load;
    // Whole lines: a call that returned 0 wrote nothing, so nothing follows
    // its result but the empty poll's time.
    static const std::regex poll_time(R"(since \d\d:\d\d:\d\d\.\d\d\d$)");
    for (std::size_t i = 0; i < std::size(calls); ++i)
      EXPECT_EQ(std::regex_replace(log[1 + i].text, poll_time, "since "),
                calls[i].call);
    // Calls that returned 0 sent nothing, so none is counted as sent.
    EXPECT_EQ(log.back().text,
              "unload after 10 calls: _IPX_Broadcast_Packet95 1, _IPX_Start_Listening95 1, "
              "_IPX_Shut_Down95 1, _IPX_Send_Packet95 1, _IPX_Open_Socket95 1, "
              "_IPX_Initialise 1, _IPX_Get_Outstanding_Buffer95 1, _IPX_Get_Local_Target95 1, "
              "_IPX_Get_Connection_Number95 1, _IPX_Close_Socket95 1; 0 delivered (0 data "
              "bytes), 1 empty polls, 0 sent (0 data bytes)");
  }
}

// Runs and copies that share a folder append; none overwrites another's
// lines. Wine gives each prefix's first program the same process id, so the
// runs are told apart by their load lines.
TEST_F(Trace_Test, EachRunAppendsToTheLog) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  std::string first_run;
  double spawned[2];
  for (int run = 0; run < 2; ++run) {
    spawned[run] = now_seconds();
    trace_host(folder);
    expect(0, "initialise", "initialise 1");
    restart(0);
    if (run == 0) first_run = read_file(folder.log());
  }
  ASSERT_FALSE(first_run.empty());
  EXPECT_EQ(read_file(folder.log()).rfind(first_run, 0), 0u)
      << "the second run changed the first one's lines";
  const std::vector<Log_Line> log = read_log(folder.log());
  ASSERT_EQ(log.size(), 6u);
  for (int run = 0; run < 2; ++run) {
    EXPECT_NE(log[3 * run].text.find(": loaded "), std::string::npos)
        << log[3 * run].text;
    expect_started_between(log[3 * run].text, spawned[run]);
    EXPECT_EQ(log[3 * run + 1].text, "_IPX_Initialise() = 1");
    EXPECT_EQ(log[3 * run + 2].text.rfind("unload after 1 calls:", 0), 0u);
  }
}

// The log is near its bound before the session: the tracer traces until the
// next line would reach into the room kept for the last lines, says so, and
// passes every call on regardless; a later run finds it full and says so
// at once. The file never passes the bound.
TEST_F(Trace_Test, LogStopsAtItsBoundWithALineThatSaysSo) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  constexpr std::uint64_t Free_Bytes = 1000;
  const std::uint64_t filled =
      trace::Log_Limit_Bytes - trace::Log_Final_Room - Free_Bytes;
  { std::ofstream(folder.log(), std::ios::binary); }
  fs::resize_file(folder.log(), filled);

  trace_host(folder);
  ASSERT_NO_FATAL_FAILURE(start(0));
  for (int i = 0; i < 20; ++i) {
    const std::string data = hex_of(text("packet " + std::to_string(i)));
    expect(0, "broadcast " + data, "broadcast 1");
    const Answer got = poll(0);
    ASSERT_TRUE(got.delivered()) << got.line;
    EXPECT_EQ(got["data"], data);
  }
  restart(0);
  trace_host(folder);
  expect(0, "initialise", "initialise 1");
  restart(0);

  EXPECT_LE(fs::file_size(folder.log()), trace::Log_Limit_Bytes);
  const std::vector<Log_Line> log = read_log(folder.log(), filled);
  ASSERT_GE(log.size(), 5u);
  std::size_t stop = 0;
  while (stop < log.size() && log[stop].text.rfind("log full (", 0) != 0)
    ++stop;
  ASSERT_LT(stop, log.size()) << "no line says that tracing stopped";
  EXPECT_GT(stop, 2u) << "lines that fitted were traced";
  EXPECT_NE(log[stop].text.find("tracing stops here"), std::string::npos);
  ASSERT_EQ(log.size(), stop + 4)
      << "after the stop: the run's totals, then the "
         "next run's stop line and totals";
  EXPECT_EQ(log[stop + 1].text.rfind("unload after ", 0), 0u)
      << log[stop + 1].text;
  EXPECT_NE(log[stop + 1].text.find("20 delivered"), std::string::npos)
      << log[stop + 1].text;
  EXPECT_EQ(log[stop + 2].text.rfind("log full (", 0), 0u)
      << log[stop + 2].text;
  EXPECT_EQ(log[stop + 3].text.rfind("unload after 1 calls:", 0), 0u)
      << log[stop + 3].text;
}

// A line of the log and where it ends in the file.
struct Placed_Line {
  Log_Line line;
  std::uint64_t end;
};

// Every line from byte from on, with the offset just past its line end.
std::vector<Placed_Line> read_placed(const std::string& path,
                                     std::uint64_t from) {
  const std::string all = read_file(path);
  std::vector<Placed_Line> placed;
  std::size_t at = static_cast<std::size_t>(from);
  Log_Line parsed;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    end = end == std::string::npos ? all.size() : end + 1;
    if (parse_line(all.substr(at, end - at - 1), parsed))
      placed.push_back({parsed, end});
    at = end;
  }
  return placed;
}

// The hosts of host 0's platform, two or three, load the tracer from one
// folder and each makes Calls calls at once with the others: every command
// is written to every host before any answer is read.
class Trace_Shared_Log : public Trace_Test {
 protected:
  static constexpr int Calls = 1500;

  void initialise_at_once(const Trace_Folder& folder) {
    for (int i = 0; i < lan_.hosts(); ++i)
      if (platform_of(i) == platform_of(0)) sharing_.push_back(i);
    ASSERT_GE(sharing_.size(), 2u);
    for (int i : sharing_) trace_host(folder, i);
    constexpr int Batch = 100;
    for (int done = 0; done < Calls; done += Batch)
      for (int i : sharing_)
        for (int k = 0; k < Batch; ++k) ASSERT_TRUE(host(i).say("initialise"));
    for (int i : sharing_)
      for (int k = 0; k < Calls; ++k) {
        const std::optional<std::string> answer = host(i).read_line(20000);
        ASSERT_TRUE(answer) << "host " << i << " answered " << k << " calls";
        ASSERT_EQ(*answer, "initialise 1");
      }
    for (int i : sharing_) restart(i);
  }
  int processes() const { return static_cast<int>(sharing_.size()); }

  std::vector<int> sharing_;
};

// The runs of one log taken apart: its loads, its call lines, its totals of
// Calls calls, its stop lines, and where its last call line ends.
struct Log_Runs {
  int loads = 0, calls = 0, totals = 0, stops = 0;
  std::uint64_t last_call_end = 0;
};

Log_Runs read_runs(const std::string& path, std::uint64_t from, int calls) {
  Log_Runs runs;
  runs.last_call_end = from;
  for (const Placed_Line& placed : read_placed(path, from)) {
    const std::string& text = placed.line.text;
    if (text == "_IPX_Initialise() = 1") {
      ++runs.calls;
      runs.last_call_end = std::max(runs.last_call_end, placed.end);
    } else if (text.find(": loaded ") != std::string::npos) {
      ++runs.loads;
    } else if (text.rfind("unload after " + std::to_string(calls) +
                              " calls: _IPX_Broadcast_Packet95 0, ",
                          0) == 0) {
      ++runs.totals;
    } else if (text.rfind("log full (", 0) == 0) {
      ++runs.stops;
    } else {
      ADD_FAILURE() << "not a line of these runs: " << text;
    }
  }
  return runs;
}

// Under Wine two processes appending to one log at once lost lines and mixed
// others. Runs at once each take a log of their own, in which every call has
// its line, whole, and no line needs a lock between processes.
TEST_F(Trace_Shared_Log, RunsAtOnceEachKeepEveryLineWholeInALogOfTheirOwn) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  ASSERT_NO_FATAL_FAILURE(initialise_at_once(folder));

  for (int n = 1; n <= processes(); ++n) {
    SCOPED_TRACE(folder.log(n));
    ASSERT_TRUE(fs::exists(folder.log(n)));
    const Log_Runs runs = read_runs(folder.log(n), 0, Calls);
    EXPECT_EQ(runs.loads, 1);
    EXPECT_EQ(runs.calls, Calls);
    EXPECT_EQ(runs.totals, 1);
    EXPECT_EQ(runs.stops, 0);
  }
  EXPECT_FALSE(fs::exists(folder.log(processes() + 1)));
}

// Two processes once made a log of 132 MB, each counting only its own
// lines. With corvid-trace.log near its bound, the one run that takes it
// traces up to the bound and says it stopped, the file stays within 64 MiB,
// and the runs at once with it trace in full in logs of their own.
TEST_F(Trace_Shared_Log, BoundHoldsWithRunsAtOnce) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  constexpr std::uint64_t Traced_Bound =
      trace::Log_Limit_Bytes - trace::Log_Final_Room;
  constexpr std::uint64_t Free_Bytes = 20000;
  const std::uint64_t filled = Traced_Bound - Free_Bytes;
  { std::ofstream(folder.log(), std::ios::binary); }
  fs::resize_file(folder.log(), filled);
  ASSERT_NO_FATAL_FAILURE(initialise_at_once(folder));

  EXPECT_LE(fs::file_size(folder.log()), trace::Log_Limit_Bytes);
  const Log_Runs full = read_runs(folder.log(), filled, Calls);
  EXPECT_EQ(full.loads, 1);
  EXPECT_EQ(full.stops, 1);
  EXPECT_EQ(full.totals, 1);
  EXPECT_LE(full.last_call_end, Traced_Bound) << "a call line past the bound";
  // Every call line of one run has the same length.
  EXPECT_LT(static_cast<std::uint64_t>(full.calls) *
                (Traced_Bound - full.last_call_end),
            full.last_call_end - filled)
      << "tracing stopped with room for another line";
  for (int n = 2; n <= processes(); ++n) {
    SCOPED_TRACE(folder.log(n));
    const Log_Runs runs = read_runs(folder.log(n), 0, Calls);
    EXPECT_EQ(runs.calls, Calls);
    EXPECT_EQ(runs.stops, 0);
  }
}

// corvid brings a program's own broadcasts back to it through the network;
// here a firewall drops them on their way in, and the log says so after the
// totals.
TEST_F(Trace_Test, SaysWhenNoneOfTheProgramsOwnBroadcastsCameBack) {
  const Platform platform = platform_of(0);
  const Trace_Folder folder(platform, driver_name(platform),
                            built_library(platform));
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " nft 'add table inet corvid_own; "
                     "add chain inet corvid_own input "
                     "{ type filter hook input priority 0; }; "
                     "add rule inet corvid_own input ip saddr " +
                     lan_.address(0) + " udp dport 8054 drop'"),
            0);
  trace_host(folder);
  ASSERT_NO_FATAL_FAILURE(start(0));
  for (int i = 0; i < 3; ++i) {
    expect(0, "broadcast 4142", "broadcast 1");
    EXPECT_EQ(poll(0, 300).line, "poll 0");
  }
  restart(0);
  lan::run("ip netns exec " + name(0) + " nft delete table inet corvid_own");

  const std::vector<Log_Line> log = read_log(folder.log());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].text.rfind("unload after ", 0), 0u)
      << log[log.size() - 2].text;
  static const std::regex lost(
      "none of the program's 3 broadcasts came back to it in \\d+ polls: a "
      "firewall may drop UDP port 8054, or the broadcasts leave by another "
      "adapter than the LAN's");
  EXPECT_TRUE(std::regex_match(log.back().text, lost)) << log.back().text;
}

}  // namespace
