// The commands that mend what the check finds, for the system it runs on and
// the adapters it found: each ready to paste, with what it changes and how
// to undo it. Under Wine, the Windows command and the Linux one, since the
// Linux host's routes and firewall are what take effect there.
//
// A fix is told in two parts: its step (where to run it, what it changes,
// the commands), which goes on the report's first screen, and its notes (the
// undo commands and what else to know), which go with the details.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check/system/host_system.h"
#include "check/system/network.h"

namespace host {

// The width of a console window; the first screen's lines are shorter by
// one, so that none wraps.
constexpr std::size_t Screen_Columns = 80;

// The shell that a fix's commands are pasted into, which says how a command
// too long for one line continues on the next.
enum class Shell { None, Posix, Command_Prompt, PowerShell };

struct Fix {
  std::string where;  // ", as root", " on Windows, in PowerShell run as administrator"
  std::string what;   // what it changes, in a sentence
  std::vector<std::string> commands;
  std::vector<std::string> undo;
  std::string note;   // why, and what else to know
  Shell shell = Shell::None;
};
using Fixes = std::vector<Fix>;

// A /31 or /32 address is a point-to-point link's, with no broadcast address
// of its own.
bool has_broadcast_address(const Interface& interface);

// Broadcasts leave by another adapter than the LAN's.
Fixes route_fixes(const Host_System& system, const std::vector<Interface>& interfaces,
                  const Interface& lan);
// UDP 8054 is dropped on its way in, or on its way out.
Fixes inbound_firewall_fixes(const Host_System& system);
Fixes outbound_firewall_fixes(const Host_System& system);
// Another program holds port 8054.
Fixes port_fixes(const Host_System& system);
// The system refuses port 8054 to this program, though no other holds it.
Fixes refused_port_fixes(const Host_System& system);
// The own hello comes back from second, another of this machine's
// addresses, among the interfaces found.
Fixes second_address_fixes(const Host_System& system,
                           const std::vector<Interface>& interfaces,
                           const Interface& second);
// No interface is up with a broadcast address.
Fixes no_lan_fixes(const Host_System& system);

// Each fix's step: "fix, WHERE: WHAT" in lines shorter than Screen_Columns,
// then its commands indented by four, each continued on the next line as its
// shell allows where it is longer.
void write_fix_steps(const Fixes& fixes, std::ostream& out);
// Each fix that has undo commands or a note: "fix, WHERE: WHAT" again, an
// "undo: COMMAND" line for each, and the note, in lines of any length.
void write_fix_notes(const Fixes& fixes, std::ostream& out);
// indent and text in lines shorter than Screen_Columns, broken at spaces;
// lines after the first indented by two more.
void write_wrapped(const std::string& text, std::ostream& out,
                   const std::string& indent = "");

}  // namespace host
