#include "trial.h"

#include <thread>

#include "clock.h"
#include "senders.h"

namespace {

// Room for the receiver to start polling before the first send, and for the
// last datagrams in flight to arrive after the senders stop.
constexpr double Lead_Seconds = 0.005;
constexpr double Tail_Seconds = 0.05;

std::uint32_t trials_run = 0;

}  // namespace

Trial_Result run_trial(const Trial_Setup& setup, Side side, double rate) {
  Trial_Result result;
  result.seconds = setup.seconds;
  Receiver receiver(side, setup.receiver_host);
  if (!receiver.ok()) return result;
  const double start = bench::now_seconds() + Lead_Seconds;
  const Offer offer{rate,
                    start,
                    start + setup.seconds,
                    setup.receiver_address,
                    ++trials_run,
                    setup.receiver_cpu};
  std::thread flood(
      [&] { result.sent = send_offer(setup.sender_sockets, offer); });
  result.taken =
      receiver.take_until(offer.end_seconds + Tail_Seconds, offer.trial);
  flood.join();
  return result;
}
