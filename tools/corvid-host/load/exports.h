// The ten driver calls, resolved by name from a loaded library.
#pragma once

#include <string>

#include "corvid.h"

namespace host {

struct Exports {
  Corvid_Socket_Call open_socket;
  Corvid_No_Arguments start_listening;
  Corvid_Get_Local_Target get_local_target;
  Corvid_Send_Packet send_packet;
  Corvid_Broadcast_Packet broadcast_packet;
  Corvid_Get_Outstanding_Buffer get_outstanding_buffer;
  Corvid_No_Arguments get_connection_number;
  Corvid_Socket_Call close_socket;
  Corvid_No_Arguments initialise;
  Corvid_No_Arguments shut_down;
};

// Fills exports from library; false with the names not found in missing.
bool resolve_exports(void* library, Exports& exports, std::string& missing);

}  // namespace host
