// Whether an account is in the Administrators group, read from a token's
// groups: Windows asks only such an account about a program its firewall
// does not know yet. Windows alone has tokens, so there is no twin;
// host_system_win32.cpp asks it of the process's own token. A group list is
// read apart from the token, so that a test can give it lists of accounts
// that Wine, whose token always holds the group, cannot make.
#pragma once

#include <windows.h>

#include <optional>

namespace host {

// Unknown when the token does not tell its groups, as one opened without
// TOKEN_QUERY does.
std::optional<bool> in_administrators(HANDLE token);

// From the groups a token told; unknown only when the group's SID cannot be
// made.
std::optional<bool> lists_administrators(const TOKEN_GROUPS& groups);

}  // namespace host
