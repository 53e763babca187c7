#include "library_like_socket.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lan.h"
#include "transport/wire.h"

namespace bench {

int library_like_socket(const std::string& name, std::uint16_t port) {
  const int fd = lan::udp_socket_in(name);
  if (fd < 0) return -1;
  int on = 1;
  const sockaddr_in any = lan::socket_address(0, port);
  if (ioctl(fd, FIONBIO, &on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int raw_receive(int socket, unsigned char* host_buffer) {
  sockaddr_in from;
  socklen_t from_length = sizeof from;
  return recvfrom(socket, host_buffer + Datagram_Offset, Max_Received_Datagram,
                  MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                  &from_length) >= 0;
}

}  // namespace bench
