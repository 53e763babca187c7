// The corvid library that the calls go on to: loaded from a path, its ten
// calls resolved by the names the host uses.
#pragma once

#include "corvid.h"
#include "line.h"

namespace trace {

struct Real_Calls {
  Corvid_Broadcast_Packet broadcast_packet;
  Corvid_No_Arguments start_listening;
  Corvid_No_Arguments shut_down;
  Corvid_Send_Packet send_packet;
  Corvid_Socket_Call open_socket;
  Corvid_No_Arguments initialise;
  Corvid_Get_Outstanding_Buffer get_outstanding_buffer;
  Corvid_Get_Local_Target get_local_target;
  Corvid_No_Arguments get_connection_number;
  Corvid_Socket_Call close_socket;
};

// The library at path with every call in calls, or nullptr with the reason
// put on line: it did not load, lacks a call, or is this tracer itself.
void* real_library_open(const char* path, Real_Calls& calls, Line& line);

}  // namespace trace
