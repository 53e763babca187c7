#include "check/wording.h"

namespace host {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string joined_at_most(const std::vector<std::string>& parts, std::size_t most) {
  if (parts.size() <= most) return joined(parts);
  const std::vector<std::string> first(parts.begin(), parts.begin() + most);
  return joined(first) + " and " + std::to_string(parts.size() - most) + " more";
}

std::string and_joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

std::vector<std::string> dotted_all(const std::vector<std::uint32_t>& addresses) {
  std::vector<std::string> all;
  for (std::uint32_t address : addresses) all.push_back(dotted(address));
  return all;
}

std::string named(const Interface* i) {
  return i ? i->name + " (" + dotted(i->address) + ")" : "an unknown interface";
}

std::string seconds_of(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

}  // namespace host
