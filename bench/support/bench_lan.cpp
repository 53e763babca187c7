#include "bench_lan.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr const char* Prefix = "corvid-b-";
constexpr std::uint32_t First_Address = (10u << 24) | (68u << 16) | 11u;
constexpr int Max_Hosts = 240;

int lans_made = 0;

std::string dotted_address(int i) {
  in_addr a{};
  a.s_addr = htonl(First_Address + static_cast<std::uint32_t>(i));
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Feeds lines to one `ip -batch`, optionally run inside a namespace.
void ip_batch(const std::string& lines, const std::string& in_namespace = "") {
  const std::string command =
      "ip " + (in_namespace.empty() ? "" : "-n " + in_namespace + " ") +
      "-batch - >/dev/null";
  FILE* ip = popen(command.c_str(), "w");
  if (!ip) throw std::runtime_error("cannot run ip");
  std::fputs(lines.c_str(), ip);
  if (pclose(ip) != 0)
    throw std::runtime_error("benchmark LAN set-up failed: " + command);
}

}  // namespace

Lan::Lan(int hosts) {
  if (hosts < 1 || hosts > Max_Hosts)
    throw std::runtime_error("a benchmark LAN has 1 to 240 hosts");
  prefix_ =
      Prefix + std::to_string(getpid()) + "-" + std::to_string(lans_made++);
  bridge_ = prefix_ + "-br";
  try {
    build(hosts);
  } catch (...) {
    remove();
    throw;
  }
}

void Lan::build(int hosts) {
  std::string made = "netns add " + bridge_ + "\n";
  for (int i = 0; i < hosts; ++i) {
    hosts_.push_back(prefix_ + "-h" + std::to_string(i));
    made += "netns add " + hosts_.back() + "\n";
  }
  ip_batch(made);
  std::string cables, bridge = "link add br0 type bridge\nlink set br0 up\n";
  for (int i = 0; i < hosts; ++i) {
    const std::string port = "p" + std::to_string(i);
    cables += "link add eth0 netns " + host(i) + " type veth peer name " +
              port + " netns " + bridge_ + "\n";
    bridge += "link set " + port + " master br0 up\n";
  }
  ip_batch(cables);
  ip_batch(bridge, bridge_);
  for (int i = 0; i < hosts; ++i)
    ip_batch("link set lo up\naddr add " + dotted_address(i) +
                 "/24 dev eth0\nlink set eth0 up\nroute add default dev eth0\n",
             host(i));
}

Lan::~Lan() { remove(); }

void Lan::remove() {
  std::string gone;
  for (const std::string& host : hosts_) gone += "netns del " + host + "\n";
  if (!bridge_.empty()) gone += "netns del " + bridge_ + "\n";
  hosts_.clear();
  // -force: carry on past names that were never made.
  FILE* ip = popen("ip -force -batch - >/dev/null 2>&1", "w");
  if (!ip) return;
  std::fputs(gone.c_str(), ip);
  pclose(ip);
}

std::uint32_t Lan::address(int i) const {
  return htonl(First_Address + static_cast<std::uint32_t>(i));
}

bool enter(const std::string& name) {
  const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0) return false;
  const bool entered = setns(target, CLONE_NEWNET) == 0;
  close(target);
  return entered;
}

bool in_bench_namespace() {
  struct stat self;
  if (stat("/proc/thread-self/ns/net", &self) != 0) return false;
  DIR* named = opendir("/run/netns");
  if (!named) return false;
  bool found = false;
  while (dirent* entry = readdir(named)) {
    const std::string name = entry->d_name;
    struct stat candidate;
    if (name.rfind(Prefix, 0) == 0 &&
        stat(("/run/netns/" + name).c_str(), &candidate) == 0 &&
        candidate.st_ino == self.st_ino && candidate.st_dev == self.st_dev)
      found = true;
  }
  closedir(named);
  return found;
}

int udp_socket_in(const std::string& name) {
  const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home < 0) return -1;
  int fd = -1;
  if (enter(name)) {
    fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (setns(home, CLONE_NEWNET) != 0) {
      // Never hand out a socket while this thread sits somewhere unexpected.
      close(home);
      throw std::runtime_error("cannot return from namespace " + name);
    }
  }
  close(home);
  return fd;
}

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = address;
  return at;
}

}  // namespace bench
