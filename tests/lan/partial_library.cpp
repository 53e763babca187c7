// Nine of the ten driver calls: corvid-host must refuse such a library
// before it calls anything.
#include "corvid.h"

int CORVID_CALL corvid_broadcast_packet(const void*, int) { return 1; }
int CORVID_CALL corvid_start_listening(void) { return 1; }
int CORVID_CALL corvid_send_packet(int, const void*, int, int,
                                   const unsigned char*) {
  return 1;
}
int CORVID_CALL corvid_open_socket(int) { return 0; }
int CORVID_CALL corvid_initialise(void) { return 1; }
int CORVID_CALL corvid_get_outstanding_buffer(unsigned char*) { return 0; }
int CORVID_CALL corvid_get_local_target(const unsigned char*, int, int,
                                        unsigned char*) {
  return 1;
}
int CORVID_CALL corvid_get_connection_number(void) { return 0; }
int CORVID_CALL corvid_close_socket(int) { return 1; }
