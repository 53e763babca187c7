#include "commands/session.h"

#include <chrono>
#include <climits>

#include "common/runtime.h"
#include "common/operands.h"
#include "commands/payload.h"
#include "common/polling.h"

namespace host {

namespace {

// A wait long enough for any test, short enough that a typo cannot hang.
constexpr long long Max_Poll_Wait_Ms = 60000;
constexpr long long Max_Child_Seconds = 60;

std::string answer(std::string_view name, int result) {
  return std::string(name) + " " + std::to_string(result);
}

std::string error(std::string_view name, const std::string& reason) {
  return "error " + std::string(name) + ": " + reason;
}

std::optional<int> parse_int(std::string_view word) {
  const std::optional<long long> n = parse_number(word);
  if (!n || *n < INT_MIN || *n > INT_MAX) return std::nullopt;
  return static_cast<int>(*n);
}

// Hosts always pass a valid pointer, even for no data.
const unsigned char* data_pointer(const Bytes& bytes) {
  static const unsigned char none = 0;
  return bytes.empty() ? &none : bytes.data();
}

}  // namespace

std::string Session::execute(std::string_view line) {
  std::string_view rest = line;
  const std::string_view name = next_word(rest);
  if (name == "open") return open(rest);
  if (name == "listen")
    return no_arguments(name, rest, exports_.start_listening);
  if (name == "target") return target(rest);
  if (name == "send") return send(rest);
  if (name == "broadcast") return broadcast(rest);
  if (name == "poll") return poll(rest);
  if (name == "close") return close(rest);
  if (name == "connection")
    return no_arguments(name, rest, exports_.get_connection_number);
  if (name == "initialise")
    return no_arguments(name, rest, exports_.initialise);
  if (name == "shutdown") return no_arguments(name, rest, exports_.shut_down);
  if (name == "spawn") return spawn(rest);
  return "error unknown command: " + std::string(name);
}

std::string Session::no_arguments(std::string_view name,
                                  std::string_view operands,
                                  Corvid_No_Arguments call) {
  if (!trim(operands).empty()) return error(name, "takes no operands");
  return answer(name, call());
}

std::string Session::open(std::string_view operands) {
  const std::optional<int> socket = parse_int(next_word(operands));
  if (!socket || !trim(operands).empty())
    return error("open", "expected one socket number");
  return answer("open", exports_.open_socket(*socket));
}

std::string Session::close(std::string_view operands) {
  const std::string_view word = next_word(operands);
  const std::optional<int> socket = word.empty() ? 0 : parse_int(word);
  if (!socket || !trim(operands).empty())
    return error("close", "expected at most one socket number");
  return answer("close", exports_.close_socket(*socket));
}

std::string Session::target(std::string_view operands) {
  const std::optional<Bytes> network = parse_hex(next_word(operands));
  if (!network || network->size() != 4 || !trim(operands).empty())
    return error("target", "expected a network number of 8 hex digits");
  // Bytes the library does not write show up as EE.
  unsigned char node[Node_Size] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const int result = exports_.get_local_target(network->data(), 0, 0, node);
  return answer("target", result) + " node=" + to_hex(node, Node_Size);
}

std::string Session::send(std::string_view operands) {
  const std::optional<Bytes> node = parse_hex(next_word(operands));
  if (!node || node->size() != Node_Size)
    return error("send", "expected a node of 12 hex digits, then data");
  std::string reason;
  const std::optional<Bytes> data = parse_payload(trim(operands), reason);
  if (!data) return error("send", reason);
  const int length = static_cast<int>(data->size());
  return answer("send", exports_.send_packet(0, data_pointer(*data), length, 0,
                                             node->data()));
}

std::string Session::broadcast(std::string_view operands) {
  std::string reason;
  const std::optional<Bytes> data = parse_payload(trim(operands), reason);
  if (!data) return error("broadcast", reason);
  const int length = static_cast<int>(data->size());
  return answer("broadcast",
                exports_.broadcast_packet(data_pointer(*data), length));
}

std::string Session::poll(std::string_view operands) {
  const std::string_view word = next_word(operands);
  const std::optional<long long> wait = word.empty() ? 0 : parse_number(word);
  if (!wait || *wait < 0 || *wait > Max_Poll_Wait_Ms || !trim(operands).empty())
    return error("poll", "expected at most one wait of 0 to " +
                             std::to_string(Max_Poll_Wait_Ms) + " ms");
  const int result =
      poll_for(exports_, buffer_, std::chrono::milliseconds(*wait));
  if (result == 0) return answer("poll", result);
  return answer("poll", result) + " " + describe_packet(buffer_);
}

std::string Session::spawn(std::string_view operands) {
  const std::optional<long long> seconds = parse_number(next_word(operands));
  if (!seconds || *seconds < 1 || *seconds > Max_Child_Seconds ||
      !trim(operands).empty())
    return error("spawn", "expected seconds from 1 to " +
                              std::to_string(Max_Child_Seconds));
  return answer("spawn", start_child(static_cast<int>(*seconds)) ? 1 : 0);
}

}  // namespace host
