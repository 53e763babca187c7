// What corvid-host's exit status tells a script, the first that applies.
#pragma once

namespace host {

// The check heard every other machine both ways, or the commands reached
// the end of their input.
constexpr int Exit_Passed = 0;
// The check's own address was not learnt: the port is held or refused, or
// the own probe did not come back.
constexpr int Exit_Not_Learnt = 1;
constexpr int Exit_Usage = 2;
// The library did not load, or lacks one of the ten calls.
constexpr int Exit_No_Library = 3;
// The check heard a machine one way only, or warned.
constexpr int Exit_Partly_Heard = 4;
// The check heard no other machine.
constexpr int Exit_Nobody_Heard = 5;
// --which: it named the DLL that the program's driver calls come from; it
// found none; it could not read the program or cannot tell (packed,
// malformed).
constexpr int Exit_Which_Found = 10;
constexpr int Exit_Which_Not_Found = 11;
constexpr int Exit_Which_Cannot_Tell = 12;
// --check --expect N: fewer than N other machines heard both ways.
constexpr int Exit_Fewer_Than_Expected = 6;

}  // namespace host
