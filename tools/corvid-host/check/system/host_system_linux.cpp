// The system the check's remedies are written for, as Linux shows it: its
// firewall tools, looked for in the administrator's folders too, and its
// nftables chains, which only root can list. Its twin is
// host_system_win32.cpp, which sees no Linux firewall, even under Wine, and
// tells Wine from Windows instead.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "check/system/host_system.h"

namespace host {

namespace {

// The administrator's folders too: a user's PATH often lacks them.
bool installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

std::string output_of(const char* command) {
  std::string text;
  FILE* program = popen(command, "r");
  if (!program) return text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, program)) > 0;)
    text.append(chunk, n);
  pclose(program);
  return text;
}

}  // namespace

Host_System describe_host_system() {
  Host_System system;
  system.kind = System_Kind::Linux;
  system.has_ufw = installed("ufw");
  system.has_firewalld = installed("firewall-cmd");
  system.root = geteuid() == 0;
  std::ifstream routes("/proc/net/route");
  system.broadcast_route_device = broadcast_route_device(routes);
  return system;
}

// `nft list chains` shows each chain under its table, a base chain with its
// hook: "table inet filter {", "chain input {", "type filter hook input ...".
std::vector<std::string> nftables_chains(const std::string& hook) {
  std::vector<std::string> chains;
  if (!installed("nft")) return chains;
  std::istringstream lines(output_of("PATH=$PATH:/usr/sbin:/sbin nft list chains 2>/dev/null"));
  std::string table, chain;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, family, name;
    words >> first;
    if (first == "table" && words >> family >> name)
      table = family == "ip" || family == "inet" ? family + " " + name : "";
    else if (first == "chain" && words >> name)
      chain = name;
    else if (!table.empty() && line.find(" hook " + hook + " ") != std::string::npos)
      chains.push_back(table + " " + chain);
  }
  return chains;
}

}  // namespace host
