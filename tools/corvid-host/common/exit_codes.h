// What corvid-host's exit status tells a script: each code with what the
// last line of the check's report or of --which's says of it, and what
// --help says. The check's outcomes and --which's are these codes
// (check/outcome.h, which/which.h).
#pragma once

namespace host {

struct Exit_Code {
  int code;
  const char* meaning;  // a report's last line; empty for the modes without one
  const char* help;     // --help's line, broken where it has a line feed
};

inline constexpr Exit_Code Exit_Passed{
    0, "every machine heard hears this one both ways",
    "the check heard every other machine both ways; the commands\n"
    "reached the end of their input"};
inline constexpr Exit_Code Exit_Not_Learnt{
    1, "this machine's own address was not learnt",
    "own address not learnt: port 8054 held or refused, or the\n"
    "machine's own test packet did not come back"};
inline constexpr Exit_Code Exit_Usage{2, "", "usage"};
inline constexpr Exit_Code Exit_No_Library{
    3, "the library checked is not corvid's",
    "the library did not load, lacks one of the ten calls, or is not\n"
    "corvid's (the check's report says whose it is)"};
inline constexpr Exit_Code Exit_Partly_Heard{
    4, "a machine was heard one way only, or there is a warning",
    "a machine heard one way only, or a warning"};
inline constexpr Exit_Code Exit_Nobody_Heard{5, "no other machine was heard",
                                             "no other machine heard"};
inline constexpr Exit_Code Exit_Fewer_Than_Expected{
    6, "fewer machines than expected were heard both ways",
    "with --expect N: fewer than N other machines heard both ways"};
// A script reads 10 as success; the report says so, since a player may not.
inline constexpr Exit_Code Exit_Which_Found{10, "the driver's DLL was found and is named above",
                                            "--which named the driver's DLL"};
inline constexpr Exit_Code Exit_Which_Not_Found{
    11, "no DLL was found whose calls are the driver's",
    "--which found no DLL whose calls are the driver's"};
inline constexpr Exit_Code Exit_Which_Cannot_Tell{
    12, "cannot tell: a file could not be read, or the program is packed or malformed",
    "--which could not read the program, or cannot tell: packed or malformed"};

// In the order --help lists them.
inline constexpr const Exit_Code* Exit_Codes[] = {&Exit_Passed,
                                                  &Exit_Not_Learnt,
                                                  &Exit_Usage,
                                                  &Exit_No_Library,
                                                  &Exit_Partly_Heard,
                                                  &Exit_Nobody_Heard,
                                                  &Exit_Fewer_Than_Expected,
                                                  &Exit_Which_Found,
                                                  &Exit_Which_Not_Found,
                                                  &Exit_Which_Cannot_Tell};

// The table's entry for code; an unknown code has neither words.
const Exit_Code& exit_code(int code);

}  // namespace host
