// Runs under Wine: whether the account is in the Administrators group, as
// the check reads it from a token, and whether the firewall fix's note then
// tells the account that Windows asks it nothing. The tokens are real: the
// process's own, which under Wine always holds the group; a restricted copy
// with the group deny-only, as an administrator's program runs without
// elevation, whom Windows still asks; and the process's token opened without
// the right to read its groups. Wine cannot make a token without the group
// (CreateRestrictedToken only marks it deny-only), so the accounts outside it
// are group lists made up here, read by the same function the token's are.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check/findings/finding.h"
#include "check/fix.h"
#include "check/system/administrators_win32.h"
#include "check/system/host_system.h"

namespace {

constexpr const char* Administrators = "S-1-5-32-544";
constexpr DWORD Enabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
const std::string Not_Asked = "this account is not in that group, so Windows asks it nothing";

std::string reading(std::optional<bool> member) {
  if (!member) return "unknown";
  return *member ? "a member" : "not a member";
}

// Whether the report's notes for a blocked inbound port, on this system
// with that reading, tell the account it is never asked. Read as Windows
// itself: under Wine the Windows firewall's fixes are left out, as Wine has
// none.
bool note_says_not_asked(host::Host_System system, std::optional<bool> member) {
  system.administrator = member;
  system.kind = host::System_Kind::Windows;
  std::ostringstream notes;
  host::write_fix_notes(host::inbound_firewall_fixes(system), notes);
  return notes.str().find(Not_Asked) != std::string::npos;
}

// The note speaks only of an account known to be outside the group.
bool check(const host::Host_System& system, const char* what, std::optional<bool> member,
           std::optional<bool> expected) {
  const bool noted = note_says_not_asked(system, member);
  const bool ok = member == expected && noted == (expected == false);
  std::printf("%s %s: %s%s, and the firewall note %s\n", ok ? "ok  " : "FAIL", what,
              reading(member).c_str(),
              member == expected ? "" : (" (expected " + reading(expected) + ")").c_str(),
              noted ? "says Windows asks it nothing" : "does not say that");
  return ok;
}

struct Listed {
  const char* sid;
  DWORD attributes;
};

struct List_Case {
  const char* what;
  std::vector<Listed> groups;
  bool expected;
};

const List_Case list_cases[] = {
    {"a standard account's groups (Everyone, Users, Authenticated Users)",
     {{"S-1-1-0", Enabled}, {"S-1-5-32-545", Enabled}, {"S-1-5-11", Enabled}},
     false},
    {"an elevated administrator's groups",
     {{"S-1-1-0", Enabled},
      {Administrators, Enabled | SE_GROUP_OWNER},
      {"S-1-5-32-545", Enabled}},
     true},
    {"an administrator's groups without elevation (Administrators deny-only)",
     {{"S-1-1-0", Enabled},
      {Administrators, SE_GROUP_USE_FOR_DENY_ONLY},
      {"S-1-5-32-545", Enabled}},
     true},
    // Only the builtin domain's 544 is the group.
    {"a domain's group whose last number is Administrators' 544",
     {{"S-1-5-21-1-2-3-544", Enabled}, {"S-1-5-32-545", Enabled}},
     false},
    {"no groups at all", {}, false},
};

// The list as GetTokenInformation lays it out: the count, then the entries.
std::optional<bool> read_list(const std::vector<Listed>& listed) {
  std::vector<PSID> sids;
  for (const Listed& group : listed) {
    PSID sid = nullptr;
    if (ConvertStringSidToSidA(group.sid, &sid)) sids.push_back(sid);
  }
  std::vector<unsigned char> bytes(sizeof(TOKEN_GROUPS) +
                                   listed.size() * sizeof(SID_AND_ATTRIBUTES));
  auto* groups = reinterpret_cast<TOKEN_GROUPS*>(bytes.data());
  groups->GroupCount = static_cast<DWORD>(sids.size());
  for (std::size_t i = 0; i < sids.size(); ++i)
    groups->Groups[i] = {sids[i], listed[i].attributes};
  const std::optional<bool> member = host::lists_administrators(*groups);
  for (PSID sid : sids) LocalFree(sid);
  if (sids.size() != listed.size()) {
    std::printf("FAIL a SID of the table does not parse\n");
    return std::nullopt;
  }
  return member;
}

// The attributes the token gives the group, or nothing if it lacks it.
std::optional<DWORD> administrators_attributes(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<unsigned char> bytes(size);
  if (!size || !GetTokenInformation(token, TokenGroups, bytes.data(), size, &size)) return {};
  PSID administrators = nullptr;
  if (!ConvertStringSidToSidA(Administrators, &administrators)) return {};
  std::optional<DWORD> attributes;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(bytes.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, administrators))
      attributes = groups->Groups[i].Attributes;
  LocalFree(administrators);
  return attributes;
}

int check_tokens(const host::Host_System& system) {
  int failures = 0;
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own)) {
    std::printf("FAIL cannot open the process's token (error %lu)\n", GetLastError());
    return 1;
  }
  failures += !check(system, "the process's own token", host::in_administrators(own), true);

  PSID administrators = nullptr;
  ConvertStringSidToSidA(Administrators, &administrators);
  SID_AND_ATTRIBUTES deny_only = {administrators, 0};
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(own, 0, 1, &deny_only, 0, nullptr, 0, nullptr, &restricted)) {
    std::printf("FAIL cannot restrict the process's token (error %lu)\n", GetLastError());
    ++failures;
  } else {
    // A control: without the group made deny-only the case would prove
    // nothing.
    const std::optional<DWORD> attributes = administrators_attributes(restricted);
    const bool denied = attributes && (*attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    std::printf("%s control: the restricted copy holds Administrators deny-only\n",
                denied ? "ok  " : "FAIL");
    failures += !denied;
    failures += !check(system, "a restricted copy with Administrators deny-only",
                       host::in_administrators(restricted), true);
    CloseHandle(restricted);
  }
  LocalFree(administrators);
  CloseHandle(own);

  HANDLE unreadable = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &unreadable)) {
    std::printf("FAIL cannot open the process's token to duplicate (error %lu)\n",
                GetLastError());
    return failures + 1;
  }
  failures += !check(system, "the process's token opened without TOKEN_QUERY",
                     host::in_administrators(unreadable), std::nullopt);
  CloseHandle(unreadable);
  return failures;
}

}  // namespace

int main() {
  const host::Host_System system = host::describe_host_system();
  int failures =
      !check(system, "the check's own reading of its process", system.administrator, true);
  failures += check_tokens(system);
  for (const List_Case& c : list_cases)
    failures += !check(system, c.what, read_list(c.groups), c.expected);
  return failures == 0 ? 0 : 1;
}
