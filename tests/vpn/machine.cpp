#include "machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "netns.h"

using lan::sh_quoted;

namespace {

// The machines' folders are named for the process that made them.
const std::string Directory_Start = "/tmp/corvid-vpn-";
constexpr int Line_Limit_Seconds = 60;

// A line's own view of the machine, then the line itself ($2) in its home.
const std::string Setup =
    "mount --bind \"$1/etc/tinc\" /etc/tinc && mount --bind \"$1/etc/openvpn\" /etc/openvpn &&"
    " mount -t tmpfs -o mode=755 tmpfs /run && cd \"$1/home\" || exit 125\n"
    "eval \"$2\"\n";
// The first process of the PID namespace stays, keeping what the line left
// running, until it is killed and the kernel kills the rest.
const std::string Stay = "echo \"(the line ended with status $?)\"\nexec sleep infinity\n";
// A line beside a started one, whose view it shares.
const std::string Beside = "cd \"$1/home\" || exit 125\neval \"$2\"\n";

std::vector<std::string> on_machine(const std::string& ns, const std::string& folder,
                                    const std::string& script, const std::string& line) {
  return {"ip",           "netns", "exec", ns,     "unshare", "--mount", "--pid", "--fork",
          "--kill-child", "sh",    "-c",   script, "machine", folder,    line};
}

// The started line's first process is unshare, which made the namespaces:
// its children's PID namespace is the line's.
std::vector<std::string> beside_line(pid_t line, const std::string& folder,
                                     const std::string& command) {
  const std::string ns = "/proc/" + std::to_string(line) + "/ns/";
  return {"nsenter",
          "--net=" + ns + "net",
          "--mount=" + ns + "mnt",
          "--pid=" + ns + "pid_for_children",
          "sh",
          "-c",
          Beside,
          "machine",
          folder,
          command};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string last_lines(const std::string& text, int count) {
  std::size_t at = text.size();
  while (count-- > 0 && at > 0) {
    const std::size_t newline = text.rfind('\n', at - 1);
    if (newline == std::string::npos) return text;
    at = newline;
  }
  return text.substr(at == text.size() ? at : at + 1);
}

// What a run killed outright left: its processes died with it, but not
// their folders.
void remove_left_behind() {
  DIR* tmp = opendir("/tmp");
  if (!tmp) return;
  const std::string start = Directory_Start.substr(5);
  while (const dirent* entry = readdir(tmp)) {
    const std::string name = entry->d_name;
    if (name.compare(0, start.size(), start) != 0) continue;
    const pid_t pid = std::atoi(name.c_str() + start.size());
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
      lan::run("rm -rf " + sh_quoted("/tmp/" + name));
  }
  closedir(tmp);
}

}  // namespace

Machines::Machines() {
  remove_left_behind();
  std::string name = Directory_Start + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(&name[0])) throw std::runtime_error("vpn set-up cannot make a folder in /tmp");
  directory_ = name;
}

// Killing the first process of a line kills its PID namespace's first one
// (unshare's --kill-child), and with it every process the line left.
Machines::~Machines() {
  for (const Started& line : started_) kill(line.child, SIGKILL);
  for (const Started& line : started_) waitpid(line.child, nullptr, 0);
  lan::run("rm -rf " + sh_quoted(directory_));
}

std::string Machines::folder(const std::string& name) const {
  if (!namespaces_.count(name)) throw std::invalid_argument("no machine " + name);
  return directory_ + "/" + name;
}

void Machines::add(const std::string& name, const std::string& ns) {
  namespaces_[name] = ns;
  const std::string at = sh_quoted(folder(name));
  if (lan::run("mkdir -p " + at + "/etc/tinc " + at + "/etc/openvpn " + at + "/home") != 0)
    throw std::runtime_error("vpn set-up cannot make the folders of " + name);
}

std::string Machines::file(const std::string& name, const std::string& path) const {
  if (path.compare(0, 1, "~") == 0) return folder(name) + "/home" + path.substr(1);
  for (const char* own : {"/etc/tinc", "/etc/openvpn"})
    if (path.compare(0, std::string(own).size(), own) == 0) return folder(name) + path;
  throw std::invalid_argument("a machine has no file of its own at " + path);
}

void Machines::write(const std::string& name, const std::string& path,
                     const std::string& text) const {
  std::ofstream out(file(name, path));
  out << text;
  out.close();
  if (!out) throw std::runtime_error("vpn set-up cannot write " + path + " on " + name);
}

std::string Machines::read(const std::string& name, const std::string& path) const {
  return read_file(file(name, path));
}

void Machines::copy(const std::string& from, const std::string& to,
                    const std::string& path) const {
  write(to, path, read(from, path));
}

Shell_Result Machines::run(const std::string& name, const std::string& line,
                           const std::string& input) const {
  std::string command =
      "printf %s " + sh_quoted(input) + " | timeout -k 5 " + std::to_string(Line_Limit_Seconds);
  const auto started = std::find_if(started_.begin(), started_.end(),
                                    [&](const Started& s) { return s.machine == name; });
  for (const std::string& word :
       started == started_.end() ? on_machine(namespaces_.at(name), folder(name), Setup, line)
                                 : beside_line(started->child, folder(name), line))
    command += " " + sh_quoted(word);
  return shell_result(command);
}

Shell_Result shell_result(const std::string& command) {
  Shell_Result result{-1, ""};
  FILE* shell = popen((command + " 2>&1").c_str(), "r");
  if (!shell) return result;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, shell)) > 0;)
    result.output.append(chunk, n);
  const int status = pclose(shell);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void Machines::must_run(const std::string& name, const std::string& line,
                        const std::string& input) const {
  const Shell_Result ran = run(name, line, input);
  if (ran.status != 0)
    throw std::runtime_error("on " + name + ", '" + line + "' exited " +
                             std::to_string(ran.status) + ": " + ran.output);
}

void Machines::start(const std::string& name, const std::string& line) {
  const std::string log = folder(name) + "/started-" + std::to_string(started_.size()) + ".log";
  const std::vector<std::string> command =
      on_machine(namespaces_.at(name), folder(name), Setup + Stay, line);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("vpn set-up cannot fork");
  if (child == 0) {
    // A test killed outright leaves nothing running in its namespaces.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  started_.push_back({child, name, log});
}

std::string Machines::output(const std::string& name) const {
  std::string all;
  for (const Started& line : started_)
    if (line.machine == name) all += read_file(line.log);
  return all;
}

std::string Machines::logs() const {
  std::string all;
  for (const Started& line : started_)
    all += "--- " + line.machine + ": " + line.log + "\n" + last_lines(read_file(line.log), 12);
  return all;
}
