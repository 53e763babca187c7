#include "lan.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lan {

namespace {

constexpr const char* Subnet = "10.66.0.";
constexpr int First_Host = 11;

int counter = 0;

void must(const std::string& command) {
  if (run(command) != 0)
    throw std::runtime_error("test LAN set-up failed: " + command);
}

// Runs fn with this thread inside namespace name, then returns to where it was.
template <typename Fn>
auto inside(const std::string& name, Fn fn) {
  const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered = home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) close(target);
  if (!entered) {
    if (home >= 0) close(home);
    throw std::runtime_error("cannot enter namespace " + name);
  }
  auto result = fn();
  setns(home, CLONE_NEWNET);
  close(home);
  return result;
}

}  // namespace

int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

constexpr int Max_Hosts = 240;

// Feeds lines to one `ip -batch`, inside a namespace if one is named: a LAN
// of dozens of hosts is made in a few calls rather than hundreds.
void ip_batch(const std::string& lines, const std::string& in_namespace = "") {
  const std::string command =
      "ip " + (in_namespace.empty() ? "" : "-n " + in_namespace + " ") +
      "-batch - >/dev/null";
  FILE* ip = popen(command.c_str(), "w");
  if (!ip) throw std::runtime_error("cannot run ip");
  std::fputs(lines.c_str(), ip);
  if (pclose(ip) != 0) throw std::runtime_error("LAN set-up failed: " + command);
}

}  // namespace

Lan::Lan(int hosts, const char* kind) {
  if (hosts < 1 || hosts > Max_Hosts)
    throw std::runtime_error("a LAN has 1 to 240 hosts");
  prefix_ = std::string("corvid-") + kind + "-" + std::to_string(getpid()) +
            "-" + std::to_string(counter++);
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
    ip_batch("link set lo up\naddr add " + address(i) +
                 "/24 dev eth0\nlink set eth0 up\nroute add default dev eth0\n",
             host(i));
}

Lan::~Lan() { remove(); }

void Lan::add_far_link(int i, const std::string& address) {
  const std::string far = prefix_ + "-far" + std::to_string(others_.size());
  must("ip netns add " + far);
  others_.push_back(far);
  must("ip link add eth1 netns " + host(i) + " type veth peer name eth0 netns " + far);
  must("ip -n " + far + " link set eth0 up");
  must("ip -n " + host(i) + " addr add " + address + " dev eth1");
  must("ip -n " + host(i) + " link set eth1 up");
}

void Lan::remove() {
  std::string gone;
  for (const std::string& name : others_) gone += "netns del " + name + "\n";
  for (const std::string& name : hosts_) gone += "netns del " + name + "\n";
  gone += "netns del " + bridge_ + "\n";
  others_.clear();
  hosts_.clear();
  // -force: carry on past names that were never made.
  if (FILE* ip = popen("ip -force -batch - >/dev/null 2>&1", "w")) {
    std::fputs(gone.c_str(), ip);
    pclose(ip);
  }
}

std::string Lan::address(int i) const {
  return Subnet + std::to_string(First_Host + i);
}

std::uint32_t Lan::address_bits(int i) const {
  return ipv4(address(i).c_str());
}

std::uint32_t Lan::add_address(int i, int last) {
  const std::string extra = Subnet + std::to_string(last);
  must("ip -n " + host(i) + " addr add " + extra + "/24 dev eth0");
  return ipv4(extra.c_str());
}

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

int udp_socket_in(const std::string& name) {
  return inside(name, [] { return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); });
}

sockaddr_in socket_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = address;
  return at;
}

Peer::Peer(const std::string& name, std::uint32_t bind_address,
           std::uint16_t port) {
  fd_ = udp_socket_in(name);
  if (fd_ < 0) return;
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  // Room for a flood of maximum-size datagrams.
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in at = socket_address(bind_address, port);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Peer::~Peer() {
  if (fd_ >= 0) close(fd_);
}

void Peer::send_to(std::uint32_t address, std::uint16_t port,
                   const std::vector<unsigned char>& bytes) {
  sockaddr_in to = socket_address(address, port);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
         sizeof to);
}

std::optional<Datagram> Peer::receive(int timeout_ms) {
  pollfd waiting{fd_, POLLIN, 0};
  if (poll(&waiting, 1, timeout_ms) != 1) return std::nullopt;
  Datagram d;
  d.bytes.resize(65536);
  sockaddr_in from{};
  iovec data{d.bytes.data(), d.bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd_, &message, 0);
  if (n < 0) return std::nullopt;
  d.bytes.resize(static_cast<std::size_t>(n));
  d.sender = from.sin_addr.s_addr;
  d.sender_port = ntohs(from.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
      d.destination =
          reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr;
  return d;
}

std::vector<Datagram> Peer::receive_all(int quiet_ms) {
  std::vector<Datagram> all;
  while (std::optional<Datagram> d = receive(quiet_ms)) all.push_back(*d);
  return all;
}

std::uint32_t ipv4(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

std::string dotted(std::uint32_t address) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
    out += two;
  }
  return out;
}

std::string hex(const std::vector<unsigned char>& bytes) {
  return hex(bytes.data(), bytes.size());
}

}  // namespace lan
