// A fix: what mends a finding on the system the check runs on, ready to
// paste, with what it changes and how to undo it. Under Wine the Linux
// host's routes and firewall are what take effect, so its fixes are the ones
// to run there; the Windows ones are told for whoever helps. Each family of
// findings (findings/) writes its own; this is their shape, where each is
// run, and how the report shows it.
//
// A fix is told in two parts: its step (where to run it, what it changes,
// the commands, and what gives this machine's own where they may not fit
// it), which goes on the report's first screen, and its notes (the undo
// commands and what else to know), which go with the details. A fix for the
// details alone has its step there too.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check/paste.h"
#include "check/system/host_system.h"

namespace host {

struct Fix {
  std::string where;  // ", as root", " on Windows, in PowerShell run as administrator"
  std::string what;   // what it changes, in a sentence
  std::vector<std::string> commands;
  std::vector<std::string> undo;
  std::string note;  // why, and what else to know
  Shell shell = Shell::None;
  // After the commands, where they may not fit this machine as they stand:
  // what gives its own.
  std::string aside = "";
  // Under Wine, a Windows fix, which changes nothing that Wine's packets
  // meet: told whole with the details, and not on the first screen.
  bool details_only = false;
};
using Fixes = std::vector<Fix>;

// A fix without commands is advice: what to do, in a sentence.
Fix advice(const std::string& what);

// Whether a fix for that system applies: under Wine, both.
bool on_linux(const Host_System& system);
bool on_windows(const Host_System& system);
// Whether the adapters' names are UTF-8, as on Linux and under Wine, or in
// the console's code page, as on Windows.
bool utf8_names(const Host_System& system);
// Where each is run. Under Wine the Linux host's settings are the ones that
// take effect, which why says ("its routes decide here").
Fix in_command_prompt(const Host_System& system, Fix fix);
Fix in_powershell(const Host_System& system, Fix fix);
Fix as_root(const std::string& where, Fix fix);
std::string linux_where(const Host_System& system, const std::string& why);
// Under Wine the Linux fixes go first, since they are the ones that decide,
// and the others, Windows', go to the details alone.
Fixes linux_first(const Host_System& system, Fixes fixes);

// Where Windows reports XP though it is later, which Windows version the
// fixes are for and what made it report so, for the first screen; "" where it
// reports what it is.
std::string reported_version_note(const Host_System& system);

// What to do instead of a command that cannot name the adapter in cmd, or
// in sh.
Fix rename_adapter(const std::string& name);
Fix rename_linux_adapter(const std::string& name);

// Each fix's step but those for the details alone: "fix, WHERE: WHAT" in
// lines shorter than Screen_Columns, then its commands indented by four, each
// continued on the next line as its shell allows where it is longer, then its
// aside in lines as short.
void write_fix_steps(const Fixes& fixes, std::ostream& out);
// Each fix that has undo commands or a note, or is for the details alone:
// "fix, WHERE: WHAT" again, the commands of one for the details alone
// indented by four, an "undo: COMMAND" line for each, and the note, in lines
// of any length.
void write_fix_notes(const Fixes& fixes, std::ostream& out);

}  // namespace host
