#include "load/exports.h"

#include "load/library.h"

namespace host {

namespace {

template <typename Pointer>
void resolve(void* library, const char* name, Pointer& pointer,
             std::string& missing) {
  const Symbol symbol = library_symbol(library, name);
  pointer = reinterpret_cast<Pointer>(symbol);
  if (!symbol) missing += (missing.empty() ? "" : " ") + std::string(name);
}

}  // namespace

bool resolve_exports(void* library, Exports& e, std::string& missing) {
  missing.clear();
  resolve(library, "_IPX_Open_Socket95", e.open_socket, missing);
  resolve(library, "_IPX_Start_Listening95", e.start_listening, missing);
  resolve(library, "_IPX_Get_Local_Target95", e.get_local_target, missing);
  resolve(library, "_IPX_Send_Packet95", e.send_packet, missing);
  resolve(library, "_IPX_Broadcast_Packet95", e.broadcast_packet, missing);
  resolve(library, "_IPX_Get_Outstanding_Buffer95", e.get_outstanding_buffer,
          missing);
  resolve(library, "_IPX_Get_Connection_Number95", e.get_connection_number,
          missing);
  resolve(library, "_IPX_Close_Socket95", e.close_socket, missing);
  resolve(library, "_IPX_Initialise", e.initialise, missing);
  resolve(library, "_IPX_Shut_Down95", e.shut_down, missing);
  return missing.empty();
}

}  // namespace host
