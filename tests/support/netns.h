// What every namespace LAN is built of, for the LAN of the tests and
// benchmarks (lan.h) and the two sites (tests/sites): network namespaces of
// our own, veth cables between them, bridges, addresses and routes, handed
// to iproute2 in a few batches. Namespaces are named corvid-KIND-PID-N-PART
// (KIND "t" for tests, "b" for benchmarks), so that what a crashed run left
// behind can be swept (tests/support/sweep-namespaces, scripts/bench); all
// are removed on destruction.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lan {

class Namespaces {
 public:
  explicit Namespaces(const char* kind = "t");
  ~Namespaces();
  Namespaces(const Namespaces&) = delete;
  Namespaces& operator=(const Namespaces&) = delete;

  // The full name of namespace part: corvid-KIND-PID-N-part.
  std::string name(const std::string& part) const;

  // Each call queues its lines; apply() runs them. The namespaces go first,
  // then the cables, then each namespace's own lines in the order queued,
  // one batch per namespace.
  //
  // Namespace part with its lo up; returns its full name.
  std::string add(const std::string& part);
  // A veth cable from a_end in namespace a to b_end in namespace b.
  void cable(const std::string& a, const std::string& a_end,
             const std::string& b, const std::string& b_end);
  // A bridge device in namespace ns, up.
  void bridge(const std::string& ns, const std::string& device);
  // Device made a port of bridge, and up.
  void attach(const std::string& ns, const std::string& device,
              const std::string& bridge);
  void address(const std::string& ns, const std::string& cidr,
               const std::string& device);
  void up(const std::string& ns, const std::string& device);
  // "default dev eth0", "10.68.1.0/24 via 10.69.0.2".
  void route(const std::string& ns, const std::string& route);
  // Any other line of ip for namespace ns: "link set vx0 mtu 1500".
  void ip(const std::string& ns, const std::string& line);
  // Throws when a line fails; what was queued is dropped either way.
  void apply();

 private:
  std::string prefix_;
  std::vector<std::string> made_;  // every namespace queued, for removal
  std::string new_namespaces_;
  std::string cables_;
  std::vector<std::string> order_;  // namespaces with lines, first queued first
  std::map<std::string, std::string> lines_;
};

// Runs a shell command line; returns its exit status.
int run(const std::string& command);
// Runs a shell command line; returns its output and errors together, as
// the bytes arrived.
std::string output_of(const std::string& command);
// Text quoted for sh as one word.
std::string sh_quoted(const std::string& text);

// Moves this whole process into the named namespace, for tests that call the
// library in-process.
bool enter(const std::string& name);
// Whether this thread is inside one of the namespaces of a test or benchmark.
bool in_test_namespace();

// While it lives, this thread is inside the named namespace (it throws when
// it cannot enter); then it is back where it was.
class Thread_Inside {
 public:
  explicit Thread_Inside(const std::string& name);
  ~Thread_Inside();
  Thread_Inside(const Thread_Inside&) = delete;
  Thread_Inside& operator=(const Thread_Inside&) = delete;

 private:
  int home_;
};

// A UDP socket created inside the named namespace; -1 on failure. It stays
// there whichever thread uses it.
int udp_socket_in(const std::string& name);
// The same for a raw IPv4 socket whose sender writes each IP header.
int raw_socket_in(const std::string& name);

}  // namespace lan
