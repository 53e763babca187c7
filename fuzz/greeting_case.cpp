#include "greeting_case.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "check/findings/finding.h"
#include "check/greeting.h"
#include "check/hearing.h"
#include "check/paste.h"
#include "check/report.h"
#include "common/packet.h"
#include "common/printable.h"
#include "input.h"

namespace fuzz {

namespace {

constexpr std::size_t Most_Datagrams = 64;

std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24;
}

// A learnt check on a LAN with a VPN's adapter beside it, which has sent three
// hellos and an adapter hello out of each adapter with each. Under Wine, so
// that the report gives both the Linux route and the Windows metric.
host::Check_State learnt_state() {
  host::Check_State state;
  state.limit = std::chrono::seconds(30);
  state.bound = true;
  state.system.kind = host::System_Kind::Wine;
  state.interfaces = {
      {"eth0", address(10, 66, 0, 11), address(255, 255, 255, 0), address(10, 66, 0, 255), 10},
      {"tap0", address(10, 90, 0, 11), address(255, 255, 255, 0), address(10, 90, 0, 255), 25}};
  state.broadcast_source = state.interfaces[0].address;
  return state;
}

// The sources a datagram may come from: this machine's own node, peers on
// either adapter, and one on neither.
void source_node(std::uint8_t pick, unsigned char* node) {
  static const unsigned char Self[] = CORVID_SELF_NODE;
  const std::uint32_t peers[] = {address(10, 66, 0, 12), address(10, 66, 0, 13),
                                 address(10, 90, 0, 12), address(10, 66, 0, 11),
                                 address(192, 168, 1, 5)};
  const std::size_t count = sizeof peers / sizeof peers[0];
  if (pick % (count + 1) == count) {
    std::copy(Self, Self + host::Node_Size, node);
    return;
  }
  std::memcpy(node, &peers[pick % (count + 1)], 4);
  node[4] = 0x76;
  node[5] = 0x1F;
}

// The echoes of the check's adapter hellos that arrived: each adapter one left
// by, with the sources that echoed its number. Only these may put a machine on
// an adapter.
using Echoes = std::map<std::string, std::set<std::uint32_t>>;

void note_echo(const host::Heard& heard, const host::Sent& sent, const unsigned char* source,
               Echoes& echoes) {
  static const unsigned char Self[] = CORVID_SELF_NODE;
  if (!heard.greeting || heard.greeting->kind != host::Greeting_Kind::Adapter_Reply ||
      heard.greeting->token != sent.token ||
      !sent.adapter_hellos.count(heard.greeting->number) ||
      std::equal(Self, Self + host::Node_Size, source))
    return;
  std::uint32_t from;
  std::memcpy(&from, source, sizeof from);
  echoes[sent.adapter_hellos.at(heard.greeting->number)].insert(from);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts(const std::string& line, const std::string& start) {
  return line.rfind(start, 0) == 0;
}

// The first screen fits a console window's width, and its length grows
// with the findings, not with the machines heard: the verdict and the
// machines in a few lines, and each finding in a window's height, though
// under Wine its fixes are both systems'.
constexpr std::size_t Most_Machine_Lines = 20;
constexpr std::size_t Most_Finding_Lines = 25;

std::string screen_fault(const std::vector<std::string>& lines) {
  std::size_t screen = 0;
  for (; screen < lines.size() && !starts(lines[screen], "details ("); ++screen)
    if (lines[screen].size() >= host::Screen_Columns)
      return "a first screen's line as wide as the window: " + lines[screen];
  if (screen == lines.size()) return "a report without its details";
  std::size_t head = 0;
  while (head < screen && !lines[head].empty()) ++head;
  if (head > Most_Machine_Lines)
    return "a verdict and machines in " + std::to_string(head) + " lines";
  std::size_t part = 0;
  for (std::size_t i = head + 1; i < screen; ++i, ++part) {
    if (starts(lines[i], "also: ") || starts(lines[i], "Then run") || lines[i].empty())
      part = 0;
    if (part >= Most_Finding_Lines)
      return "a finding in more than " + std::to_string(part) + " lines";
  }
  return "";
}

// The verdict, the outcome and the exit code's line tell one story.
std::string outcome_fault(const host::Check_State& state,
                          const std::vector<std::string>& lines) {
  const host::Check_Outcome outcome = host::outcome_of(state);
  const bool ok = starts(lines.front(), "OK: ");
  if (ok != (outcome == host::Check_Outcome::Passed))
    return "the verdict \"" + lines.front() + "\" beside the outcome " +
           std::to_string(host::exit_code_of(outcome));
  if (!ok && !starts(lines.front(), "PROBLEM: ")) return "no verdict: " + lines.front();
  if (!starts(lines.back(), "exit code " + std::to_string(host::exit_code_of(outcome)) + ": "))
    return "the verdict \"" + lines.front() + "\" beside " + lines.back();
  return "";
}

// The adapter between the first quotes of a command.
std::string quoted(const std::string& line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.find('"', open + 1);
  return open == std::string::npos || close == std::string::npos
             ? ""
             : line.substr(open + 1, close - open - 1);
}

// A machine is on an adapter, and a route or a metric is given for it, only
// where an adapter hello out of that adapter was echoed: by that machine, for
// the machines a finding places there. Each fix's first metric command is for
// the adapter it gives the lowest metric; the others make way for it.
std::string placement_fault(const host::Check_State& state,
                            const std::vector<std::string>& lines, const Echoes& echoes) {
  if (const std::optional<host::Misrouting> found = host::misrouting(state)) {
    const auto echoed = echoes.find(found->answering->name);
    if (echoed == echoes.end())
      return "machines placed on " + found->answering->name +
             ", whose adapter hello nobody echoed";
    for (const std::uint32_t address : found->stranded)
      if (!echoed->second.count(address))
        return host::dotted(address) + " placed on " + found->answering->name +
               " without echoing its adapter hello";
  }
  const std::string route = "    ip route replace 255.255.255.255/32 dev ";
  const std::string metric = "    netsh interface ipv4 set interface ";
  bool metric_given = false;
  for (const std::string& line : lines) {
    if (starts(line, "fix")) metric_given = false;
    std::string adapter;
    if (starts(line, route)) adapter = line.substr(route.size());
    if (starts(line, metric) && !metric_given) {
      metric_given = true;
      adapter = quoted(line);
    }
    if (!adapter.empty() && !echoes.count(adapter))
      return "a fix for " + adapter + ", whose adapter hello nobody echoed: " + line;
  }
  return "";
}

}  // namespace

// Each datagram: a byte that picks its source, a byte for its length, and its
// bytes; the check's own token is "7" and its adapter hellos numbered from
// 1000, so that replies to it are made.
std::string run_greeting_case(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  host::Check_State state = learnt_state();
  const host::Clock::time_point started{};
  host::Sent sent{"7", started, {}, {}};
  for (int i = 0; i < 3; ++i) {
    sent.hellos.push_back(started + std::chrono::milliseconds(500 * i));
    sent.adapter_hellos[1000 + 2 * i] = "eth0";
    sent.adapter_hellos[1001 + 2 * i] = "tap0";
  }
  Echoes echoes;
  for (std::size_t n = 0; n < Most_Datagrams && !input.empty(); ++n) {
    unsigned char source[host::Node_Size];
    source_node(input.byte(), source);
    const host::Bytes datagram = input.bytes(input.byte());
    const host::Heard heard = host::take_datagram(state, sent, datagram, source,
                                                  started + std::chrono::milliseconds(40 * n));
    if (!heard.greeting) continue;
    note_echo(heard, sent, source, echoes);
    const std::string written = host::greeting_text(*heard.greeting);
    if (!host::parse_greeting(host::Bytes(written.begin(), written.end())))
      return "a greeting parsed is not parsed again as written: " + written;
  }
  // With any machines expected, and with two.
  for (const int expected : {0, 2}) {
    state.expected = expected;
    std::ostringstream out;
    host::write_report(state, 3004, out);
    const std::string text = out.str();
    if (text.empty() || text.back() != '\n')
      return "a report that does not end its line: " + text;
    if (text.rfind("\nexit code ") == std::string::npos)
      return "a report without its exit code";
    if (!host::is_terminal_safe(text, true))
      return "a control byte reached the report: " + text;
    const std::vector<std::string> lines = lines_of(text);
    for (const std::string& fault : {outcome_fault(state, lines), screen_fault(lines),
                                     placement_fault(state, lines, echoes)})
      if (!fault.empty())
        return fault + " (" + std::to_string(expected) + " expected):\n" + text;
  }
  return "";
}

}  // namespace fuzz
