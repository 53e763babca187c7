// The --check mode: is this machine's corvid working, and who else is?
//
// Reports the machine's interfaces and the one broadcasts leave by, then
// opens a socket, listens, and broadcasts a hello every half second while it
// polls. Its own hello coming back from 00 00 00 1F 76 1F shows that the
// library learnt its own address, and a copy of it from another of this
// machine's addresses one that a game would take for a second player;
// hellos from other machines are answered
// with a directed reply, so machines checking at the same time list each
// other, with round trips, and say whether they hear each other by
// broadcast, directly, or both.
//
// People start the check on one machine after another, so it waits for them:
// up to its limit, but once every machine heard has answered both ways only
// Check_Settle past the last of them, and no less than Shortest_Check. Each
// machine is announced on the progress stream as it is first heard; the
// report goes to out when the check ends.
//
// Told how many other machines to expect, it waits until that many are
// heard both ways (and settles as ever), and tells when fewer were; a
// machine heard one way only besides them then neither keeps it waiting nor
// counts.
//
// Told to answer for a while after its report, it goes on greeting and
// answering the others until then, or until a line on standard input (Enter
// in a console window), so that a friend who starts the check later still
// hears this machine both ways; then it lets the port go for the game. A
// machine it first hears both ways meanwhile gets a line on the progress
// stream beneath the report, whose verdict and outcome stand.
//
// It reads whose the library is first: one whose mark says it is another's
// (a game's own driver under the name the check was given) it does not
// call at all, and reports so; one with no mark it checks all the same.
//
// Given a cue, the check binds the port, says on the progress stream that it
// is ready, and starts its wait only at the cue's next line (or its end): a
// script that starts checks on several machines can start them at one
// moment, however long each took to load.
#pragma once

#include <chrono>
#include <istream>
#include <ostream>
#include <string>

#include "check/outcome.h"
#include "load/exports.h"
#include "load/library_mark.h"

namespace host {

// Time to walk to the next machine and start the check there.
constexpr std::chrono::seconds Default_Check_Limit{30};
constexpr std::chrono::seconds Check_Settle{3};
constexpr std::chrono::seconds Shortest_Check{5};
// How long a check started from a console window answers after its report.
constexpr std::chrono::seconds Console_Answer_Time{120};

// The library the check drives, as it was named, and its mark.
struct Checked_Library {
  std::string path;
  Library_Mark mark;
};

Check_Outcome run_check(const Exports& exports, const Checked_Library& library,
                        std::chrono::milliseconds limit, std::ostream& out,
                        std::ostream& progress, std::istream* cue = nullptr, int expected = 0,
                        std::chrono::seconds answer_for = {});

}  // namespace host
