#include "netns.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lan {

namespace {

// One count for every builder of the process, so that no two share a prefix.
int counter = 0;

// Feeds lines to one `ip -batch`, inside a namespace if one is named: a LAN
// of dozens of hosts is made in a few calls rather than hundreds.
void ip_batch(const std::string& lines, const std::string& in_namespace = "") {
  if (lines.empty()) return;
  const std::string command =
      "ip " + (in_namespace.empty() ? "" : "-n " + in_namespace + " ") +
      "-batch - >/dev/null";
  FILE* ip = popen(command.c_str(), "w");
  if (!ip) throw std::runtime_error("cannot run ip");
  std::fputs(lines.c_str(), ip);
  // pclose() waits for ip to end, so the next batch finds what this one made. Without -force, ip
  // stops at the first line that fails.
  if (pclose(ip) != 0)
    throw std::runtime_error("namespace set-up failed: " + command);
}

}  // namespace

Namespaces::Namespaces(const char* kind)
    : prefix_(std::string("corvid-") + kind + "-" + std::to_string(getpid()) +
              "-" + std::to_string(counter++)) {}

// Deleting a namespace destroys the veth ends in it, and their peers with them, so cables need no
// lines here. A socket still open inside keeps the namespace alive, without its name, until it is
// closed.
Namespaces::~Namespaces() {
  std::string gone;
  for (auto ns = made_.rbegin(); ns != made_.rend(); ++ns)
    gone += "netns del " + *ns + "\n";
  // -force: carry on past names that were never made.
  if (FILE* ip = popen("ip -force -batch - >/dev/null 2>&1", "w")) {
    std::fputs(gone.c_str(), ip);
    pclose(ip);
  }
}

std::string Namespaces::name(const std::string& part) const {
  return prefix_ + "-" + part;
}

std::string Namespaces::add(const std::string& part) {
  const std::string ns = name(part);
  // Recorded before it exists, so that a failure halfway through apply() still leaves it to the
  // destructor.
  made_.push_back(ns);
  new_namespaces_ += "netns add " + ns + "\n";
  up(ns, "lo");
  return ns;
}

// Both ends are created directly in their namespaces, so many cables can have an end called eth0
// without a clash.
void Namespaces::cable(const std::string& a, const std::string& a_end,
                       const std::string& b, const std::string& b_end) {
  cables_ += "link add " + a_end + " netns " + a + " type veth peer name " +
             b_end + " netns " + b + "\n";
}

void Namespaces::bridge(const std::string& ns, const std::string& device) {
  ip(ns, "link add " + device + " type bridge");
  up(ns, device);
}

void Namespaces::attach(const std::string& ns, const std::string& device,
                        const std::string& bridge) {
  ip(ns, "link set " + device + " master " + bridge + " up");
}

void Namespaces::address(const std::string& ns, const std::string& cidr,
                         const std::string& device) {
  ip(ns, "addr add " + cidr + " dev " + device);
}

void Namespaces::up(const std::string& ns, const std::string& device) {
  ip(ns, "link set " + device + " up");
}

void Namespaces::route(const std::string& ns, const std::string& route) {
  ip(ns, "route add " + route);
}

void Namespaces::ip(const std::string& ns, const std::string& line) {
  std::string& lines = lines_[ns];
  // The map sorts by name; order_ keeps the order of first use, with each namespace in it once.
  if (lines.empty()) order_.push_back(ns);
  lines += line + "\n";
}

// The swaps empty the queues before anything runs, so a batch that throws is not run again by the
// next call. Lines keep their order only within a namespace: A1, B1, A2 run as A1, A2, B1. A
// caller that needs B1 before A2 must apply in between.
void Namespaces::apply() {
  std::string namespaces, cables;
  std::vector<std::string> order;
  std::map<std::string, std::string> lines;
  namespaces.swap(new_namespaces_);
  cables.swap(cables_);
  order.swap(order_);
  lines.swap(lines_);
  ip_batch(namespaces);
  ip_batch(cables);
  for (const std::string& ns : order) ip_batch(lines[ns], ns);
}

int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A shell that was killed by a signal or could not be started gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sh_quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped within single quotes, so a quote closes the word, adds \' and reopens
  // it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* program = popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, program)) > 0;)
      text.append(chunk, n);
    pclose(program);
  }
  return text;
}

// setns() moves the calling thread, and threads it starts later inherit the namespace, so call
// this before starting others.
bool enter(const std::string& name) {
  int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0) return false;
  bool entered = setns(target, CLONE_NEWNET) == 0;
  close(target);
  return entered;
}

bool in_test_namespace() {
  struct stat self;
  if (stat("/proc/thread-self/ns/net", &self) != 0) return false;
  DIR* named = opendir("/run/netns");
  if (!named) return false;
  bool found = false;
  while (dirent* entry = readdir(named)) {
    struct stat candidate;
    const std::string name = entry->d_name;
    if ((name.rfind("corvid-t-", 0) == 0 || name.rfind("corvid-b-", 0) == 0) &&
        stat(("/run/netns/" + name).c_str(), &candidate) == 0 &&
        candidate.st_ino == self.st_ino && candidate.st_dev == self.st_dev)
      found = true;
  }
  closedir(named);
  return found;
}

Thread_Inside::Thread_Inside(const std::string& name)
    : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered =
      home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) close(target);
  if (!entered) {
    // The destructor does not run when the constructor throws.
    if (home_ >= 0) close(home_);
    throw std::runtime_error("cannot enter namespace " + name);
  }
}

// setns() acts on the calling thread, so the object must be destroyed on the thread that made it.
Thread_Inside::~Thread_Inside() {
  setns(home_, CLONE_NEWNET);
  close(home_);
}

// The socket is made before inside is destroyed and the thread goes home. A namespace that cannot
// be entered throws; -1 comes from socket() itself.
int udp_socket_in(const std::string& name) {
  const Thread_Inside inside(name);
  return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

int raw_socket_in(const std::string& name) {
  const Thread_Inside inside(name);
  return socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
}

}  // namespace lan
