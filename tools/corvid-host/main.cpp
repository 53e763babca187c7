// corvid-host [--check [--seconds N]] [LIBRARY] | --version
//
// Loads LIBRARY (default: the corvid library beside this executable) the way
// the host program does and either answers commands from stdin (session.h)
// or runs a check of the LAN (check.h). Started without arguments from an
// interactive console, as by a double-click, it runs the check and waits for
// Enter, so that its window stays open to be read.
//
// Exit codes: 0 done (EOF, or a check that passed), 1 check failed,
// 2 usage, 3 library not loaded or an export missing.
#include <chrono>
#include <iostream>
#include <string>

#include "check.h"
#include "console.h"
#include "exports.h"
#include "library.h"
#include "operands.h"
#include "session.h"

namespace {

constexpr int Exit_Check_Failed = 1;
constexpr int Exit_Usage = 2;
constexpr int Exit_No_Library = 3;
constexpr long long Max_Check_Seconds = 3600;

struct Options {
  bool version = false;
  bool check = false;
  long long seconds = 3;
  std::string library;
};

int usage() {
  std::cerr << "usage: corvid-host [--check [--seconds N]] [LIBRARY]\n"
               "       corvid-host --version\n";
  return Exit_Usage;
}

bool parse_seconds(const char* text, long long& seconds) {
  const std::optional<long long> n = host::parse_number(text);
  if (!n || *n < 0 || *n > Max_Check_Seconds) return false;
  seconds = *n;
  return true;
}

bool parse_options(int argc, char** argv, Options& options) {
  bool seconds_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && argc == 2) {
      options.version = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      if (!parse_seconds(argv[++i], options.seconds)) return false;
      seconds_given = true;
    } else if (arg.empty() || arg[0] == '-' || !options.library.empty()) {
      return false;
    } else {
      options.library = arg;
    }
  }
  if (seconds_given && !options.check) return false;
  if (options.library.empty()) options.library = host::library_default_path();
  return true;
}

bool load(const std::string& path, host::Exports& exports) {
  std::string error;
  void* library = host::library_open(path, error);
  if (!library) {
    std::cerr << "corvid-host: cannot load " << path << ": " << error << "\n";
    return false;
  }
  std::string missing;
  if (!host::resolve_exports(library, exports, missing)) {
    std::cerr << "corvid-host: " << path << " lacks " << missing << "\n";
    return false;
  }
  return true;
}

int serve(const host::Exports& exports) {
  host::Session session(exports);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (host::trim(line).empty()) continue;
    std::cout << session.execute(line) << std::endl;
  }
  return 0;
}

int check(const host::Exports& exports, long long seconds) {
  const int result = host::run_check(exports, std::chrono::seconds(seconds), std::cout);
  return result == 0 ? 0 : Exit_Check_Failed;
}

// A window that closed at once would take the report, or the reason the
// library did not load, with it.
int check_on_console(const Options& options) {
  host::Exports exports{};
  const int status =
      load(options.library, exports) ? check(exports, options.seconds) : Exit_No_Library;
  std::cout << "Press Enter to close." << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return usage();
  if (options.version) {
    std::cout << "corvid-host " << CORVID_VERSION << "\n";
    return 0;
  }
  if (argc == 1 && host::input_is_console()) return check_on_console(options);
  host::Exports exports{};
  if (!load(options.library, exports)) return Exit_No_Library;
  if (!options.check) return serve(exports);
  return check(exports, options.seconds);
}
