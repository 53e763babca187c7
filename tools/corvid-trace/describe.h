// What a call was given and what it gave back, as text on its log line, in
// key=value words. Bytes are read only where the call itself reads or writes
// them, and never through a null pointer.
#pragma once

#include "line.h"

namespace trace {

// How many bytes of a packet's data a line shows; its length says the rest.
constexpr int Shown_Data_Bytes = 16;

// socket=0x4545
void describe_socket_number(Line& line, int socket_number);
// length=5 data=48656C6C6F "Hello", the data cut after Shown_Data_Bytes
// with "..", and its text beside it when at least half of the bytes shown
// are printable, the others and the quote as '.'.
void describe_data(Line& line, const void* data, int length);
// key=0A42000C761F, or key=null.
void describe_node(Line& line, const char* key, const unsigned char* node);
// network=00000005: the four bytes of the address that the call reads.
void describe_network(Line& line, const unsigned char* address);
// The length of a delivered packet's data, as its header gives it.
int packet_data_length(const unsigned char* buffer);
// Whether a delivered packet came from this machine: its source node is the
// one corvid gives this machine.
bool from_this_machine(const unsigned char* buffer);
// The header fields of a delivered packet, then its data as describe_data
// shows it, under data_length.
void describe_packet(Line& line, const unsigned char* buffer);

}  // namespace trace
