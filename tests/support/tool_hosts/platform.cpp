#include "platform.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

std::vector<Platform> configured() {
  std::vector<Platform> platforms;
  const char* list = std::getenv("CORVID_LAN_PLATFORMS");
  std::istringstream words(list ? list : "");
  for (std::string word; std::getline(words, word, ',');) {
    if (word == "linux")
      platforms.push_back(Platform::Linux);
    else if (word == "wine")
      platforms.push_back(Platform::Wine);
    else
      throw std::runtime_error("CORVID_LAN_PLATFORMS: unknown platform " + word);
  }
  if (platforms.empty()) platforms.push_back(Platform::Linux);
  return platforms;
}

// CORVID_HOST_LAUNCHER: words put before the native tool, such as a
// valgrind command line; split at spaces.
std::vector<std::string> launcher() {
  std::vector<std::string> words;
  const char* line = std::getenv("CORVID_HOST_LAUNCHER");
  std::istringstream in(line ? line : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void require_windows_build() {
  if (std::string(WINE_HOST).empty())
    throw std::runtime_error("Wine hosts need a build configured with CORVID_WIN32_BUILD");
}

}  // namespace

Platform platform_of(int host) {
  static const std::vector<Platform> platforms = configured();
  return platforms[static_cast<std::size_t>(host) % platforms.size()];
}

std::string built_library(Platform platform) {
  return platform == Platform::Wine ? CORVID_DLL : CORVID_LIBRARY;
}

std::vector<std::string> tool_command(Platform platform, const std::string& ns,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (platform == Platform::Wine) {
    require_windows_build();
    command = {WINE_HOST, ns, WINE_PREFIX, CORVID_HOST_EXE};
  } else {
    command = {"ip", "netns", "exec", ns};
    for (const std::string& word : launcher()) command.push_back(word);
    command.push_back(CORVID_HOST);
  }
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}
