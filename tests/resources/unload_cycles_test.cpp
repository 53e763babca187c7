// Load, open, listen and unload cycles of the built library, unloaded each
// time with its socket still open, as a host that never closes it does: the
// unload must close the socket, or the host's process keeps the port bound
// and the next load's listen is refused. Checked by hand: a library whose
// unload leaves the socket open fails in the second cycle.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "corvid.h"
#include "inside_lan.h"

namespace {

constexpr int Cycles = 300;
constexpr int Socket_Number = 0x4545;

// One cycle; an empty result when every step answered as it should, else
// the step that did not.
std::string load_listen_unload() {
  void* library = dlopen(CORVID_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::string("load: ") + dlerror();
  auto open = reinterpret_cast<Corvid_Socket_Call>(dlsym(library, "_IPX_Open_Socket95"));
  auto listen =
      reinterpret_cast<Corvid_No_Arguments>(dlsym(library, "_IPX_Start_Listening95"));
  std::string failed;
  if (!open || !listen) failed = "the exports are missing";
  else if (open(Socket_Number) != 0) failed = "open did not return 0";
  else if (listen() != 1) failed = "listen did not return 1: port still bound?";
  // With the socket open, whatever the calls returned.
  if (dlclose(library) != 0) return "unload: " + std::string(dlerror());
  if (void* still = dlopen(CORVID_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return "the library stayed loaded after dlclose";
  }
  return failed;
}

TEST(Unload_Cycles, EachUnloadWithTheSocketOpenFreesThePort) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Cycles; ++i) {
    const std::string failure = load_listen_unload();
    ASSERT_EQ(failure, "") << "in cycle " << i;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%d load, open, listen, unload cycles in %.2f s\n", Cycles, took.count());
  // The last unload too: a plain socket of this process takes the port.
  lan::Peer after(lan::process_lan().host(0), 0, CORVID_PORT);
  EXPECT_TRUE(after.ok()) << "port " << CORVID_PORT << " still bound after the last unload";
}

}  // namespace
