// Which send of the kind byte and the host's data costs the processor less,
// user and kernel time together: a copy behind the kind byte and one sendto,
// or the two pieces gathered by sendmsg. callgrind sees only user space,
// where the gather saves the copy, but the kernel's side of sendmsg (the
// message header and the vector it copies in) is not free; perf has no
// instruction counter on a virtual machine. So both forms run interleaved
// on one socket, round by round and size by size, timed by the thread's CPU
// clock, and the copy runs twice in each round: the two copies' difference
// is the noise band that the gather's difference must clear.
//
//   corvid-send-form-bench [--table=FILE] [--rounds=N]
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu.h"
#include "lan.h"
#include "library_like_socket.h"
#include "table.h"
#include "transport/wire.h"

namespace {

constexpr int Sizes[] = {64, 512, 2047};
constexpr int Sends = 4096;  // per form, size and round
constexpr int Default_Rounds = 41;
constexpr int Flags = MSG_DONTWAIT | MSG_NOSIGNAL;

struct Target {
  int fd;
  sockaddr_in to;
};

// What the library did before: the kind byte and a copy in one buffer.
void send_copy(const Target& t, const unsigned char* data, std::size_t length) {
  unsigned char datagram[Send_Buffer_Size];
  datagram[0] = Directed_Data;
  std::memcpy(datagram + 1, data, length);
  sendto(t.fd, datagram, length + 1, Flags,
         reinterpret_cast<const sockaddr*>(&t.to), sizeof t.to);
}

void send_gather(const Target& t, const unsigned char* data,
                 std::size_t length) {
  unsigned char kind = Directed_Data;
  iovec pieces[2] = {{&kind, 1}, {const_cast<unsigned char*>(data), length}};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&t.to);
  message.msg_namelen = sizeof t.to;
  message.msg_iov = pieces;
  message.msg_iovlen = 2;
  sendmsg(t.fd, &message, Flags);
}

using Form = void (*)(const Target&, const unsigned char*, std::size_t);

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Nanoseconds of this thread's CPU, user and kernel, per send.
double time_form(Form form, const Target& t, const std::vector<unsigned char>& data) {
  const double start = thread_seconds();
  for (int i = 0; i < Sends; ++i) form(t, data.data(), data.size());
  return (thread_seconds() - start) * 1e9 / Sends;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Both forms, sent to a socket that reads, must put the same bytes on the
// wire, or the comparison would be of two different things.
bool same_on_the_wire(const Target& t, int reader) {
  const std::vector<unsigned char> data = lan::pattern(300);
  std::vector<unsigned char> got[2];
  const Form forms[2] = {send_copy, send_gather};
  for (int f = 0; f < 2; ++f) {
    forms[f](t, data.data(), data.size());
    unsigned char buffer[Send_Buffer_Size + 1];
    for (int tries = 0; tries < 1000; ++tries) {
      const ssize_t n = recv(reader, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n >= 0) {
        got[f].assign(buffer, buffer + n);
        break;
      }
      usleep(1000);
    }
  }
  return !got[0].empty() && got[0] == got[1] && got[0].size() == data.size() + 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table_path = bench::take_option(argc, argv, "table");
  const std::string rounds_text = bench::take_option(argc, argv, "rounds");
  const int rounds = rounds_text.empty() ? Default_Rounds : std::stoi(rounds_text);
  try {
    lan::Lan lan(2, "b");
    const int fd = bench::library_like_socket(lan.host(0), Transport_Port);
    // Bound and never read once the check is done: it fills, then the rest
    // is dropped on arrival, as for the per-call benchmark's sends.
    const int sink = bench::library_like_socket(lan.host(1), Transport_Port);
    if (fd < 0 || sink < 0) throw std::runtime_error("cannot make sockets");
    const Target target{fd, lan::socket_address(lan.address_bits(1), Transport_Port)};
    if (!same_on_the_wire(target, sink)) {
      std::fprintf(stderr, "send forms: the two forms sent different datagrams\n");
      return 1;
    }
    std::printf("pinned to processor %d; %d rounds of %d sends a form and size\n",
                bench::pin_to_one_cpu(), rounds, Sends);
    const Form arms[3] = {send_copy, send_gather, send_copy};
    bench::Table table({"data bytes", "copy + sendto ns/send",
                        "gather (sendmsg) ns/send", "gather / copy",
                        "middle half of gather / copy, by round",
                        "copy / copy again (noise)", "middle half of noise",
                        "verdict"});
    for (int size : Sizes) {
      const std::vector<unsigned char> data =
          lan::pattern(static_cast<std::size_t>(size));
      std::vector<double> times[3], gather_ratio, noise_ratio;
      for (int r = 0; r < rounds; ++r) {
        double t[3];
        // Each round starts with another arm, so that no form always runs
        // first after the switch of size or round.
        for (int k = 0; k < 3; ++k) {
          const int arm = (r + k) % 3;
          t[arm] = time_form(arms[arm], target, data);
        }
        for (int arm = 0; arm < 3; ++arm) times[arm].push_back(t[arm]);
        gather_ratio.push_back(t[1] / t[0]);
        noise_ratio.push_back(t[2] / t[0]);
      }
      const double g = median(gather_ratio);
      const double noise_low = quantile(noise_ratio, 0.25);
      const double noise_high = quantile(noise_ratio, 0.75);
      const double band = std::max(std::fabs(noise_low - 1), std::fabs(noise_high - 1));
      const char* verdict = g < 1 - band   ? "gather cheaper"
                            : g > 1 + band ? "copy cheaper"
                                           : "within the noise";
      table.add({std::to_string(size), bench::fixed(median(times[0]), 0),
                 bench::fixed(median(times[1]), 0), bench::fixed(g, 3),
                 bench::fixed(quantile(gather_ratio, 0.25), 3) + " to " +
                     bench::fixed(quantile(gather_ratio, 0.75), 3),
                 bench::fixed(median(noise_ratio), 3),
                 bench::fixed(noise_low, 3) + " to " + bench::fixed(noise_high, 3),
                 verdict});
    }
    close(fd);
    close(sink);
    bench::publish("Send forms, CPU time per send, user and kernel, median of " +
                       std::to_string(rounds) + " interleaved rounds",
                   table, table_path);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "send forms: %s (run as root)\n", e.what());
    return 1;
  }
}
