#include "pe_case.h"

#include <map>
#include <sstream>
#include <vector>

#include "which/pe_image.h"
#include "which/which.h"

namespace fuzz {

namespace {

// Every list stays within its cap, whatever the counts in the file say.
std::string bounds_fault(const host::Pe_Image& image) {
  std::size_t imports = 0;
  for (const host::Pe_Imported_Dll& dll : image.dlls) {
    imports += dll.imports.size();
    if (dll.name.size() > host::Pe_Longest_Name) return "a DLL name past the longest";
    for (const host::Pe_Import& import : dll.imports)
      if (import.name.size() > host::Pe_Longest_Name) return "an import name past the longest";
  }
  if (image.sections.size() > host::Pe_Most_Sections) return "more sections than the cap";
  if (image.dlls.size() > host::Pe_Most_Dlls) return "more DLLs than the cap";
  if (imports > host::Pe_Most_Imports) return "more imports than the cap";
  if (image.exports.size() > host::Pe_Most_Exports) return "more exports than the cap";
  for (const std::string* text : {&image.version.product_name, &image.version.product_version,
                                  &image.version.original_filename})
    if (text->size() > host::Pe_Longest_Name) return "a version string past the longest";
  return "";
}

}  // namespace

std::string run_pe_case(const std::uint8_t* data, std::size_t size) {
  const host::Pe_Image image = host::read_pe_image(data, size);
  const std::string fault = bounds_fault(image);
  if (!fault.empty()) return fault;

  // The same bytes under the names a program's imports most likely take,
  // so that following DLLs and reading the folder's driver are reached,
  // and under a driver's name with .dll twice.
  const std::vector<std::uint8_t> bytes(data, data + size);
  host::Which_Folder folder;
  folder.files = {"game.exe", "a.dll", "ipx.dll", "IPXWRAP.DLL", "ipxdrv.dll.dll"};
  folder.read = [&](const std::string&) { return bytes; };
  std::ostringstream out;
  const host::Which_Outcome outcome = host::write_which("game.exe", folder, out);
  const std::string text = out.str();
  for (const char c : text)
    if (c != '\n' && (c < 0x20 || c > 0x7e)) return "a byte of the file reached the report: " + text;
  if (text.empty() || text.back() != '\n') return "a report that does not end its line: " + text;
  const bool names_driver = text.find("\nthe driver: ") != std::string::npos;
  if ((outcome == host::Which_Outcome::Found) != names_driver)
    return "the outcome and the report disagree: " + text;
  return "";
}

}  // namespace fuzz
