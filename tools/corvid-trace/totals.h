// What the session did, counted for the line written at unload.
#pragma once

#include "call_names.h"
#include "line.h"

namespace trace {

void count_call(Call call);
// The data of a send or broadcast that the library took.
void count_sent(int length);
// A broadcast the library took; count_sent counts its data too.
void count_broadcast();
// own: the packet came from this machine, as its own broadcasts come back.
void count_delivered(int data_length, bool own);
void count_empty_poll();

// "unload after 57 calls: _IPX_Broadcast_Packet95 1, ...; 3 delivered (120
// data bytes), 45 empty polls, 2 sent (56 data bytes)".
void describe_totals(Line& line);
// "none of the program's 12 broadcasts came back to it in 300 polls: ...",
// the polls counted from its first broadcast on, which points at a firewall
// or at the adapter the broadcasts leave by; false, with nothing put, when
// one came back or it polled too little after broadcasting to tell.
bool describe_lost_broadcasts(Line& line);

}  // namespace trace
