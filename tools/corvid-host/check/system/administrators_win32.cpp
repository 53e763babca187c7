#include "check/system/administrators_win32.h"

#include <vector>

namespace host {

std::optional<bool> in_administrators(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<unsigned char> groups(size);
  if (!size || !GetTokenInformation(token, TokenGroups, groups.data(), size, &size))
    return std::nullopt;
  return lists_administrators(*reinterpret_cast<const TOKEN_GROUPS*>(groups.data()));
}

// Membership, not elevation: an administrator's program that runs without
// elevation still carries the group, as a deny-only one, which this counts.
std::optional<bool> lists_administrators(const TOKEN_GROUPS& groups) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                0, 0, 0, 0, 0, &administrators))
    return std::nullopt;
  std::optional<bool> member = false;
  for (DWORD i = 0; i < groups.GroupCount; ++i)
    if (EqualSid(groups.Groups[i].Sid, administrators)) member = true;
  FreeSid(administrators);
  return member;
}

}  // namespace host
