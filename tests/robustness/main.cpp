// The robustness tests that send: the whole process runs inside host 0 of a
// LAN of its own, removed again at the end.
#include <cstdio>
#include <memory>

#include "corvid.h"
#include "victim.h"

namespace {

std::unique_ptr<lan::Lan> the_lan;

}  // namespace

lan::Lan& robustness_lan() { return *the_lan; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    the_lan = std::make_unique<lan::Lan>(3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s (these tests need root and iproute2)\n", e.what());
    return 1;
  }
  if (!lan::enter(the_lan->host(0))) {
    std::fprintf(stderr, "cannot enter %s\n", the_lan->host(0).c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  corvid_close_socket(0);
  the_lan.reset();
  return result;
}
