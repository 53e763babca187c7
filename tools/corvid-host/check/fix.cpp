#include "check/fix.h"

#include <algorithm>

namespace host {

namespace {

// XP has no Run as administrator: a command prompt of an account in the
// Administrators group has every right there.
std::string windows_where(const Host_System& system,
                          const std::string& shell = "a command prompt") {
  return std::string(system.kind == System_Kind::Wine ? " on Windows" : "") + ", in " + shell +
         (before_vista(system) ? " of an administrator account" : " run as administrator");
}

void write_heading(const Fix& fix, std::ostream& out) {
  out << "fix" << fix.where << ": " << fix.what << "\n";
}

}  // namespace

Fix advice(const std::string& what) { return {"", what, {}, {}, "", Shell::None}; }

// Under Wine the Linux host's settings are the ones that take effect.
std::string linux_where(const Host_System& system, const std::string& why) {
  if (system.kind != System_Kind::Wine) return ", as root";
  return " on the Linux system that runs Wine (" + why + "), as root";
}

Fix in_command_prompt(const Host_System& system, Fix fix) {
  fix.where = windows_where(system);
  fix.shell = Shell::Command_Prompt;
  return fix;
}

Fix in_powershell(const Host_System& system, Fix fix) {
  fix.where = windows_where(system, "PowerShell");
  fix.shell = Shell::PowerShell;
  return fix;
}

Fix as_root(const std::string& where, Fix fix) {
  fix.where = where;
  fix.shell = Shell::Posix;
  return fix;
}

bool on_linux(const Host_System& system) { return system.kind != System_Kind::Windows; }
bool on_windows(const Host_System& system) { return system.kind != System_Kind::Linux; }
bool utf8_names(const Host_System& system) { return system.kind != System_Kind::Windows; }

// The check runs as it is on every Windows from XP on: compatibility mode
// changes only the version it is told, as Wine's Version setting does.
std::string reported_version_note(const Host_System& system) {
  if (!system.reports_xp) return "";
  if (system.kind == System_Kind::Wine)
    return "Wine's Windows version (winecfg) is set to XP, not compatibility mode, so the "
           "check gives XP's commands for Windows";
  return "Windows reports XP to this check, though it is later: compatibility mode is set on "
         "corvid-host.exe, which needs none (untick it in its Properties, Compatibility)";
}

// What to do instead of a command that cannot name the adapter.
Fix rename_adapter(const std::string& name) {
  return {"",
          "the adapter \"" + name +
              "\" has a name that the command prompt cannot take "
              "safely (it holds one of \" % ! ^ & | < >, a line break, another control "
              "character or one that shows nothing): rename it in "
              "Settings, Network, Advanced network settings (or in ncpa.cpl), then run the "
              "check again for the commands",
          {},
          {},
          ""};
}

Fix rename_linux_adapter(const std::string& name) {
  return advice("the adapter \"" + name +
                "\" has a name with control characters, characters that show nothing or "
                "bytes that are no text, which no command to paste can name safely: rename "
                "it in the network configuration "
                "(a udev rule or a systemd .link file, say), then run the check again for the "
                "commands");
}

// Under Wine the Windows commands change nothing that Wine's packets meet:
// the Linux system's routes and firewall are the ones that decide. Every
// Linux fix is run as root, in sh.
Fixes linux_first(const Host_System& system, Fixes fixes) {
  if (system.kind != System_Kind::Wine) return fixes;
  std::stable_partition(fixes.begin(), fixes.end(),
                        [](const Fix& fix) { return fix.shell == Shell::Posix; });
  for (Fix& fix : fixes) fix.details_only = fix.shell != Shell::Posix;
  return fixes;
}

void write_fix_steps(const Fixes& fixes, std::ostream& out) {
  for (const Fix& fix : fixes) {
    if (fix.details_only) continue;
    write_wrapped("fix" + fix.where + ": " + fix.what, out);
    for (const std::string& command : fix.commands) write_command(command, fix.shell, out);
    if (!fix.aside.empty()) write_wrapped(fix.aside, out);
  }
}

void write_fix_notes(const Fixes& fixes, std::ostream& out) {
  for (const Fix& fix : fixes) {
    if (fix.undo.empty() && fix.note.empty() && !fix.details_only) continue;
    write_heading(fix, out);
    if (fix.details_only)
      for (const std::string& command : fix.commands) out << "    " << command << "\n";
    for (const std::string& command : fix.undo) out << "  undo: " << command << "\n";
    if (!fix.note.empty()) out << "  " << fix.note << "\n";
  }
}

}  // namespace host
