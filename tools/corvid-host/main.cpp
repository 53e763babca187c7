// corvid-host [--check [--seconds N] [--expect N] [--answer-after N]
//              [--start-on-input]] [LIBRARY]
// corvid-host --help | --version
// corvid-host --which PROGRAM
//
// Loads LIBRARY (default: the corvid library beside this executable) the way
// the host program does and either answers commands from stdin
// (commands/session.h) or runs a check of the LAN (check/check.h). Started
// without arguments from an interactive console, as by a double-click, it
// runs the check and waits for Enter, answering the others' checks meanwhile
// for a bounded time, so that its window stays open to be read and a friend
// who starts late is heard; so it does with a lone .exe or .dll, as Windows
// passes a file dropped on it: it names the program's driver DLL
// (which/which.h), or checks with the DLL. Its exit codes are in
// common/exit_codes.h.
#include <chrono>
#include <iostream>
#include <string>

#include "check/check.h"
#include "common/runtime.h"
#include "common/exit_codes.h"
#include "load/exports.h"
#include "load/library.h"
#include "load/library_mark.h"
#include "common/operands.h"
#include "options.h"
#include "commands/session.h"
#include "which/which.h"

namespace {

// The library loaded, its ten calls in exports; nullptr when it did not
// load or lacks one, which is said.
void* load(const std::string& path, host::Exports& exports) {
  std::string error;
  void* library = host::library_open(path, error);
  if (!library) {
    std::cerr << "corvid-host: cannot load " << path << ": " << error << "\n"
              << "corvid-host: give the path of the corvid library file itself, "
                 "such as "
              << host::library_example() << "\n";
    return nullptr;
  }
  std::string missing;
  if (!host::resolve_exports(library, exports, missing)) {
    std::cerr << "corvid-host: " << path << " lacks " << missing << "\n";
    return nullptr;
  }
  return library;
}

int serve(const host::Exports& exports) {
  host::Session session(exports);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (host::trim(line).empty()) continue;
    std::cout << session.execute(line) << std::endl;
  }
  return host::Exit_Passed.code;
}

int check(const host::Exports& exports, const host::Checked_Library& library,
          const host::Options& options) {
  std::istream* cue = options.start_on_input ? &std::cin : nullptr;
  return host::exit_code_of(host::run_check(exports, library, options.limit, std::cout,
                                            std::cerr, cue, options.expected,
                                            options.answer_for));
}

// The check of the library at path, loaded: its mark tells whose it is.
int check_loaded(const std::string& path, void* library, const host::Exports& exports,
                 const host::Options& options) {
  return check(exports, {path, host::library_mark(library)}, options);
}

// A window that closed at once would take the report, or the reason the
// library did not load, with it.
int check_on_console(host::Options options, const std::string& library) {
  if (!options.answer_for.count()) options.answer_for = host::Console_Answer_Time;
  host::Exports exports{};
  void* loaded = load(library, exports);
  const int status =
      loaded ? check_loaded(library, loaded, exports, options) : host::Exit_No_Library.code;
  std::cout << "Press Enter to close." << std::endl;
  host::next_line();
  return status;
}

int which(const std::string& program) {
  return host::exit_code_of(host::run_which(program, std::cout));
}

int which_on_console(const std::string& program) {
  const int status = which(program);
  std::cout << "Press Enter to close." << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  std::string error;
  if (!host::parse_options(argc, argv, options, error)) {
    std::cerr << "corvid-host: " << error << "\n";
    host::write_usage(std::cerr);
    std::cerr << "corvid-host --help tells more.\n";
    return host::Exit_Usage.code;
  }
  if (options.help) {
    host::write_help(std::cout);
    return host::Exit_Passed.code;
  }
  if (options.version) {
    std::cout << "corvid-host " << CORVID_VERSION << "\n";
    return host::Exit_Passed.code;
  }
  if (!options.which.empty()) return which(options.which);
  const bool lone_path = argc == 2 && !options.library.empty();
  if (lone_path && host::names_a_program(options.library))
    return host::input_is_console() ? which_on_console(options.library) : which(options.library);
  const std::string library =
      options.library.empty() ? host::library_default_path() : options.library;
  if ((argc == 1 || (lone_path && host::names_a_dll(library))) && host::input_is_console())
    return check_on_console(options, library);
  host::Exports exports{};
  void* loaded = load(library, exports);
  if (!loaded) return host::Exit_No_Library.code;
  if (!options.check) return serve(exports);
  return check_loaded(library, loaded, exports, options);
}
