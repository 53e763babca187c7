// The ten driver calls: each goes on to the real library, and its arguments
// and result go to the log. With no real library each returns 0, which no
// host takes for a socket it can use or a packet it must read.
#include "corvid.h"
#include "describe.h"
#include "session.h"
#include "totals.h"
#include "trace_log.h"

using namespace trace;

namespace {

// A call's line up to its opening parenthesis; false when nothing is logged,
// so that the rest of the line need not be built.
bool begin(Line& line, Call call) {
  if (!log_begin(line)) return false;
  put_text(line, Call_Names[call]);
  put_char(line, '(');
  return true;
}

void put_result(Line& line, int result) {
  put_text(line, ") = ");
  put_decimal(line, result);
}

int traced_no_arguments(Call call, Corvid_No_Arguments Real_Calls::*member) {
  const Real_Calls* real = session_calls();
  const int result = real ? (real->*member)() : 0;
  count_call(call);
  Line line;
  if (!begin(line, call)) return result;
  put_result(line, result);
  log_event(line);
  return result;
}

int traced_socket_call(Call call, Corvid_Socket_Call Real_Calls::*member,
                       int socket_number) {
  const Real_Calls* real = session_calls();
  const int result = real ? (real->*member)(socket_number) : 0;
  count_call(call);
  Line line;
  if (!begin(line, call)) return result;
  describe_socket_number(line, socket_number);
  put_result(line, result);
  log_event(line);
  return result;
}

}  // namespace

int CORVID_CALL corvid_initialise(void) {
  return traced_no_arguments(Initialise, &Real_Calls::initialise);
}

int CORVID_CALL corvid_shut_down(void) {
  return traced_no_arguments(Shut_Down, &Real_Calls::shut_down);
}

int CORVID_CALL corvid_start_listening(void) {
  return traced_no_arguments(Start_Listening, &Real_Calls::start_listening);
}

int CORVID_CALL corvid_get_connection_number(void) {
  return traced_no_arguments(Get_Connection_Number,
                             &Real_Calls::get_connection_number);
}

int CORVID_CALL corvid_open_socket(int socket_number) {
  return traced_socket_call(Open_Socket, &Real_Calls::open_socket,
                            socket_number);
}

int CORVID_CALL corvid_close_socket(int socket_number) {
  return traced_socket_call(Close_Socket, &Real_Calls::close_socket,
                            socket_number);
}

int CORVID_CALL corvid_broadcast_packet(const void* data, int length) {
  const Real_Calls* real = session_calls();
  const int result = real ? real->broadcast_packet(data, length) : 0;
  count_call(Broadcast_Packet);
  if (result == 1) {
    count_broadcast();
    count_sent(length);
  }
  Line line;
  if (!begin(line, Broadcast_Packet)) return result;
  describe_data(line, data, length);
  put_result(line, result);
  log_event(line);
  return result;
}

int CORVID_CALL corvid_send_packet(int unused1, const void* data, int length,
                                   int unused2, const unsigned char* node) {
  const Real_Calls* real = session_calls();
  const int result =
      real ? real->send_packet(unused1, data, length, unused2, node) : 0;
  count_call(Send_Packet);
  if (result == 1) count_sent(length);
  Line line;
  if (!begin(line, Send_Packet)) return result;
  put_decimal(line, unused1);
  put_text(line, ", ");
  describe_data(line, data, length);
  put_text(line, ", ");
  put_decimal(line, unused2);
  put_text(line, ", ");
  describe_node(line, "node", node);
  put_result(line, result);
  log_event(line);
  return result;
}

// The node is what the call wrote, shown after the result.
int CORVID_CALL corvid_get_local_target(const unsigned char* address,
                                        int unused1, int unused2,
                                        unsigned char* node) {
  const Real_Calls* real = session_calls();
  const int result =
      real ? real->get_local_target(address, unused1, unused2, node) : 0;
  count_call(Get_Local_Target);
  Line line;
  if (!begin(line, Get_Local_Target)) return result;
  describe_network(line, address);
  put_text(line, ", ");
  put_decimal(line, unused1);
  put_text(line, ", ");
  put_decimal(line, unused2);
  put_text(line, ", node");
  put_result(line, result);
  if (result == 1) {
    put_char(line, ' ');
    describe_node(line, "node", node);
  }
  log_event(line);
  return result;
}

// Polls that find nothing are only counted: a host polls many times for
// each packet, and a line for each would bury the packets.
int CORVID_CALL corvid_get_outstanding_buffer(unsigned char* buffer) {
  const Real_Calls* real = session_calls();
  const int result = real ? real->get_outstanding_buffer(buffer) : 0;
  count_call(Get_Outstanding_Buffer);
  if (result == 0) {
    count_empty_poll();
    log_empty_poll();
    return result;
  }
  const bool packet = result == 1 && buffer;
  if (packet)
    count_delivered(packet_data_length(buffer), from_this_machine(buffer));
  Line line;
  if (!begin(line, Get_Outstanding_Buffer)) return result;
  put_text(line, buffer ? "buffer" : "null");
  put_result(line, result);
  if (packet) {
    put_char(line, ' ');
    describe_packet(line, buffer);
  }
  log_event(line);
  return result;
}
