#include "call_case.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "corvid.h"
#include "endpoint_model.h"
#include "fake_socket_layer.h"
#include "frame/endpoint_state.h"
#include "guarded_buffer.h"
#include "input.h"

namespace fuzz {

namespace {

constexpr int Max_Steps = 256;
constexpr std::uint32_t Instance_Id_Bits = 0x7FFF7FFFu;
constexpr std::uint32_t Peer_Address = 0x0200000Au;  // 10.0.0.2
constexpr std::uint32_t Loopback_Address = 0x0100007Fu;  // 127.0.0.1
constexpr std::size_t Longest_Udp = 65507;
constexpr std::size_t Shortest_Dropped = 2019;
constexpr std::size_t Arrival_Lengths = 2100;
// The most data a send takes.
constexpr int Largest_Data = 2047;

const int Edge_Lengths[] = {-1, 0, 1, 2, 2017, 2018, 2047, 2048, INT_MAX, INT_MIN};
constexpr int Edge_Length_Count = sizeof Edge_Lengths / sizeof Edge_Lengths[0];

// Host data: a stretch of this, from an offset the input picks; made once,
// since filling every buffer anew would be most of a step's time.
const model::Bytes& data_pattern() {
  static const model::Bytes pattern = [] {
    model::Bytes bytes(Largest_Data + 256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
  }();
  return pattern;
}

// Where the clock starts, picked by the two bits instance_id cannot have:
// the probe's interval must hold across the wrap and the sign bit.
const std::uint32_t Start_Clocks[] = {0, 0x7FFFFE0Cu, 0xFFFFFE0Cu, 0xFFFFFFFFu};

// A step of the clock: either side of the probe's second, a few seconds, or
// most of the way round the clock, which the library must take as long.
std::uint32_t clock_step(Input& in) {
  switch (in.byte() % 9) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 999;
    case 3: return 1000;
    case 4: return 1001;
    case 5:
    case 6: return in.u16() % 4000;
    case 7: return 0x7FFFFE0Cu + in.u16() % 1000;
    default: return 0xFFFFFFFFu - in.u16() % 2000;
  }
}

constexpr std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24;
}

std::uint32_t netmask(unsigned prefix) {
  const std::uint32_t host_order = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  return address(host_order >> 24, host_order >> 16 & 0xFF, host_order >> 8 & 0xFF,
                 host_order & 0xFF);
}

struct Listed {
  std::uint32_t address;
  unsigned prefix;
};

struct Interface_Set {
  const char* what;
  std::vector<Listed> listed;
};

const Interface_Set Interface_Sets[] = {
    {"none", {}},
    {"own /24", {{fake::Self_Address, 24}}},
    {"a /32 and a /31 among two LANs",
     {{address(172, 16, 0, 9), 32}, {address(192, 168, 7, 20), 24},
      {address(10, 1, 2, 3), 31}, {fake::Self_Address, 8}}},
    {"two adapters on one LAN, own second",
     {{address(10, 0, 0, 5), 24}, {fake::Self_Address, 24}, {address(192, 168, 7, 20), 16}}},
    {"own as /32",
     {{fake::Self_Address, 32}, {address(192, 168, 7, 20), 24}, {address(192, 168, 7, 21), 24}}},
    {"two masks, one broadcast address", {{address(10, 0, 0, 130), 25}, {fake::Self_Address, 24}}},
    {"only /31 and /32", {{fake::Self_Address, 32}, {address(10, 1, 2, 3), 31}}},
};
constexpr int Interface_Set_Count = sizeof Interface_Sets / sizeof Interface_Sets[0];

const std::uint32_t Random_Pool[] = {
    fake::Self_Address, address(10, 0, 0, 5), address(10, 0, 0, 130), address(192, 168, 7, 20),
    address(192, 168, 7, 21), address(172, 16, 0, 9), address(10, 1, 2, 3)};
const unsigned Random_Prefixes[] = {8, 16, 24, 25, 30, 31, 32};

enum Operation : std::uint8_t {
  Open, Close, Listen, Send, Broadcast, Poll, Local_Target, Connection,
  Initialise, Shut_Down, Arrive, Refuse_Open, Refuse_Bind, Network_Down,
  Network_Up, Advance_Clock, Refuse_Start, Echo_From, Route, Interfaces,
  Operation_Count
};

class Sequence {
 public:
  explicit Sequence(Input& in) : Sequence(in, in.u32()) {}
  ~Sequence() { endpoint.socket_handle = No_Socket; }

  // "" when every step held.
  std::string run() {
    log("(the clock starts at " + std::to_string(fake_clock_start_) + " ms)");
    for (int step = 0; step < Max_Steps && !in_.empty(); ++step) {
      do_step();
      check_common();
      if (!fault_.empty()) return log_ + "fault:\n" + fault_;
    }
    return "";
  }

 private:
  Sequence(Input& in, std::uint32_t first)
      : in_(in), model_(first & Instance_Id_Bits, fake::Self_Address),
        fake_clock_start_(Start_Clocks[(first >> 15 & 1) | (first >> 30 & 2)]) {
    fake::reset();
    fake::set_clock(fake_clock_start_);
    endpoint = Endpoint_State{};
    endpoint.socket_handle = No_Socket;
    // As drawn by an earlier open of this load: the input picks it.
    endpoint.instance_id = model_.endpoint().instance_id;
    endpoint.identified = true;
  }

  void do_step() {
    const int operation = in_.byte() % Operation_Count;
    switch (operation) {
      case Open: return open();
      case Close: return close();
      case Listen: return expect("listen", corvid_start_listening(), model_.listen());
      case Send: return send();
      case Broadcast: return broadcast();
      case Poll: return poll();
      case Local_Target: return local_target();
      case Connection:
        return expect("connection", corvid_get_connection_number(), model_.connection());
      case Initialise: return expect("initialise", corvid_initialise(), 1);
      case Shut_Down: return expect("shut down", corvid_shut_down(), 1);
      case Arrive: return arrive();
      case Refuse_Open:
        log("(the next socket cannot be made)");
        fake::refuse_next_open();
        return model_.refuse_next_open();
      case Refuse_Bind:
        log("(the next bind is refused)");
        fake::refuse_next_bind();
        return model_.refuse_next_bind();
      case Network_Down:
      case Network_Up: {
        const bool down = operation == Network_Down;
        log(down ? "(the network goes down)" : "(the network is up)");
        fake::set_network_down(down);
        return model_.set_network_down(down);
      }
      case Advance_Clock: return advance_clock();
      case Refuse_Start:
        log("(the next socket library start fails)");
        fake::refuse_next_start();
        return model_.refuse_next_start();
      case Echo_From: return echo_from();
      case Route: {
        const bool missing = in_.byte() & 1;
        log(missing ? "(limited broadcasts have no route)" : "(limited broadcasts have a route)");
        fake::set_no_route(missing);
        return model_.set_no_route(missing);
      }
      case Interfaces: return interfaces();
    }
  }

  // Never so far that the clock, which wraps, could not tell it from a
  // shorter step: the model reckons exactly.
  void advance_clock() {
    const std::uint32_t step = std::min(clock_step(in_), model_.longest_advance());
    log("(the clock moves on " + std::to_string(step) + " ms)");
    fake::advance_clock(step);
    model_.advance_clock(step);
  }

  void echo_from() {
    const std::uint8_t pick = in_.byte() % 3;
    const std::uint32_t sender =
        pick == 0 ? fake::Self_Address : pick == 1 ? 0 : Loopback_Address;
    log("(own broadcasts come back from " + address_hex(sender) + ")");
    fake::set_echo_sender(sender);
    model_.set_echo_sender(sender);
  }

  // A set of the table, or a few random entries.
  std::vector<Listed> listed_interfaces(std::string& what) {
    const std::uint8_t pick = in_.byte() % (Interface_Set_Count + 1);
    if (pick < Interface_Set_Count) {
      what = Interface_Sets[pick].what;
      return Interface_Sets[pick].listed;
    }
    what = "random";
    std::vector<Listed> listed;
    for (int n = 1 + in_.byte() % 6; n > 0; --n) {
      const std::uint8_t entry = in_.byte();
      listed.push_back({Random_Pool[entry % 7], Random_Prefixes[entry / 7 % 7]});
    }
    return listed;
  }

  // Each entry's interface index is 0 (sent to the subnet's broadcast
  // address) or one per subnet broadcast address, so that no interface here
  // spans two subnets.
  void interfaces() {
    const bool by_index = in_.byte() & 1;
    std::string what;
    const std::vector<Listed> listed = listed_interfaces(what);
    if (model_.interfaces_read()) return log("(the interfaces stay as the library read them)");
    std::vector<fake::Interface> for_fake;
    std::vector<model::Interface> for_model;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const std::uint32_t mask = netmask(listed[i].prefix);
      const std::uint32_t segment = listed[i].address | ~mask;
      unsigned index = by_index ? static_cast<unsigned>(100 + i) : 0;
      for (std::size_t j = 0; by_index && listed[i].prefix < 31 && j < i; ++j)
        if (listed[j].prefix < 31 && (for_fake[j].address | ~for_fake[j].netmask) == segment) {
          index = for_fake[j].index;
          break;
        }
      for_fake.push_back({listed[i].address, mask, index});
      for_model.push_back({listed[i].address, mask});
      what += " " + address_hex(listed[i].address) + "/" + std::to_string(listed[i].prefix) +
              (by_index ? "#" + std::to_string(index) : "");
    }
    log("(interfaces: " + what + ")");
    fake::set_interfaces(for_fake);
    model_.set_interfaces(for_model);
  }

  void open() {
    const int n = static_cast<int>(in_.u32());
    expect("open " + std::to_string(n), corvid_open_socket(n), model_.open(n));
  }

  void close() {
    const int n = static_cast<int>(in_.u32());
    expect("close " + std::to_string(n), corvid_close_socket(n), model_.close());
  }

  int length() {
    const std::uint8_t pick = in_.byte() % (Edge_Length_Count + 2);
    if (pick < Edge_Length_Count) return Edge_Lengths[pick];
    if (pick == Edge_Length_Count) return in_.byte();
    return static_cast<std::int16_t>(in_.u16());
  }

  // Host data of exactly length bytes; for a length the call must refuse,
  // a single byte, so that reading any more of it shows. Where a host might
  // pass no data pointer at all, sometimes none.
  std::unique_ptr<fake::Guarded_Buffer> host_data(int n, const unsigned char*& data) {
    const std::uint8_t seed = in_.byte();
    const bool fits = n >= 0 && n <= Largest_Data;
    auto buffer = std::make_unique<fake::Guarded_Buffer>(fits ? n : 1, seed);
    if (fits && n > 0) std::memcpy(buffer->data(), data_pattern().data() + seed, n);
    data = (n <= 0 || !fits) && (seed & 1) ? nullptr : buffer->data();
    return buffer;
  }

  void node(unsigned char (&node)[6]) {
    static const unsigned char all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static const unsigned char self[4] = {0x00, 0x00, 0x00, 0x1F};
    static const unsigned char zero[4] = {0, 0, 0, 0};
    const std::uint8_t shape = in_.byte() % 6;
    const model::Bytes random = in_.bytes(6);
    std::memset(node, 0, 6);
    std::copy(random.begin(), random.end(), node);
    if (shape == 0) std::memcpy(node, all, 4);
    if (shape == 1) std::memcpy(node, self, 4);
    if (shape == 2) std::memcpy(node, &fake::Self_Address, 4);
    if (shape == 3) std::memcpy(node, &Peer_Address, 4);
    if (shape == 4) std::memcpy(node, zero, 4);
  }

  void send() {
    unsigned char to[6];
    node(to);
    const int n = length();
    const unsigned char* data = nullptr;
    const auto buffer = host_data(n, data);
    expect("send to " + model::hex(to, 6) + ", length " + std::to_string(n) +
               (data ? "" : ", no data"),
           corvid_send_packet(0, data, n, 0, to), model_.send(to, data, n));
    check_buffer(*buffer);
  }

  void broadcast() {
    const int n = length();
    const unsigned char* data = nullptr;
    const auto buffer = host_data(n, data);
    expect("broadcast, length " + std::to_string(n) + (data ? "" : ", no data"),
           corvid_broadcast_packet(data, n), model_.broadcast(data, n));
    check_buffer(*buffer);
  }

  void poll() {
    fake::Guarded_Buffer buffer(model::Host_Buffer_Size, in_.byte());
    fake::set_host_buffer(buffer.data(), buffer.size());
    const model::Poll expected = model_.poll(buffer.bytes());
    expect("poll", corvid_get_outstanding_buffer(buffer.data()), expected.result);
    fault_ += model::compare(expected.buffer, buffer.data());
    check_buffer(buffer);
    fake::set_host_buffer(nullptr, 0);
  }

  void local_target() {
    fake::Guarded_Buffer address(4, 0);
    const model::Bytes given = in_.bytes(4);
    std::copy(given.begin(), given.end(), address.data());
    fake::Guarded_Buffer written(6, 0xEE);
    model::Bytes node;
    expect("local target " + model::hex(address.data(), 4),
           corvid_get_local_target(address.data(), 0, 0, written.data()),
           model_.local_target(address.data(), node));
    if (written.bytes() != node)
      fault_ += "node written " + model::hex(written.data(), 6) + ", expected " +
                model::hex(node.data(), 6) + "\n";
    check_buffer(written);
    check_buffer(address);
  }

  void arrive() {
    std::uint32_t sender;
    switch (in_.byte() % 6) {
      case 0: sender = fake::Self_Address; break;
      case 1: sender = Peer_Address; break;
      case 2: sender = in_.u32(); break;
      case 3: sender = 0; break;
      case 4: sender = Loopback_Address; break;
      default: sender = (in_.u32() & 0xFFFFFF00u) | 127;
    }
    const std::uint8_t shape = in_.byte();
    model::Bytes bytes;
    if (shape % 4 == 0) {
      bytes = {2};
      for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(model_.endpoint().instance_id >> (8 * i)));
      bytes.resize(5 + (shape >> 2) % 8);
    } else if (shape % 4 == 1) {
      bytes.assign(Shortest_Dropped + in_.u16() % (Longest_Udp - Shortest_Dropped + 1), shape);
    } else {
      const std::size_t n = in_.u16() % Arrival_Lengths;
      bytes = in_.bytes(n);
      bytes.resize(n);
    }
    log("(arrives from " + model::hex(reinterpret_cast<const unsigned char*>(&sender), 4) +
        ": " + std::to_string(bytes.size()) + " bytes " +
        model::hex(bytes.data(), bytes.size() < 8 ? bytes.size() : 8) + ")");
    fake::arrive(sender, bytes);
    model_.arrive(sender, bytes);
  }

  void expect(const std::string& what, int got, int expected) {
    log(what + " -> " + std::to_string(got));
    if (got != expected) fault_ += "expected " + std::to_string(expected) + "\n";
  }

  void check_buffer(fake::Guarded_Buffer& buffer) { fault_ += buffer.overrun(); }

  void check_common() {
    const std::vector<fake::Sent> sent = fake::take_sent();
    const std::vector<model::Sent> expected = model_.take_sent();
    if (sent.size() != expected.size())
      fault_ += std::to_string(sent.size()) + " datagrams sent, expected " +
                std::to_string(expected.size()) + "\n";
    for (std::size_t i = 0; i < sent.size() && i < expected.size(); ++i)
      if (sent[i].bytes != expected[i].bytes || sent[i].address != expected[i].address ||
          sent[i].port != expected[i].port || sent[i].from != expected[i].from)
        fault_ += "sent " +
                  describe(sent[i].bytes, sent[i].address, sent[i].port, sent[i].from) +
                  ", expected " +
                  describe(expected[i].bytes, expected[i].address, expected[i].port,
                           expected[i].from) +
                  "\n";
    if (endpoint.own_address != model_.endpoint().own_address)
      fault_ += "own_address " + address_hex(endpoint.own_address) + ", expected " +
                address_hex(model_.endpoint().own_address) + "\n";
    if (fake::waiting() != model_.waiting())
      fault_ += std::to_string(fake::waiting()) + " datagrams waiting, expected " +
                std::to_string(model_.waiting()) + "\n";
    check_socket_library();
    for (const std::string& f : fake::faults()) fault_ += f + "\n";
  }

  // Started by each open from closed, stopped by its close: one start
  // outstanding while a socket is open, none once it is closed.
  void check_socket_library() {
    const fake::Library_Calls calls = fake::library_calls();
    if (calls.starts != model_.library_starts() || calls.stops != model_.library_stops())
      fault_ += "socket library started " + std::to_string(calls.starts) + " times, stopped " +
                std::to_string(calls.stops) + "; expected " +
                std::to_string(model_.library_starts()) + " and " +
                std::to_string(model_.library_stops()) + "\n";
    const long outstanding = static_cast<long>(calls.started) - static_cast<long>(calls.stops);
    const long expected = model_.state() == model::State::Closed ? 0 : 1;
    if (outstanding != expected)
      fault_ += std::to_string(outstanding) + " socket library starts outstanding, expected " +
                std::to_string(expected) + "\n";
  }

  static std::string address_hex(std::uint32_t address) {
    return model::hex(reinterpret_cast<const unsigned char*>(&address), 4);
  }

  static std::string describe(const model::Bytes& bytes, std::uint32_t address,
                              std::uint16_t port, std::uint32_t from) {
    const std::size_t shown = bytes.size() < 16 ? bytes.size() : 16;
    return std::to_string(bytes.size()) + " bytes " + model::hex(bytes.data(), shown) +
           " to " + address_hex(address) + " port " + std::to_string(port) +
           (from ? " from " + address_hex(from) : "");
  }

  void log(const std::string& line) { log_ += "  " + line + "\n"; }

  Input& in_;
  model::Endpoint_Model model_;
  const std::uint32_t fake_clock_start_;
  std::string log_;
  std::string fault_;
};

}  // namespace

std::string run_call_case(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Sequence sequence(in);
  return sequence.run();
}

}  // namespace fuzz
