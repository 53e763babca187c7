/* A host built against the installed header and library. */
#include <corvid.h>
#include <stdio.h>

int main(void) {
  printf("initialise %d connection %d\n", corvid_initialise(),
         corvid_get_connection_number());
  return 0;
}
