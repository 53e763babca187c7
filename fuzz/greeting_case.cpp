#include "greeting_case.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>

#include "check/greeting.h"
#include "check/hearing.h"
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

// A learnt check on a LAN with a VPN's adapter beside it, which has sent
// three hellos and a call out of each adapter with each.
host::Check_State learnt_state() {
  host::Check_State state;
  state.limit = std::chrono::seconds(30);
  state.bound = true;
  state.interfaces = {
      {"eth0", address(10, 66, 0, 11), address(255, 255, 255, 0), address(10, 66, 0, 255), {}},
      {"tap0", address(10, 90, 0, 11), address(255, 255, 255, 0), address(10, 90, 0, 255), {}}};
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

}  // namespace

// Each datagram: a byte that picks its source, a byte for its length, and
// its bytes; the check's own token is "7" and its calls numbered from 1000,
// so that replies to it are made.
std::string run_greeting_case(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  host::Check_State state = learnt_state();
  const host::Clock::time_point started{};
  host::Sent sent{"7", started, {}, {}};
  for (int i = 0; i < 3; ++i) {
    sent.hellos.push_back(started + std::chrono::milliseconds(500 * i));
    sent.calls[1000 + 2 * i] = "eth0";
    sent.calls[1001 + 2 * i] = "tap0";
  }
  for (std::size_t n = 0; n < Most_Datagrams && !input.empty(); ++n) {
    unsigned char source[host::Node_Size];
    source_node(input.byte(), source);
    const host::Bytes datagram = input.bytes(input.byte());
    const host::Heard heard = host::take_datagram(state, sent, datagram, source,
                                                  started + std::chrono::milliseconds(40 * n));
    if (!heard.greeting) continue;
    const std::string written = host::greeting_text(*heard.greeting);
    if (!host::parse_greeting(host::Bytes(written.begin(), written.end())))
      return "a greeting parsed is not parsed again as written: " + written;
  }
  std::ostringstream out;
  host::write_report(state, 3004, out);
  const std::string text = out.str();
  if (text.empty() || text.back() != '\n')
    return "a report that does not end its line: " + text;
  if (text.rfind("\nexit code ") == std::string::npos) return "a report without its exit code";
  if (!host::is_terminal_safe(text, true)) return "a control byte reached the report: " + text;
  return "";
}

}  // namespace fuzz
