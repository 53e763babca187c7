// The ten driver calls in the order of their ordinals, under the names the
// host resolves them by.
#pragma once

namespace trace {

enum Call {
  Broadcast_Packet,
  Start_Listening,
  Shut_Down,
  Send_Packet,
  Open_Socket,
  Initialise,
  Get_Outstanding_Buffer,
  Get_Local_Target,
  Get_Connection_Number,
  Close_Socket,
  Call_Count
};

constexpr const char* Call_Names[Call_Count] = {
    "_IPX_Broadcast_Packet95",
    "_IPX_Start_Listening95",
    "_IPX_Shut_Down95",
    "_IPX_Send_Packet95",
    "_IPX_Open_Socket95",
    "_IPX_Initialise",
    "_IPX_Get_Outstanding_Buffer95",
    "_IPX_Get_Local_Target95",
    "_IPX_Get_Connection_Number95",
    "_IPX_Close_Socket95",
};

}  // namespace trace
