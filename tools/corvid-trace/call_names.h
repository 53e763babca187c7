// The ten driver calls in the order of their ordinals, under the names the
// host resolves them by, which the build takes from src/corvid.def.
#pragma once

#include "export_names.h"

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

constexpr const char* Call_Names[] = {CORVID_EXPORT_NAMES};
static_assert(sizeof Call_Names / sizeof Call_Names[0] == Call_Count,
              "src/corvid.def lists other calls than these");

}  // namespace trace
