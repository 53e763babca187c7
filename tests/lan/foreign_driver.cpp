// A game's own IPX driver, as a player who copied the wrong file has it
// under the driver's name: the ten calls, with nothing behind them, so
// that its listen fails whether or not port 8054 is free. Built for Linux
// with another SONAME and with none, and for Windows with another
// product's version resource and with none.
#include <cstdio>

#include "corvid.h"

int CORVID_CALL corvid_broadcast_packet(const void*, int) { return 1; }
// Says so on standard error, where the test sees whether it was called.
int CORVID_CALL corvid_start_listening(void) {
  std::fputs("gameipx: listen called\n", stderr);
  std::fflush(stderr);
  return 0;
}
int CORVID_CALL corvid_shut_down(void) { return 1; }
int CORVID_CALL corvid_send_packet(int, const void*, int, int, const unsigned char*) {
  return 1;
}
int CORVID_CALL corvid_open_socket(int) { return 0; }
int CORVID_CALL corvid_initialise(void) { return 1; }
int CORVID_CALL corvid_get_outstanding_buffer(unsigned char*) { return 0; }
int CORVID_CALL corvid_get_local_target(const unsigned char*, int, int, unsigned char*) {
  return 1;
}
int CORVID_CALL corvid_get_connection_number(void) { return 0; }
int CORVID_CALL corvid_close_socket(int) { return 1; }
