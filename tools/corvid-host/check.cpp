/*
 * Drives a library through its exports: it opens a socket, listens, broadcasts one hello and polls
 * for a set time. Each datagram is sorted by text and source node into a single Check_State, which
 * then yields both the printed report and the exit code. Listening has to start before the hello
 * goes out, or its echo could not be heard.
 */
#include "check.h"

#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "packet.h"
#include "polling.h"

namespace host {

namespace {

constexpr int Check_Socket = 0x4000;
// Room for the probe echo before the hello is sent.
constexpr std::chrono::milliseconds Settle{200};
const std::string Hello = "corvid-host hello ";
const std::string Reply = "corvid-host reply";
const unsigned char Self_Node[Node_Size] = {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F};
constexpr std::size_t Source_Node_At = 22;

struct Check_State {
  // Tells this run's hello apart from any other, this machine's included.
  std::string hello;
  bool echo_from_self = false;
  // The last foreign source seen on the own hello; the report uses it only when echo_from_self
  // stayed false.
  std::optional<std::string> echo_from_address;
  // A set, so a machine that sends both a hello and a reply is listed once.
  std::set<std::string> peers;
};

std::string random_token() {
  std::random_device device;
  return std::to_string(device());
}

// Shows the first four bytes only: C0 A8 01 05 and any last two give 192.168.1.5.
std::string node_address(const unsigned char* node) {
  return std::to_string(node[0]) + "." + std::to_string(node[1]) + "." +
         std::to_string(node[2]) + "." + std::to_string(node[3]);
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void handle(const Exports& exports, const Buffer& buffer, Check_State& state) {
  const Bytes data = packet_data(buffer);
  const std::string text(data.begin(), data.end());
  const unsigned char* source = buffer.data() + Source_Node_At;
  const bool from_self = std::memcmp(source, Self_Node, Node_Size) == 0;
  // Tested before the prefix, which the own hello also has; otherwise this machine would list and
  // answer itself.
  if (text == state.hello) {
    if (from_self)
      state.echo_from_self = true;
    else
      state.echo_from_address = node_address(source);
  } else if (from_self) {
    return;
  } else if (starts_with(text, Hello)) {
    state.peers.insert(node_address(source));
    // Goes to the sender alone. The reply lacks the hello prefix, so it draws no further answer.
    exports.send_packet(0, Reply.data(), static_cast<int>(Reply.size()), 0,
                        source);
  } else if (text == Reply) {
    state.peers.insert(node_address(source));
  }
}

void listen_for(const Exports& exports, std::chrono::milliseconds duration,
                Check_State& state) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  Buffer buffer{};
  while (std::chrono::steady_clock::now() < deadline) {
    // Rounds down to whole milliseconds, so the last fraction of one polls with 0 until the
    // deadline passes.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (poll_for(exports, buffer, left) == 1) handle(exports, buffer, state);
  }
}

void report(const Check_State& state, std::ostream& out) {
  if (state.echo_from_self)
    out << "own address: learnt (own hello came back from 0000001F761F)\n";
  else if (state.echo_from_address)
    out << "own address: not learnt (own hello came back from "
        << *state.echo_from_address << ")\n";
  else
    out << "own address: not learnt (own hello did not come back)\n";
  out << "peers:";
  if (state.peers.empty()) out << " none";
  for (const std::string& peer : state.peers) out << " " << peer;
  out << std::endl;
}

}  // namespace

int run_check(const Exports& exports, std::chrono::milliseconds duration,
              std::ostream& out) {
  exports.open_socket(Check_Socket);
  if (exports.start_listening() != 1) {
    out << "cannot listen: no socket, or UDP port 8054 is in use" << std::endl;
    return 1;
  }
  out << "listening on UDP port 8054 for " << duration.count() << " ms"
      << std::endl;
  Check_State state;
  state.hello = Hello + random_token();
  // Hellos from others that arrive this early are already answered and counted.
  listen_for(exports, Settle, state);
  exports.broadcast_packet(state.hello.data(),
                           static_cast<int>(state.hello.size()));
  listen_for(exports, duration, state);
  exports.close_socket(Check_Socket);
  report(state, out);
  // Peers do not affect the result: hearing none still gives 0 if the echo came from the own node.
  return state.echo_from_self ? 0 : 1;
}

}  // namespace host
