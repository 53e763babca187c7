// One soak host: loads the library by path, as the host program does, and
// runs at a host's pace on a namespace LAN that scripts/soak made. It speaks
// to the script one line at a time:
//
//   host: listening      script: settle
//   host: ready          script: go
//   host: report ...     script: quit
//
//   corvid-soak-host LIBRARY ID SECONDS RECORDS
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "load/exports.h"
#include "host_run.h"
#include "load/library.h"

namespace {

constexpr int Socket_Number = 0x4545;

void say(const std::string& line) { std::cout << line << std::endl; }

bool hear(const char* word) {
  std::string line;
  return std::getline(std::cin, line) && line == word;
}

std::string report_line(const soak::Host_Report& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "report broadcasts_sent=%lld directed_sent=%lld handed=%lld "
                "intact=%lld checksum_failures=%lld foreign=%lld polls=%lld",
                r.broadcasts_sent, r.directed_sent, r.handed, r.intact,
                r.checksum_failures, r.foreign, r.polls);
  return line;
}

int fail(const std::string& why) {
  std::cerr << "corvid-soak-host: " << why << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: corvid-soak-host LIBRARY ID SECONDS RECORDS");
  std::string error;
  void* library = host::library_open(argv[1], error);
  if (!library) return fail(error);
  host::Exports exports;
  if (!host::resolve_exports(library, exports, error)) return fail("missing " + error);
  const soak::Host_Plan plan{std::atoi(argv[2]), std::atof(argv[3])};
  std::FILE* records = std::fopen(argv[4], "wb");
  if (!records) return fail(std::string("cannot write ") + argv[4]);
  if (exports.open_socket(Socket_Number) != 0 || exports.start_listening() != 1)
    return fail("cannot open and listen");
  say("listening");
  if (!hear("settle")) return fail("no settle");
  soak::settle(exports);
  say("ready");
  if (!hear("go")) return fail("no go");
  const soak::Host_Report report = soak::run_host(exports, plan, records);
  // Closed only after the last snapshot, so that the host holds the same
  // descriptors at both.
  const bool written = std::fflush(records) == 0;
  say(report_line(report));
  if (!hear("quit")) return fail("no quit");
  exports.close_socket(Socket_Number);
  return written && std::fclose(records) == 0 ? 0 : fail("records not written");
}
