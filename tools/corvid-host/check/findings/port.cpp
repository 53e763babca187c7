// Port 8054 cannot be had: another program holds it, the system refuses it
// to this one, the bind fails otherwise, or it was taken for a moment. The
// library's listen tells only that it failed; the tool's own bind tells why.
// (A listen that fails with the port free from a library without corvid's
// mark is put down to the library: library.cpp.)
#include "check/findings/finding.h"

namespace host {

namespace {

const std::string Port = std::to_string(Corvid_Port);
const std::string Udp_Port = "UDP port " + Port;

// Without the port the check hears nothing, and learns nothing.
Words unbound(Words words) {
  words.outcome = Check_Outcome::Not_Learnt;
  words.hides_others = true;
  return words;
}

}  // namespace

Words port_held_words(const Check_State& state) {
  return unbound({{"another program on this machine holds " + Udp_Port,
                   "another program holds " + Udp_Port},
                  {},
                  port_fixes(state.system),
                  ""});
}

Words port_refused_words(const Check_State& state) {
  return unbound({{"the system refuses " + Udp_Port + " to this program",
                   "the system refuses " + Udp_Port},
                  {},
                  refused_port_fixes(state.system),
                  ""});
}

Words port_failed_words(const Check_State& state) {
  return unbound({{"this machine cannot use " + Udp_Port + ": " + state.port.reason,
                   "this machine cannot use " + Udp_Port},
                  {},
                  {},
                  ""});
}

Words port_let_go_words(const Check_State&) {
  return unbound(
      {{Udp_Port + " was taken for a moment; run the check again", Udp_Port + " was taken"},
       {},
       {},
       ""});
}

namespace {

// An IPv6 socket may be dual-stack and hold the port for IPv4 too, but "By
// default, an IPv6 socket created on Windows Vista and later only operates
// over the IPv6 protocol" (Microsoft's "Dual-Stack Sockets for IPv6 Winsock
// Applications"), and netstat shows both alike. XP's IPv6 is a stack of its
// own (the same page), whose sockets never hold an IPv4 port; XP Home has no
// tasklist, which rests on no page of Microsoft's found, but Task Manager
// shows the PID there once asked to.
Fix windows_port_fix(const Host_System& system, const std::string& what) {
  Fix fix{"",
          what + "; N is the number at the end of the line that netstat shows",
          {"netstat -ano -p udp | findstr :" + Port},
          {},
          "N is the process id; "};
  if (before_vista(system)) {
    fix.note += "where tasklist is missing (XP Home has none), Task Manager shows it: on its "
                "Processes tab, View, Select Columns, tick PID (Process Identifier).";
  } else {
    fix.commands.push_back("netstat -ano -p udpv6 | findstr :" + Port);
    fix.note += "Task Manager's Details tab shows it as PID too (on Windows 7 the Processes "
                "tab, with the PID column shown). The second netstat lists the programs "
                "bound to the port for IPv6: one on every address ([::]:" +
                Port +
                ") holds it for IPv4 as well only if its socket is dual-stack, which "
                "netstat does not show, and one for IPv6 alone does not keep corvid out, so "
                "look there only when the first shows nothing.";
  }
  fix.commands.push_back("tasklist /fi \"PID eq N\"");
  return fix;
}

}  // namespace

Fixes port_fixes(const Host_System& system) {
  const std::string what = "find the program that holds port " + Port +
                           " (this changes nothing), then close it: only one "
                           "program per machine can hold the port";
  Fixes fixes;
  if (on_windows(system))
    fixes.push_back(in_command_prompt(system, windows_port_fix(system, what)));
  if (on_linux(system))
    fixes.push_back(as_root(linux_where(system, "any of its programs may hold the port"),
                            {"",
                             what,
                             {"ss -uanp 'sport = :" + Port + "'"},
                             {},
                             "It names the program and its process id in users:((...))."}));
  return linux_first(system, fixes);
}

// Hyper-V, WSL and Docker have winnat reserve ranges of ports, which it
// leaves alone once an administrator has reserved the port first.
Fixes refused_port_fixes(const Host_System& system) {
  const std::string exclusion =
      "excludedportrange protocol=udp startport=" + Port + " numberofports=1";
  Fixes fixes;
  // Windows 7 and before have no winnat: the NetNat cmdlets that drive it
  // first come in 8.1's and Server 2012 R2's docset (New-NetNat, wps.630).
  if (on_windows(system) && system.windows == Windows_Version::Eight_Or_Later)
    fixes.push_back(in_command_prompt(
        system,
        {"",
         "if " + Port +
             " lies in a range that the first command lists (Hyper-V, WSL "
             "and Docker reserve ranges through the winnat service), stop winnat, reserve " +
             Port + " so that winnat leaves it alone, and start winnat again",
         {"netsh interface ipv4 show excludedportrange protocol=udp", "net stop winnat",
          "netsh int ipv4 add " + exclusion, "net start winnat"},
         {"netsh int ipv4 delete " + exclusion},
         "netstat shows no owner for a port in such a range. Virtual machines and WSL "
         "lose their network while winnat is stopped. The reservation stays across "
         "restarts, and programs that ask for the port by its number, as corvid does, "
         "still get it. Without it: net stop winnat, start the game or the check, then "
         "net start winnat."}));
  if (on_linux(system))
    fixes.push_back(
        as_root(linux_where(system, "its kernel refuses the port here"),
                {"",
                 "ports below net.ipv4.ip_unprivileged_port_start are kept for root: if the "
                 "first command shows more than " +
                     Port + ", lower it to " + Port + " so that every user may bind the port",
                 {"sysctl net.ipv4.ip_unprivileged_port_start",
                  "sysctl -w net.ipv4.ip_unprivileged_port_start=" + Port},
                 {"sysctl -w net.ipv4.ip_unprivileged_port_start=N"},
                 "N is the number the first command showed; the change lasts until the "
                 "machine restarts (to keep it, put it in /etc/sysctl.d). If it shows " +
                     Port +
                     " or less, a security module such as SELinux or AppArmor refused "
                     "the bind, and its log names the rule: journalctl -k, or "
                     "/var/log/audit/audit.log."}));
  return linux_first(system, fixes);
}

// The details' line for the port: the library's listen tells only that it
// failed; the tool's own bind why.
std::string port_detail(const Check_State& state) {
  const Port_Probe& port = state.port;
  switch (port.outcome) {
    case Port_Bind::Held:
      return "port 8054: cannot bind; another program on this machine holds it";
    case Port_Bind::Refused:
      return "port 8054: cannot bind; the system refused it, saying: " + port.reason +
             "; the port is refused, not taken: no other program holds it";
    case Port_Bind::Failed: return "port 8054: cannot bind; the system said: " + port.reason;
    case Port_Bind::Free:
      return "port 8054: the library could not bind it, yet it was free a moment later" +
             std::string(likely_not_corvids(state)
                             ? ""
                             : ": another program may have let it go meanwhile");
  }
  return "";
}

}  // namespace host
