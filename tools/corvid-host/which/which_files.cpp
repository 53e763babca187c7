// --which on a program on disk: its folder, listed and read through
// std::filesystem on either platform, for which.cpp, which sees only names
// and bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "which/which.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Past this a file is no program of the kind corvid serves.
constexpr std::uintmax_t Largest_File = 512u << 20;

std::optional<std::vector<std::uint8_t>> contents(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size > Largest_File) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    // A name the narrow code page cannot spell is no DLL a program names.
    try {
      files.push_back(it->path().filename().string());
    } catch (const std::exception&) {
    }
  }
  return files;
}

}  // namespace

Which_Outcome run_which(const std::string& path, std::ostream& out) {
  const fs::path program(path);
  std::error_code error;
  if (!fs::is_regular_file(program, error)) {
    out << "cannot tell: " << path << " is not a file\n";
    write_exit_line(Which_Outcome::Cannot_Tell, out);
    return Which_Outcome::Cannot_Tell;
  }
  fs::path folder = program.parent_path();
  if (folder.empty()) folder = ".";
  Which_Folder view;
  view.files = files_in(folder);
  view.read = [folder](const std::string& name) { return contents(folder / name); };
  return write_which(program.filename().string(), view, out);
}

}  // namespace host
