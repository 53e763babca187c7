// What the session did, counted for the line written at unload.
#pragma once

#include "call_names.h"
#include "line.h"

namespace trace {

void count_call(Call call);
// The data of a send or broadcast that the library took.
void count_sent(int length);
void count_delivered(int data_length);
void count_empty_poll();

// "unload after 57 calls: _IPX_Broadcast_Packet95 1, ...; 3 delivered (120
// data bytes), 45 empty polls, 2 sent (56 data bytes)".
void describe_totals(Line& line);

}  // namespace trace
