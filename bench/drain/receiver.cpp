#include "receiver.h"

#include <unistd.h>

#include <cstring>

#include "clock.h"
#include "corvid.h"
#include "library_like_socket.h"
#include "transport/wire.h"

namespace {

constexpr int Polls_Between_Clock_Reads = 64;

unsigned char host_buffer[Receive_Buffer_Size];

// Both loops are the same code around a different take, so what differs in
// their rates is the take alone.
template <typename Take>
std::int64_t loop(double deadline, std::uint32_t trial, Take take) {
  std::int64_t taken = 0;
  while (bench::now_seconds() < deadline)
    for (int i = 0; i < Polls_Between_Clock_Reads; ++i)
      if (take() &&
          std::memcmp(host_buffer + Header_Size, &trial, sizeof trial) == 0)
        ++taken;
  return taken;
}

}  // namespace

const char* side_name(Side side) {
  return side == Side::Corvid ? "corvid" : "raw";
}

Receiver::Receiver(Side side, const char* host) : side_(side) {
  if (side_ == Side::Raw) {
    raw_ = bench::library_like_socket(host, Transport_Port);
    ok_ = raw_ >= 0;
    return;
  }
  // The library's socket is made in the namespace of the calling thread.
  ok_ = corvid_open_socket(0) == 0 && corvid_start_listening() == 1;
}

Receiver::~Receiver() {
  if (side_ == Side::Corvid) corvid_close_socket(0);
  if (raw_ >= 0) close(raw_);
}

std::int64_t Receiver::take_until(double deadline, std::uint32_t trial) {
  if (side_ == Side::Corvid)
    return loop(deadline, trial,
                [] { return corvid_get_outstanding_buffer(host_buffer); });
  const int fd = raw_;
  return loop(deadline, trial,
              [fd] { return bench::raw_receive(fd, host_buffer); });
}
