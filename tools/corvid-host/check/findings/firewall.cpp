// The firewall: this machine's own test packet did not come back, dropped
// going out or, likely, coming in; or only what is sent to it directly is
// dropped; or the test packet was lost once. The fixes let UDP 8054 through
// nftables, ufw, firewalld and Windows Firewall, and remove the block rules
// Windows leaves for a program.
#include <algorithm>

#include "check/findings/finding.h"
#include "check/wording.h"

namespace host {

namespace {

const std::string Port = std::to_string(Corvid_Port);
const std::string Udp_Port = "UDP port " + Port;
// The check cannot know the game's file; its commands name this in its place.
const std::string Example_Program = "C:\\path\\game.exe";

// Wine has no firewall of its own, so nothing a Windows command sets there
// stops a datagram: the Linux system's firewall decides.
bool windows_firewall(const Host_System& system) { return system.kind == System_Kind::Windows; }

bool any_peer(const Check_State& state, bool (*test)(const Peer_Record&)) {
  return std::any_of(state.peers.begin(), state.peers.end(),
                     [test](const auto& entry) { return test(entry.second); });
}

// nftables loads /etc/nftables.conf at start; ufw and firewalld make their
// chains again from their own rules, which their fixes keep.
std::string kept_nftables_rule(const std::string& hook) {
  return "It lasts until the rules are loaded again or the machine restarts. To keep it, "
         "add the line `udp dport " +
         Port +
         " accept comment \"corvid\"` to each such chain in /etc/nftables.conf, which "
         "nftables loads at start, just below the chain's \"hook " +
         hook +
         "\" line; a chain that ufw or firewalld made is theirs, and their own fix "
         "keeps it.";
}

// Where the chains could not be listed, what shows them, on the first
// screen beside the command, which fails on a machine without that table.
std::string own_table_aside(const Host_System& system, const std::string& hook) {
  // A Windows program cannot read the Linux firewall, even under Wine, and
  // a player with the zip alone has no Linux build of the check.
  if (system.kind == System_Kind::Wine)
    return "sudo nft list chains, in a Linux terminal, shows this machine's tables: put the "
           "table and chain of each with \"hook " +
           hook + "\" in place of inet filter " + hook + ".";
  if (system.root) return "";
  return "sudo corvid-host --check gives this machine's exact command; without root, the "
         "check cannot read nftables and names the usual table, inet filter.";
}

// An accept first in every chain that filters the hook wins over a drop in
// any of them; the comment finds the rule again for its removal. Every
// datagram corvid sends or receives is for port 8054.
Fix nftables_fix(const Host_System& system, const std::string& hook) {
  std::vector<std::string> chains =
      hook == "input" ? system.input_chains : system.output_chains;
  Fix fix{"",
          "accept UDP port " + Port + " first in every nftables " + hook + " chain",
          {},
          {},
          kept_nftables_rule(hook)};
  if (chains.empty()) {
    chains.push_back("inet filter " + hook);
    fix.note = "These name the usual table; `nft list chains` shows each chain "
               "with \"hook " +
               hook + "\", and each needs the rule.";
    if (system.kind == System_Kind::Wine)
      fix.note += " The Linux build's check, run there as root (sudo corvid-host "
                  "--check), names every such chain.";
    fix.note += " " + kept_nftables_rule(hook);
    fix.aside = own_table_aside(system, hook);
  }
  for (const std::string& chain : chains) {
    fix.commands.push_back("nft insert rule " + chain + " udp dport " + Port +
                           " accept comment corvid");
    // Every such rule, as a fix pasted twice leaves two.
    fix.undo.push_back(
        "for h in $(nft -a list chain " + chain +
        " | sed -n 's/.* comment \"corvid\" # handle //p'); do nft delete rule " + chain +
        " handle $h; done");
  }
  return fix;
}

// For every profile, so that the rule holds on a network that Windows takes
// for a public one too.
// From this machine's own subnets alone (a VPN's too while it is up, as
// Windows evaluates localsubnet as they change): without remoteip a rule
// admits any sender, on a public address or a cafe's Wi-Fi as well.
Fix windows_inbound_fix() {
  return {"",
          "let inbound UDP port " + Port +
              " through Windows Firewall, from this machine's "
              "own networks",
          {"netsh advfirewall firewall add rule name=corvid dir=in action=allow "
           "protocol=UDP localport=" +
           Port + " remoteip=localsubnet profile=any"},
          {"netsh advfirewall firewall delete rule name=corvid"},
          "A rule named corvid added before without remoteip admits any sender: narrow it "
          "with netsh advfirewall firewall set rule name=corvid new remoteip=localsubnet, "
          "or delete it first. On a shared Wi-Fi everybody on it is in the local subnet "
          "and can reach the game: remove the rule after playing there (the undo)."};
}

// XP's firewall has no advfirewall; its profile is otherwise the current one
// alone, and so is a delete's.
Fix xp_inbound_fix() {
  return {"",
          "let inbound UDP port " + Port +
              " through Windows Firewall, from this machine's "
              "own networks",
          {"netsh firewall add portopening protocol=UDP port=" + Port +
           " name=corvid scope=SUBNET profile=ALL"},
          {"netsh firewall delete portopening protocol=UDP port=" + Port + " profile=ALL"},
          "On a shared Wi-Fi everybody on it is in the local subnet and can reach the game: "
          "remove the opening after playing there (the undo)."};
}

// The rules by hand, in the Firewall snap-in ("the Firewall snap-in
// (WF.msc)", Microsoft's "Best practices for configuring Windows Firewall"),
// which Vista and later have; its rules read alike in every language.
const std::string Block_Rules_By_Hand =
    "press Windows+R, type wf.msc and press Enter, open Inbound Rules, and delete each rule "
    "marked with a block sign whose program is the game's .exe (right-click it, Delete)";

// Windows asks about each program once, and only an administrator: a cancel,
// or a first start from another account, leaves block rules for its .exe,
// which win over any rule that allows the port.
std::string program_block_note(const Host_System& system, const std::string& remove) {
  return "Such rules win over the port's rule: Windows asks once per program whether to let "
         "it in, and a cancel leaves them. It asks only an account in the Administrators "
         "group (whether or not the program runs as administrator): a game first started "
         "from any other account is blocked so without a question" +
         std::string(system.administrator == false
                         ? " (this account is not in that group, so Windows asks it nothing)"
                         : "") +
         ". The check runs as corvid-host.exe and can pass while the game stays blocked: " +
         remove + " for the game's .exe, and for corvid-host.exe if they blocked this check.";
}

// PowerShell 4 and 5's console without PSReadLine (Windows 8 and 8.1) waits
// at >> for one more Enter after a pasted line that went on past a pipe.
const std::string Pasting_Note =
    " Paste the second only after reading what the first listed. If PowerShell shows >> "
    "after a paste, press Enter once more.";

// The NetSecurity cmdlets came with Windows 8 and Server 2012 (their first
// reference is that docset's, wps.620; the firewall's CIM classes beneath
// them, such as MSFT_NetFirewallRuleFilterByApplication, say "Minimum
// supported client: Windows 8"): Vista and 7 have only the snap-in.
Fix windows_program_block_fix(const Host_System& system) {
  if (system.windows == Windows_Version::Vista_Or_7)
    return {"",
            "remove the rules that block the game's .exe: " + Block_Rules_By_Hand,
            {},
            {},
            program_block_note(system, "delete them")};
  const std::string rules = "Get-NetFirewallApplicationFilter -Program \"" + Example_Program +
                            "\" | Get-NetFirewallRule | "
                            "Where-Object Action -eq Block";
  return in_powershell(
      system, {"",
               "remove the rules that block the game's .exe (its full path in place of " +
                   Example_Program +
                   "): the first command lists them (this changes "
                   "nothing), the second removes them",
               {rules, rules + " | Remove-NetFirewallRule"},
               {},
               program_block_note(system, "run these") + Pasting_Note +
                   " The same by hand: " + Block_Rules_By_Hand + "."});
}

// Its own name, so that removing the inbound rule leaves it.
Fix windows_outbound_fix() {
  return {"",
          "let outbound UDP port " + Port + " through Windows Firewall",
          {"netsh advfirewall firewall add rule name=corvid-out dir=out action=allow "
           "protocol=UDP remoteport=" +
           Port + " profile=any"},
          {"netsh advfirewall firewall delete rule name=corvid-out"},
          "A rule that blocks the port wins over any that allows it: look for one "
          "under Outbound Rules in wf.msc."};
}

Fix ufw_inbound_fix() {
  return {"",
          "let UDP port " + Port + " in through ufw",
          {"ufw allow " + Port + "/udp"},
          {"ufw delete allow " + Port + "/udp"},
          ""};
}

Fix ufw_outbound_fix() {
  return {"",
          "let UDP port " + Port + " out through ufw",
          {"ufw allow out " + Port + "/udp"},
          {"ufw delete allow out " + Port + "/udp"},
          ""};
}

Fix firewalld_fix() {
  return {"",
          "open UDP port " + Port + " in the active zone until firewalld restarts",
          {"firewall-cmd --add-port=" + Port + "/udp"},
          {"firewall-cmd --remove-port=" + Port + "/udp"},
          "To keep it after a restart, run firewall-cmd --permanent --add-port=" + Port +
              "/udp as well (and to undo that, firewall-cmd --permanent --remove-port=" + Port +
              "/udp)."};
}

}  // namespace

bool outbound_dropped(const Check_State& state) {
  if (state.send_refused) return true;
  const auto by_broadcast = [](const Peer_Record& p) { return p.heard_by_broadcast; };
  const auto directly = [](const Peer_Record& p) { return p.heard_directly; };
  return any_peer(state, by_broadcast) && !any_peer(state, directly);
}

// One machine heard so is as likely that machine's own inbound firewall; a
// machine numbered as another network answers none either.
bool inbound_directed_dropped(const Check_State& state) {
  if (!state.echo_from_self || state.peers.size() < 2 || misrouting(state) ||
      !subnet_clashes(state).empty())
    return false;
  return std::all_of(state.peers.begin(), state.peers.end(), [](const auto& entry) {
    return entry.second.heard_by_broadcast && !entry.second.heard_directly;
  });
}

Fixes inbound_firewall_fixes(const Host_System& system) {
  Fixes fixes;
  if (windows_firewall(system) && before_vista(system)) {
    fixes.push_back(in_command_prompt(system, xp_inbound_fix()));
  } else if (windows_firewall(system)) {
    fixes.push_back(in_command_prompt(system, windows_inbound_fix()));
    fixes.push_back(windows_program_block_fix(system));
  }
  if (!on_linux(system)) return fixes;
  fixes.push_back(
      as_root(linux_where(system, "its firewall decides here"), nftables_fix(system, "input")));
  if (system.has_ufw) fixes.push_back(as_root(" with ufw, as root", ufw_inbound_fix()));
  if (system.has_firewalld)
    fixes.push_back(as_root(" with firewalld, as root", firewalld_fix()));
  return linux_first(system, fixes);
}

// firewalld lets everything out unless told otherwise, so it has no fix here.
Fixes outbound_firewall_fixes(const Host_System& system) {
  Fixes fixes;
  if (windows_firewall(system) && before_vista(system))
    fixes.push_back(
        advice("Windows XP's firewall stops nothing going out, so another firewall program on "
               "this machine does: let UDP port " +
               Port + " out in it"));
  else if (windows_firewall(system))
    fixes.push_back(in_command_prompt(system, windows_outbound_fix()));
  if (!on_linux(system)) return fixes;
  fixes.push_back(as_root(linux_where(system, "its firewall decides here"),
                          nftables_fix(system, "output")));
  if (system.has_ufw) fixes.push_back(as_root(" with ufw, as root", ufw_outbound_fix()));
  return linux_first(system, fixes);
}

// Lost once, it hides nothing: the check again will tell.
Words probe_lost_words(const Check_State&) {
  Words words{{"this machine's own test packet was lost; run the check again",
               "a test packet was lost; run the check again"},
              {},
              {},
              ""};
  words.outcome = Check_Outcome::Not_Learnt;
  words.likely = "the test packet was lost, yet a later broadcast came back";
  return words;
}

Words outbound_dropped_words(const Check_State& state) {
  Words words{{"this machine's firewall drops " + Udp_Port + " going out",
               "the firewall drops UDP 8054 going out"},
              {},
              outbound_firewall_fixes(state.system),
              ""};
  words.outcome = Check_Outcome::Not_Learnt;
  words.hides_others = true;
  words.likely =
      "a firewall on this machine drops outbound " + Udp_Port + ": " +
      (state.send_refused
           ? "the system refused to send a datagram to it, saying: " + *state.send_refused
           : "other machines' broadcasts arrive, but this machine's own never came "
             "back and no machine answered them");
  return words;
}

// The firewall is only likely: an adapter that carries no broadcasts looks
// the same from here, unless it is the only adapter that could. With the
// own probe back, only what is sent to this machine directly is dropped.
Words inbound_dropped_words(const Check_State& state) {
  Words words{{"this machine's firewall likely drops " + Udp_Port + " coming in",
               "the firewall likely drops UDP 8054 coming in"},
              {},
              inbound_firewall_fixes(state.system),
              ""};
  words.outcome =
      state.echo_from_self ? Check_Outcome::Partly_Heard : Check_Outcome::Not_Learnt;
  words.hides_others = true;
  words.likely =
      "a firewall on this machine drops inbound " + Udp_Port +
      (state.echo_from_self ? " sent to it directly: every other machine's greetings "
                              "arrive, but none of their answers"
                            : "");
  const auto& all = state.interfaces;
  const Interface* leaving = broadcast_interface(state);
  if (std::count_if(all.begin(), all.end(), has_broadcast_address) != 1 && leaving)
    words.unless = "or, if it is not the firewall: broadcasts leave by " + named(leaving) +
                   ", which may carry no broadcasts (a VPN, say); run the check on two "
                   "machines at once, and a warning names the adapter that the others "
                   "answer on";
  return words;
}

}  // namespace host
