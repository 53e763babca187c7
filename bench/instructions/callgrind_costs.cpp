#include "callgrind_costs.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* Trigger_Prefix = "desc: Trigger: Client Request: ";

bool starts(const std::string& line, const char* prefix) {
  return line.rfind(prefix, 0) == 0;
}

// A cost line is "POSITION Ir" with positions written out in full: a line
// number, or an instruction's address in hex.
long long cost_on(const std::string& line) {
  std::istringstream words(line);
  std::string position;
  long long instructions = 0;
  words >> position >> instructions;
  return instructions;
}

constexpr const char* Unnamed_Object = "???";

}  // namespace

Function_Cost Dump::cost_of(const std::string& function) const {
  for (const auto& [name, cost] : functions)
    if (name == function) return cost;
  return {};
}

long long Dump::spent_between(std::uint64_t begin, std::uint64_t end) const {
  long long spent = 0;
  for (const auto& [address, cost] : unnamed_code)
    if (address >= begin && address < end) spent += cost;
  return spent;
}

long long Dump::total() const {
  long long spent = 0;
  for (const auto& [path, cost] : objects) spent += cost;
  return spent;
}

long long Dump::spent_in(const std::string& name) const {
  for (const auto& [path, cost] : objects)
    if (path.size() >= name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0)
      return cost;
  return 0;
}

// A function's own cost lines follow its fn= line, which belongs to the
// object of the latest ob= line; a call's inclusive cost is the one line
// after its calls= line, and belongs to the caller but not to its own code.
Dump read_dump(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  Dump dump;
  std::map<std::string, Function_Cost> costs;
  std::map<std::string, long long> objects;
  std::string line, object, function, callee;
  bool call_cost_next = false;
  while (std::getline(file, line)) {
    const bool call_cost = call_cost_next;
    call_cost_next = false;
    if (starts(line, Trigger_Prefix)) {
      dump.trigger = line.substr(std::string(Trigger_Prefix).size());
    } else if (starts(line, "ob=")) {
      object = line.substr(3);
    } else if (starts(line, "fn=")) {
      function = line.substr(3);
    } else if (starts(line, "cfn=")) {
      callee = line.substr(4);
    } else if (starts(line, "calls=")) {
      costs[callee].calls += std::stoll(line.substr(6));
      call_cost_next = true;
    } else if (!line.empty() &&
               std::isdigit(static_cast<unsigned char>(line[0]))) {
      if (!function.empty()) costs[function].inclusive += cost_on(line);
      if (!call_cost) objects[object] += cost_on(line);
      if (!call_cost && object == Unnamed_Object && starts(line, "0x"))
        dump.unnamed_code.emplace_back(std::stoull(line, nullptr, 16), cost_on(line));
    }
  }
  dump.functions.assign(costs.begin(), costs.end());
  dump.objects.assign(objects.begin(), objects.end());
  return dump;
}
