/*
 * Builds the LAN, enters host 0 and only then runs the tests, so that sockets they open belong to
 * that host. process_lan dereferences the_lan unchecked and is valid only while the tests run.
 */
#include "inside_lan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lan {

namespace {

std::unique_ptr<Lan> the_lan;

}  // namespace

Lan& process_lan() { return *the_lan; }

int run_tests_inside_lan(int hosts, int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    the_lan = std::make_unique<Lan>(hosts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s (these tests need root and iproute2)\n", e.what());
    return 1;
  }
  if (!enter(the_lan->host(0))) {
    std::fprintf(stderr, "cannot enter %s\n", the_lan->host(0).c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  the_lan.reset();
  return result;
}

}  // namespace lan
