// What the fallback benchmark measures of host 0, as a game's frame: a
// broadcast, the poll that takes it back, the poll after it, which passes
// over the fallback's own copies, and a poll that takes a peer's broadcast
// (host 1's). One part of the frame is measured at a time, by the clock or
// by callgrind, whose collection is off for the rest.
#pragma once

#include <memory>
#include <string>

#include "lan.h"

enum class Part {
  Broadcast,
  Own_Back,
  Past_Copies,
  Peer,
  // A broadcast when the fallback reads the interface list again, which it
  // does at most once a second; it comes after a pause of some milliseconds
  // without a broadcast, and so does the next, which reads nothing.
  Relist,
  Paused,
};
constexpr Part Parts[] = {Part::Broadcast, Part::Own_Back, Part::Past_Copies,
                          Part::Peer,      Part::Relist,   Part::Paused};

const char* name_of(Part part);
// The export whose calls the part is made of.
const char* export_of(Part part);

enum class Meter { Clock, Callgrind };

struct Frames_Run {
  long calls = 0;      // of the part's export
  double seconds = 0;  // in them, by the clock
  // Frames that went otherwise than the frame says: its own broadcast or
  // the peer's not taken, a copy taken or left waiting, something left
  // behind.
  long astray = 0;
};

struct Fallback_World {
  std::unique_ptr<lan::Lan> lan;
  int feeder = -1;  // host 1's, sends the peer's broadcasts to host 0
};

// Builds the LAN, enters host 0, opens and listens with the library, and
// learns its own address; false with a reason printed.
bool make_fallback_world(Fallback_World& world);
void end_fallback_world(Fallback_World& world);

// What the kernel counted of one broadcast, made once the interface list
// is due to be read again, so that the fallback sends to what the setup
// just made: the datagrams that left host 0, and those that came back to
// its socket and were read by the library's polls (one from each segment,
// the own copy among them).
struct Broadcast_Count {
  long out = 0;
  long back = 0;
};
Broadcast_Count count_one_broadcast();

// frames frames, measuring part; a Relist or Paused frame first waits for
// the list to fall due, and broadcasts twice.
Frames_Run run_frames(const Fallback_World& world, Part part, int frames, Meter meter);
