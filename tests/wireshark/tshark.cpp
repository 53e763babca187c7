#include "tshark.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, separator);)
    parts.push_back(part);
  // getline drops a trailing empty field.
  if (!line.empty() && line.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace

Decoded decode(const std::string& capture, const std::string& filter,
               const std::vector<std::string>& fields) {
  const std::string errors = capture + ".tshark-errors";
  std::string command = "tshark -n -r '" + capture + "' -X lua_script:" +
                        DISSECTOR + " -Y '" + filter +
                        "' -T fields -E separator=/t -E occurrence=a"
                        " -E aggregator=';'";
  for (const std::string& field : fields) command += " -e " + field;
  command += " 2>'" + errors + "'";

  Decoded decoded;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return decoded;
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
    text.append(chunk, n);
  const int status = pclose(out);
  decoded.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream error_file(errors);
  decoded.errors.assign(std::istreambuf_iterator<char>(error_file), {});

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    decoded.rows.push_back(split(line, '\t'));
  return decoded;
}
