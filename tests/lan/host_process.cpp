#include "host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

[[noreturn]] void exec_child(const std::vector<std::string>& command, int in,
                             int out, int err) {
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Host_Process::Host_Process(const std::vector<std::string>& command) {
  // A child that died must fail the write, not end the test binary.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("cannot make pipes for corvid-host");
  child_ = fork();
  if (child_ == 0) exec_child(command, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  answers_ = out[0];
  stderr_ = err[0];
  if (child_ < 0) throw std::runtime_error("cannot start corvid-host");
}

Host_Process::~Host_Process() {
  if (child_ > 0) finish(5000);
  for (int fd : {input_, answers_, stderr_})
    if (fd >= 0) close(fd);
}

std::string Host_Process::ask(const std::string& command, int timeout_ms) {
  if (!say(command)) return "";
  return read_line(timeout_ms).value_or("");
}

bool Host_Process::say(const std::string& command) {
  const std::string line = command + "\n";
  return input_ >= 0 &&
         write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool Host_Process::wait_for_error(const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (errors_.find(text) == std::string::npos)
    if (!fill(stderr_, errors_, left_ms(deadline))) return false;
  return true;
}

std::optional<std::string> Host_Process::read_line(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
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
bool Host_Process::fill(int fd, std::string& into, int timeout_ms) {
  pollfd waiting{fd, POLLIN, 0};
  if (fd < 0 || poll(&waiting, 1, timeout_ms) != 1) return false;
  char chunk[4096];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  // The Windows build under Wine ends its lines with CR LF.
  for (ssize_t i = 0; i < n; ++i)
    if (chunk[i] != '\r') into += chunk[i];
  return true;
}

void Host_Process::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int Host_Process::finish(int timeout_ms) {
  close_input();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (fill(answers_, output_, left_ms(deadline))) {
  }
  while (fill(stderr_, errors_, left_ms(deadline))) {
  }
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child_, &status, WNOHANG)) == 0 && left_ms(deadline) > 0)
    usleep(10000);
  if (done == 0) {
    // A polite signal first: the Wine launcher then removes its prefix.
    kill(child_, SIGTERM);
    const auto grace = Clock::now() + std::chrono::seconds(2);
    while ((done = waitpid(child_, &status, WNOHANG)) == 0 && left_ms(grace) > 0)
      usleep(10000);
    if (done == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
    }
    done = 0;
  }
  child_ = -1;
  if (done == 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
