/*
 * Starts a program with its standard streams on pipes and holds the parent's ends until
 * destruction. Reads go through fill, which appends to output_ or errors_; read_line then cuts
 * whole lines from output_, while errors_ only grows. Waits are measured against a deadline fixed
 * at entry, so several short reads cannot stretch a timeout. finish closes stdin first, then
 * drains the pipes, and reaps the child last.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

#include "netns.h"

namespace lan {

namespace {

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
  // Never negative, because poll takes a negative timeout as no limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The words as exec takes them, null-terminated; empty stays empty.
std::vector<char*> pointers_to(const std::vector<std::string>& words) {
  // The pointers borrow from words, which must stay alive and unchanged until the exec.
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  if (!pointers.empty()) pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void exec_child(const std::vector<char*>& argv,
                             const std::vector<char*>& envp,
                             const std::string& ns, int in, int out, int err) {
  // The copies made by dup2 survive the exec, while the original pipe ends close on it.
  dup2(in, 0);
  dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  if (ns.empty() || enter(ns)) {
    if (envp.empty())
      execvp(argv[0], argv.data());
    else
      execvpe(argv[0], argv.data(), envp.data());
  }
  // Reached when the namespace cannot be entered or the exec fails. _exit skips the exit handlers
  // and stdio buffers copied from the parent.
  _exit(127);
}

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

}  // namespace

Child_Process::Child_Process(const std::vector<std::string>& command,
                             const Child_Setup& setup) {
  // A child that died must fail the write, not end this program.
  std::signal(SIGPIPE, SIG_IGN);
  if (command.empty()) throw std::invalid_argument("no command for a child");
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec also keeps these ends out of children started later; one holding a copy of in[1]
  // would stop this child from seeing end of file on stdin.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) ||
      (setup.capture_errors && pipe2(err, O_CLOEXEC))) {
    close_all({in[0], in[1], out[0], out[1], err[0], err[1]});
    throw std::runtime_error("cannot make pipes for " + command[0]);
  }
  // Made before the fork, so that the child allocates nothing.
  const std::vector<char*> argv = pointers_to(command);
  const std::vector<char*> envp = pointers_to(setup.environment);
  child_ = fork();
  if (child_ == 0) exec_child(argv, envp, setup.ns, in[0], out[1], err[1]);
  // The parent must drop the child's ends, or its own copy of out[1] would keep end of file from
  // ever arriving.
  close_all({in[0], out[1], err[1]});
  input_ = in[1];
  answers_ = out[0];
  stderr_ = err[0];
  // A constructor that throws gets no destructor call, so the pipes are closed here.
  if (child_ < 0) {
    close_all({input_, answers_, stderr_});
    throw std::runtime_error("cannot start " + command[0]);
  }
}

Child_Process::~Child_Process() {
  if (child_ > 0) finish(5000);
  close_all({input_, answers_, stderr_});
}

std::string Child_Process::ask(const std::string& command, int timeout_ms) {
  if (!say(command)) return "";
  return read_line(timeout_ms).value_or("");
}

bool Child_Process::say(const std::string& command) {
  const std::string line = command + "\n";
  return input_ >= 0 &&
         write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool Child_Process::wait_for_error(const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Text that arrived during an earlier call is still in errors_ and matches at once.
  while (errors_.find(text) == std::string::npos)
    if (!fill(stderr_, errors_, left_ms(deadline))) return false;
  return true;
}

std::optional<std::string> Child_Process::read_line(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // One read may bring several lines: "a\nb\n" returns "a" now and leaves "b\n" for the next
    // call. A partial line likewise stays when time runs out.
    const std::size_t end = output_.find('\n');
    if (end != std::string::npos) {
      std::string line = output_.substr(0, end);
      output_.erase(0, end + 1);
      return line;
    }
    if (!fill(answers_, output_, left_ms(deadline))) return std::nullopt;
  }
}

// Appends what fd has within timeout_ms; false on timeout or end of file.
bool Child_Process::fill(int fd, std::string& into, int timeout_ms) {
  pollfd waiting{fd, POLLIN, 0};
  // A hang-up also makes poll return 1; the read then gives 0, which is reported as end of file.
  if (fd < 0 || poll(&waiting, 1, timeout_ms) != 1) return false;
  char chunk[4096];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  // The Windows build under Wine ends its lines with CR LF.
  for (ssize_t i = 0; i < n; ++i)
    if (chunk[i] != '\r') into += chunk[i];
  return true;
}

void Child_Process::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int Child_Process::finish(int timeout_ms) {
  close_input();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Both drains and the wait below share one deadline. Once it has passed, fill still takes what
  // is already in the pipe.
  while (fill(answers_, output_, left_ms(deadline))) {
  }
  while (fill(stderr_, errors_, left_ms(deadline))) {
  }
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child_, &status, WNOHANG)) == 0 && left_ms(deadline) > 0)
    usleep(10000);
  if (done == 0) {
    stopped_ = true;
    // A polite signal first: the Wine launcher then removes its prefix.
    kill(child_, SIGTERM);
    const auto grace = Clock::now() + std::chrono::seconds(2);
    while ((done = waitpid(child_, &status, WNOHANG)) == 0 && left_ms(grace) > 0)
      usleep(10000);
    if (done == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
    }
    // Marks the child as stopped, so the result is -1 even if it exited with status 0 on SIGTERM.
    done = 0;
  }
  // Keeps the destructor from waiting for a child already reaped.
  child_ = -1;
  if (done == 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace lan
