// The machines of a VPN testbed as their owners use them: a line of sh runs
// on a machine as typed at its root prompt, inside the machine's network
// namespace, from a home folder of its own and seeing a /etc/tinc,
// /etc/openvpn and /run of its own (a mount namespace per line), so that a
// guide's paths and commands serve every machine on one host unchanged.
// Each line runs in a PID namespace of its own, whose every process the
// kernel kills when the line's first one ends: what a started line leaves
// running, a daemon that detached included, ends with the testbed, and so
// does everything when the test process dies. A line run once a line was
// started on its machine joins that one's namespaces instead, as a second
// terminal would: it sees the daemon and its pidfile in /run.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct Shell_Result {
  int status;          // the exit status, -1 when the line did not run to an exit
  std::string output;  // standard output and errors together
};

// Runs command in sh, its errors with its output.
Shell_Result shell_result(const std::string& command);

class Machines {
 public:
  Machines();
  // Stops every line still running; removes the machines' folders.
  ~Machines();
  Machines(const Machines&) = delete;
  Machines& operator=(const Machines&) = delete;

  // Machine name, in network namespace ns, with its folders made.
  void add(const std::string& name, const std::string& ns);
  // Files as an editor, or a copy from machine to machine, leaves them; a
  // path is one of the machine's own, under /etc/tinc or /etc/openvpn, or
  // in its home folder "~" ("~/ca.crt").
  void write(const std::string& name, const std::string& path, const std::string& text) const;
  std::string read(const std::string& name, const std::string& path) const;
  void copy(const std::string& from, const std::string& to, const std::string& path) const;
  // Runs line to its end, with input on its standard input, beside the
  // machine's first started line if any; a line that runs for more than a
  // minute is stopped.
  Shell_Result run(const std::string& name, const std::string& line,
                   const std::string& input = "") const;
  // The same, throwing with its output unless it exits 0.
  void must_run(const std::string& name, const std::string& line,
                const std::string& input = "") const;
  // Starts line, which stays until the testbed ends: a daemon kept in the
  // foreground, or one that detached, its line's shell then waiting.
  void start(const std::string& name, const std::string& line);
  // What machine name's started lines wrote so far.
  std::string output(const std::string& name) const;
  // The last lines of what each started line wrote, for a failure message.
  std::string logs() const;

 private:
  std::string folder(const std::string& name) const;
  // Where on this host machine name's path lies.
  std::string file(const std::string& name, const std::string& path) const;

  std::string directory_;
  std::map<std::string, std::string> namespaces_;
  struct Started {
    pid_t child;
    std::string machine;
    std::string log;
  };
  std::vector<Started> started_;
};
