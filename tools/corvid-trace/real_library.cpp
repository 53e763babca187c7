#include "real_library.h"

#include "call_names.h"
#include "module.h"

namespace trace {

namespace {

template <typename Pointer>
void resolve(void* library, Call call, Pointer& pointer, Line& missing) {
  const Symbol symbol = library_symbol(library, Call_Names[call]);
  pointer = reinterpret_cast<Pointer>(symbol);
  if (symbol) return;
  put_char(missing, ' ');
  put_text(missing, Call_Names[call]);
}

// false with the names not found put on missing.
bool resolve_calls(void* library, Real_Calls& c, Line& missing) {
  const std::size_t before = missing.size;
  resolve(library, Broadcast_Packet, c.broadcast_packet, missing);
  resolve(library, Start_Listening, c.start_listening, missing);
  resolve(library, Shut_Down, c.shut_down, missing);
  resolve(library, Send_Packet, c.send_packet, missing);
  resolve(library, Open_Socket, c.open_socket, missing);
  resolve(library, Initialise, c.initialise, missing);
  resolve(library, Get_Outstanding_Buffer, c.get_outstanding_buffer, missing);
  resolve(library, Get_Local_Target, c.get_local_target, missing);
  resolve(library, Get_Connection_Number, c.get_connection_number, missing);
  resolve(library, Close_Socket, c.close_socket, missing);
  return missing.size == before;
}

}  // namespace

void* real_library_open(const char* path, Real_Calls& calls, Line& line) {
  void* library = library_open(path, line);
  if (!library) return nullptr;
  Line missing;
  const bool complete = resolve_calls(library, calls, missing);
  // A tracer that took the real library's name would call itself forever.
  const bool itself = complete && calls.initialise == &corvid_initialise;
  if (complete && !itself) return library;
  if (itself) {
    put_text(line, "it is corvid-trace itself, not the corvid library");
  } else {
    put_text(line, "it lacks");
    missing.text[missing.size] = '\0';
    put_text(line, missing.text);
  }
  library_close(library);
  return nullptr;
}

}  // namespace trace
