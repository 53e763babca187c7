// One LAN-scale host's way onto the LAN: the library's exports, or a raw
// socket set up the way the library sets up its own.
#pragma once

#include <string>

class Host_Endpoint {
 public:
  // raw: a plain socket made in the named namespace (the one this process
  // is in); otherwise the library's socket.
  Host_Endpoint(bool raw, const std::string& name);
  ~Host_Endpoint();
  Host_Endpoint(const Host_Endpoint&) = delete;
  Host_Endpoint& operator=(const Host_Endpoint&) = delete;

  bool ok() const { return ok_; }
  // datagram[0] is free for the kind byte; the host's data follows it.
  void broadcast(unsigned char* datagram, int data_length);
  // At most one datagram into the host's buffer, its data from offset 30.
  bool take(unsigned char* host_buffer);

 private:
  int raw_ = -1;
  bool ok_ = false;
};
