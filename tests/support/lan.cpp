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

Lan::Lan(int hosts) {
  prefix_ = "corvid-t-" + std::to_string(getpid()) + "-" +
            std::to_string(counter++);
  bridge_ = prefix_ + "-br";
  try {
    must("ip netns add " + bridge_);
    must("ip -n " + bridge_ + " link add br0 type bridge");
    must("ip -n " + bridge_ + " link set br0 up");
    for (int i = 0; i < hosts; ++i) {
      const std::string host = prefix_ + "-h" + std::to_string(i);
      const std::string port = "p" + std::to_string(i);
      must("ip netns add " + host);
      hosts_.push_back(host);
      must("ip -n " + host + " link set lo up");
      must("ip link add eth0 netns " + host + " type veth peer name " + port +
           " netns " + bridge_);
      must("ip -n " + bridge_ + " link set " + port + " master br0 up");
      must("ip -n " + host + " addr add " + address(i) + "/24 dev eth0");
      must("ip -n " + host + " link set eth0 up");
      must("ip -n " + host + " route add default dev eth0");
    }
  } catch (...) {
    remove();
    throw;
  }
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
  for (const std::string& other : others_) run("ip netns del " + other);
  others_.clear();
  for (const std::string& host : hosts_) run("ip netns del " + host);
  run("ip netns del " + bridge_);
  hosts_.clear();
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
    if (name.rfind("corvid-t-", 0) == 0 &&
        stat(("/run/netns/" + name).c_str(), &candidate) == 0 &&
        candidate.st_ino == self.st_ino && candidate.st_dev == self.st_dev)
      found = true;
  }
  closedir(named);
  return found;
}

Peer::Peer(const std::string& name, std::uint32_t bind_address,
           std::uint16_t port) {
  fd_ = inside(name, [] { return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); });
  if (fd_ < 0) return;
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  // Room for a flood of maximum-size datagrams.
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = bind_address;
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
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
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
