#include "options.h"

#include <optional>

#include "check/check.h"
#include "common/exit_codes.h"
#include "load/library.h"
#include "common/operands.h"

namespace host {

namespace {

constexpr long long Longest_Check_Seconds = 3600;
// More than a LAN of games holds: a typing error.
constexpr long long Most_Expected = 239;

// "/?" as Windows programs take it; no library has that name.
bool asks_for_help(const std::string& arg) {
  return arg == "--help" || arg == "-h" || arg == "/?";
}

bool parse_limit(const std::string& text, std::chrono::seconds& limit,
                 std::string& error) {
  const std::optional<long long> n = parse_number(text);
  if (!n || *n < 1 || *n > Longest_Check_Seconds) {
    error = "--seconds needs a whole number of seconds from 1 to " +
            std::to_string(Longest_Check_Seconds) + ", not " + text;
    return false;
  }
  limit = std::chrono::seconds(*n);
  return true;
}

bool parse_answer_time(const std::string& text, std::chrono::seconds& time,
                       std::string& error) {
  const std::optional<long long> n = parse_number(text);
  if (!n || *n < 1 || *n > Longest_Check_Seconds) {
    error = "--answer-after needs a whole number of seconds from 1 to " +
            std::to_string(Longest_Check_Seconds) + ", not " + text;
    return false;
  }
  time = std::chrono::seconds(*n);
  return true;
}

bool parse_expected(const std::string& text, int& expected, std::string& error) {
  const std::optional<long long> n = parse_number(text);
  if (!n || *n < 1 || *n > Most_Expected) {
    error = "--expect needs a number of other machines from 1 to " +
            std::to_string(Most_Expected) + ", not " + text;
    return false;
  }
  expected = static_cast<int>(*n);
  return true;
}

bool parse_word(int argc, char** argv, int& i, Options& options, std::string& error) {
  const std::string arg = argv[i];
  if (arg == "--version") {
    options.version = true;
  } else if (arg == "--check") {
    options.check = true;
  } else if (arg == "--start-on-input") {
    options.start_on_input = true;
  } else if (arg == "--which") {
    if (i + 1 == argc) {
      error = "--which needs the path of a program's .exe";
      return false;
    }
    options.which = argv[++i];
  } else if (arg == "--seconds") {
    if (i + 1 == argc) {
      error = "--seconds needs a number of seconds";
      return false;
    }
    return parse_limit(argv[++i], options.limit, error);
  } else if (arg == "--answer-after") {
    if (i + 1 == argc) {
      error = "--answer-after needs a number of seconds";
      return false;
    }
    return parse_answer_time(argv[++i], options.answer_for, error);
  } else if (arg == "--expect") {
    if (i + 1 == argc) {
      error = "--expect needs a number of machines";
      return false;
    }
    return parse_expected(argv[++i], options.expected, error);
  } else if (!arg.empty() && arg[0] == '-') {
    error = "unknown option " + arg;
    return false;
  } else if (!options.library.empty()) {
    error = "one library only, not " + options.library + " and " + arg;
    return false;
  } else {
    options.library = arg;
  }
  return true;
}

// "  N  help", a code of two digits with one space less, its lines after
// the first under its first word.
void write_exit_code(const Exit_Code& code, std::ostream& out) {
  out << "  " << code.code << (code.code < 10 ? "  " : " ");
  for (const char* c = code.help; *c; ++c) out << (*c == '\n' ? "\n     " : std::string(1, *c));
  out << "\n";
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  bool limit_given = false;
  for (int i = 1; i < argc; ++i) {
    if (asks_for_help(argv[i])) {
      options.help = true;
      return true;
    }
    limit_given = limit_given || std::string(argv[i]) == "--seconds";
    if (!parse_word(argc, argv, i, options, error)) return false;
  }
  if (options.version && argc != 2) {
    error = "--version goes alone";
    return false;
  }
  if (!options.which.empty() && argc != 3) {
    error = "--which goes alone with its program";
    return false;
  }
  if (limit_given && !options.check) {
    error = "--seconds goes with --check";
    return false;
  }
  if (options.expected && !options.check) {
    error = "--expect goes with --check";
    return false;
  }
  if (options.answer_for.count() && !options.check) {
    error = "--answer-after goes with --check";
    return false;
  }
  if (options.start_on_input && !options.check) {
    error = "--start-on-input goes with --check";
    return false;
  }
  return true;
}

void write_usage(std::ostream& out) {
  out << "usage: corvid-host [--check [--seconds N] [--expect N] [--answer-after N]\n"
         "                   [--start-on-input]] [LIBRARY]\n"
         "       corvid-host --which PROGRAM\n"
         "       corvid-host --help | --version\n";
}

void write_help(std::ostream& out) {
  write_usage(out);
  out << "\n"
         "Loads LIBRARY, the corvid library, as a host program loads its IPX\n"
         "driver (default: " << library_default_path() << "), then:\n"
         "\n"
         "  --check      checks the LAN. Start it on every machine at about the\n"
         "               same time: it waits for the others up to "
      << Default_Check_Limit.count() << " s, and ends\n"
         "               " << Check_Settle.count()
      << " s after the last machine heard has answered both ways,\n"
         "               but not before " << Shortest_Check.count()
      << " s. The machines it hears, as it hears them,\n"
         "               go to standard error; the report to standard output.\n"
         "  --seconds N  the longest the check waits, 1 to " << Longest_Check_Seconds
      << " seconds.\n"
         "  --expect N   waits for N other machines, 1 to " << Most_Expected
      << ": ends once N are\n"
         "               heard both ways, and exits with " << Exit_Fewer_Than_Expected.code
      << " if fewer were.\n"
         "  --answer-after N\n"
         "               after the report, goes on answering the other machines'\n"
         "               checks for up to N seconds, or until a line on standard\n"
         "               input (Enter), so that one started late hears this one;\n"
         "               then frees port 8054. From a console, " << Console_Answer_Time.count()
      << " s.\n"
         "  --start-on-input\n"
         "               binds the port, says \"ready\" on standard error, and\n"
         "               starts the check at the next line on standard input:\n"
         "               for a script that starts checks on several machines\n"
         "               at one moment.\n"
         "  (no option)  answers commands from standard input, one a line, each\n"
         "               with one line:\n"
         "                 open N, listen, target NNNNNNNN, send NODE DATA,\n"
         "                 broadcast DATA, poll [MS], close [N], connection,\n"
         "                 initialise, shutdown, spawn S\n"
         "               N is decimal or 0x hex, NODE 12 hex digits, DATA hex\n"
         "               digits, \"text\", pattern:N, or - for none.\n"
         "               Started from a console with no arguments at all, it\n"
         "               checks instead, answers after its report, and waits\n"
         "               for Enter.\n"
         "  --which PROGRAM\n"
         "               reads the .exe file PROGRAM and the DLLs of its folder\n"
         "               and names the IPX driver DLL whose calls it imports:\n"
         "               the file to replace with corvid.dll, under its name.\n"
         "               A lone PROGRAM ending in .exe does the same, and a lone\n"
         "               LIBRARY ending in .dll, from a console, checks with it,\n"
         "               as when a file is dropped on corvid-host.exe.\n"
         "  --help       this text; -h and /? too.\n"
         "  --version    corvid-host and its version.\n"
         "\n"
         "Exit codes; a check exits with " << Exit_No_Library.code << " for a library that\n"
         "is not corvid's, else with the first of " << Exit_Not_Learnt.code << ", "
      << Exit_Fewer_Than_Expected.code << ", " << Exit_Partly_Heard.code << " and "
      << Exit_Nobody_Heard.code << " that applies, else " << Exit_Passed.code << ":\n";
  for (const Exit_Code* code : Exit_Codes) write_exit_code(*code, out);
}

}  // namespace host
