// The host's side of a drain trial: the library's poll loop, or a raw
// recvfrom loop on a socket bound the same way, in the same namespace.
#pragma once

#include <cstdint>

enum class Side { Corvid, Raw };

const char* side_name(Side side);

class Receiver {
 public:
  // Opens the side's socket on port 8054 of namespace host.
  Receiver(Side side, const char* host);
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  bool ok() const { return ok_; }
  // Polls without pause until the deadline; counts the datagrams of the
  // given trial that were taken off the socket.
  std::int64_t take_until(double deadline_seconds, std::uint32_t trial);

 private:
  Side side_;
  int raw_ = -1;
  bool ok_ = false;
};
