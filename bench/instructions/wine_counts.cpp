#include "wine_counts.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "callgrind_costs.h"
#include "child_process.h"
#include "lan.h"
#include "library_like_socket.h"
#include "transport/wire.h"

extern char** environ;

namespace {

// Generous: Wine makes its prefix and starts its services, and the counter
// runs under callgrind.
constexpr int Boot_Ms = 300000;
constexpr int Count_Ms = 600000;
// The counter's feeder sends from a second address of its own host.
constexpr int Feeder_Last_Byte = 99;
constexpr const char* Trigger_Prefix = "wine/";

struct Pair {
  const char* pair;
  const char* function;
  bool delivers;
};
constexpr Pair Pairs[] = {
    {"poll, empty socket", "_IPX_Get_Outstanding_Buffer95", false},
    {"poll, waiting 64 B", "_IPX_Get_Outstanding_Buffer95", true},
    {"poll, waiting 512 B", "_IPX_Get_Outstanding_Buffer95", true},
    {"poll, waiting 1400 B", "_IPX_Get_Outstanding_Buffer95", true},
    {"send 512 B", "_IPX_Send_Packet95", false},
};

// This process's environment, less Wine's and valgrind's settings, with a
// prefix of the run's own: Wine's server owns the sockets, so it must be
// started inside the namespace, by a prefix no other Wine uses.
std::vector<std::string> wine_environment(const std::string& prefix) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    if (text.rfind("WINE", 0) == 0 || text.rfind("LD_PRELOAD=", 0) == 0 ||
        text.rfind("VALGRIND", 0) == 0)
      continue;
    environment.push_back(text);
  }
  environment.push_back("WINEPREFIX=" + prefix);
  environment.push_back("WINEDEBUG=-all");
  // No Mono or Gecko offered for the prefix.
  environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  return environment;
}

// Runs command to its end in the namespace; "" when it exited 0, else what
// went wrong.
std::string run(const std::vector<std::string>& command, const lan::Child_Setup& setup,
                int timeout_ms, std::string* output = nullptr) {
  lan::Child_Process child(command, setup);
  const int status = child.finish(timeout_ms);
  if (output) *output = child.output();
  if (status == 0) return "";
  std::string errors = child.errors();
  if (errors.size() > 2000) errors = "..." + errors.substr(errors.size() - 2000);
  return command[0] + (child.stopped() ? " did not end in time" : " failed") +
         (errors.empty() ? "" : ": " + errors);
}

std::vector<std::string> counter_command(const std::string& dumps, const lan::Lan& lan,
                                         std::uint32_t feeder, int calls) {
  return {"valgrind", "--tool=callgrind",
          // Through wine's own execs to the program; not into Wine's
          // server and services, which run as they would.
          "--trace-children=yes", "--trace-children-skip=*wineserver*",
          "--trace-children-skip-by-arg=*system32*", "--collect-atstart=no",
          // By instruction address, as the DLL has no object callgrind knows.
          "--dump-instr=yes", "--dump-line=no", "--compress-strings=no", "--compress-pos=no",
          "--callgrind-out-file=" + dumps + "/callgrind.out.%p", "wine", CORVID_WINE_COUNTER,
          CORVID_WINE_DLL, lan.address(0), lan::dotted(feeder), lan.address(1),
          std::to_string(calls)};
}

struct Image {
  std::uint64_t begin = 0, end = 0;
};

// What the counter printed: its DLL's image, and for each pair how many
// calls delivered.
Image read_report(const std::string& output,
                  std::vector<std::pair<std::string, long>>& delivered) {
  Image image;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("image ", 0) == 0) {
      std::istringstream words(line.substr(6));
      words >> std::hex >> image.begin >> image.end;
    } else if (const auto tab = line.find('\t'); tab != std::string::npos) {
      delivered.emplace_back(line.substr(0, tab), std::stol(line.substr(tab + 1)));
    }
  }
  return image;
}

Wine_Count count_of(const Pair& p, const std::vector<Dump>& dumps, const Image& image,
                    const std::vector<std::pair<std::string, long>>& delivered, int calls) {
  Wine_Count c;
  c.pair = p.pair;
  c.function = p.function;
  for (const Dump& dump : dumps) {
    if (dump.trigger != Trigger_Prefix + c.pair) continue;
    c.instructions = static_cast<double>(dump.total()) / calls;
    c.own = static_cast<double>(dump.spent_between(image.begin, image.end)) / calls;
  }
  if (c.own < 0) c.note = "no dump";
  long made = -1;
  for (const auto& [pair, count] : delivered)
    if (pair == c.pair) made = count;
  if (made != (p.delivers ? calls : 0))
    c.note += (c.note.empty() ? "" : "; ") + std::string("delivered ") +
              (made < 0 ? "?" : std::to_string(made)) + "/" + std::to_string(calls);
  return c;
}

std::vector<Dump> read_dumps(const std::string& folder) {
  std::vector<Dump> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) dumps.push_back(read_dump(entry.path().string()));
  return dumps;
}

Wine_Counts count(const std::string& dumps, int calls) {
  Wine_Counts result;
  result.wanted = true;
  const std::string folder = dumps + "/wine";
  const std::string prefix = dumps + "/wine-prefix";
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(prefix);
  std::filesystem::create_directories(folder);
  lan::Lan lan(2, "b");
  const std::uint32_t feeder = lan.add_address(0, Feeder_Last_Byte);
  // Sends go to host 1, where they fill a socket nobody reads.
  const int sink = bench::library_like_socket(lan.host(1), Transport_Port);
  const lan::Child_Setup setup{lan.host(0), wine_environment(prefix), true};
  std::string output;
  result.why_not = run({"wineboot", "-i"}, setup, Boot_Ms);
  if (result.why_not.empty()) result.why_not = run({"wineserver", "-w"}, setup, Boot_Ms);
  if (result.why_not.empty())
    result.why_not = run(counter_command(folder, lan, feeder, calls), setup, Count_Ms, &output);
  run({"wineserver", "-k"}, setup, Boot_Ms);
  if (sink >= 0) close(sink);
  std::filesystem::remove_all(prefix);
  if (!result.why_not.empty()) return result;
  std::vector<std::pair<std::string, long>> delivered;
  const Image image = read_report(output, delivered);
  if (image.end <= image.begin) {
    result.why_not = "the counter named no image of corvid.dll";
    return result;
  }
  const std::vector<Dump> all = read_dumps(folder);
  for (const Pair& p : Pairs)
    result.counts.push_back(count_of(p, all, image, delivered, calls));
  return result;
}

}  // namespace

Wine_Counts count_under_wine(const std::string& dumps, int calls) {
#if defined(CORVID_WINE_COUNTER) && defined(CORVID_WINE_DLL)
  try {
    return count(dumps, calls);
  } catch (const std::exception& e) {
    Wine_Counts failed;
    failed.wanted = true;
    failed.why_not = e.what();
    return failed;
  }
#else
  (void)dumps;
  (void)calls;
  Wine_Counts none;
  none.why_not = "no Windows build was given (-DCORVID_WIN32_BUILD)";
  return none;
#endif
}
