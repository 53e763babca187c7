#include "which/which.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "common/printable.h"
#include "export_names.h"
#include "which/pe_image.h"

namespace host {

namespace {

// In ordinal order: the call with ordinal N is Driver_Calls[N - 1].
const char* const Driver_Calls[] = {CORVID_EXPORT_NAMES};
constexpr std::size_t Call_Count = sizeof Driver_Calls / sizeof Driver_Calls[0];
constexpr std::size_t Most_Names_Found = 256;
// Sections that packers and protectors name after themselves.
const char* const Packer_Sections[] = {"UPX0",    "UPX1",     "UPX2",   ".aspack",
                                       ".adata",  ".petite",  ".MPRESS1", ".MPRESS2",
                                       ".themida", ".winlice", ".vmp0",   ".vmp1",
                                       ".enigma1", ".nsp0",    ".nsp1",   "pec2",
                                       ".packed", "FSG!"};

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         lower(text.substr(text.size() - tail.size())) == tail;
}

const char* call_with_ordinal(unsigned ordinal) {
  return ordinal >= 1 && ordinal <= Call_Count ? Driver_Calls[ordinal - 1] : nullptr;
}

bool is_driver_call(const std::string& name) {
  for (const char* call : Driver_Calls)
    if (name == call) return true;
  return false;
}

// Where an import comes in corvid's ordinal order; those not of the ten
// come after them.
std::size_t call_number(const Pe_Import& import) {
  if (import.by_ordinal) return call_with_ordinal(import.ordinal) ? import.ordinal : Call_Count + 1;
  for (std::size_t i = 0; i < Call_Count; ++i)
    if (import.name == Driver_Calls[i]) return i + 1;
  return Call_Count + 1;
}

bool is_bare_name(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool named_like_driver(const std::string& dll) {
  return lower(dll).find("ipx") != std::string::npos;
}

// corvid's own DLLs, told by the version resource each carries
// (cmake/version.rc.in): corvid.dll, and the tracer, which passes each call
// on to corvid.dll beside it.
constexpr char Corvid_Product[] = "corvid";
constexpr char Corvid_Dll[] = "corvid.dll";
constexpr char Corvid_Tracer[] = "corvid-trace.dll";

// Which of corvid's DLLs the image is, or empty when it is none of them.
std::string corvid_file_of(const Pe_Image& image) {
  if (image.version.product_name != Corvid_Product) return "";
  const std::string name = lower(image.version.original_filename);
  return name == Corvid_Dll || name == Corvid_Tracer ? name : "";
}

// The file and its version, for a line that names it: corvid.dll (corvid 0.2.0).
std::string corvid_text(const Pe_Image& image) {
  const std::string& version = image.version.product_version;
  return corvid_file_of(image) +
         (version.empty() ? "" : " (corvid " + printable(version) + ")");
}

// Explorer hides the extensions it knows, so that a rename typed there
// keeps the hidden .dll; where each Windows shows them.
const char* const Show_Extensions =
    "  in Explorer, show file name extensions first, so that the name typed is the whole "
    "name: on Windows 11, View, Show, File name extensions; on Windows 8 and 10, the View "
    "tab, File name extensions; on Windows 7, Organize, Folder and search options, View, "
    "untick \"Hide extensions for known file types\"; on XP, the same under Tools, Folder "
    "Options, View\n";

std::string list_of(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// Why the imports from one DLL are the driver's calls, if they are.
enum class Basis { None, By_Name, Ordinals_Named_Like_Driver };

struct Driver {
  std::string name;  // as the first importer spells it
  std::vector<std::string> importers;
  std::vector<Pe_Import> imports;
  // Each import once, found in a set: a list searched for every import of
  // every DLL that imports the driver grows with their product.
  std::set<std::tuple<bool, std::uint16_t, std::string>> known;
  Basis basis = Basis::None;
};

// The driver's file in the game's folder: under its own name, or else under
// that name with .dll once more (doubled), as Explorer leaves a rename typed
// while it hides the extension; image when the file could be read.
struct Folder_Driver {
  std::optional<std::string> file;
  bool doubled = false;
  std::optional<Pe_Image> image;
  std::string corvids;  // which of corvid's DLLs it is, if one
};

// The folder's files by their names in lower case, for the loader's
// case-blind lookup; an exact spelling wins over another.
class Folder_Index {
 public:
  explicit Folder_Index(const Which_Folder& folder) : folder_(folder) {
    for (const std::string& file : folder.files) files_.emplace(lower(file), file);
  }
  std::optional<std::string> find(const std::string& name) const {
    if (!is_bare_name(name)) return std::nullopt;
    if (std::find(folder_.files.begin(), folder_.files.end(), name) != folder_.files.end())
      return name;
    const auto found = files_.find(lower(name));
    return found == files_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::optional<std::vector<std::uint8_t>> read(const std::string& file) const {
    return folder_.read ? folder_.read(file) : std::nullopt;
  }

 private:
  const Which_Folder& folder_;
  std::multimap<std::string, std::string> files_;
};

Basis basis_of(const Pe_Imported_Dll& dll) {
  bool ordinals = false, all_ordinals_calls = true;
  for (const Pe_Import& import : dll.imports) {
    if (!import.by_ordinal && is_driver_call(import.name)) return Basis::By_Name;
    if (import.by_ordinal) {
      ordinals = true;
      all_ordinals_calls = all_ordinals_calls && call_with_ordinal(import.ordinal);
    }
  }
  return ordinals && all_ordinals_calls && named_like_driver(dll.name)
             ? Basis::Ordinals_Named_Like_Driver
             : Basis::None;
}

bool is_name_char(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == '~' || c == '$' || c == '@' || c == '#';
}

// The names ending in .dll that bytes hold, in single-byte or UTF-16 text.
void add_dll_names_in(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& names) {
  for (const std::size_t step : {std::size_t{1}, std::size_t{2}}) {
    const auto char_at = [&](std::size_t i) -> int {
      if (i >= bytes.size() || (step == 2 && (i + 1 >= bytes.size() || bytes[i + 1])))
        return -1;
      return bytes[i];
    };
    for (std::size_t i = 0; i + 4 * step <= bytes.size(); ++i) {
      bool tail = true;
      for (std::size_t k = 0; k < 4 && tail; ++k) {
        const int c = char_at(i + k * step);
        tail = c >= 0 && (c | 0x20) == ".dll"[k];
      }
      const int after = char_at(i + 4 * step);
      if (!tail || (after >= 0 && is_name_char(static_cast<std::uint8_t>(after)))) continue;
      std::size_t start = i;
      while (start >= step && i - start < Pe_Longest_Name) {
        const int c = char_at(start - step);
        if (c < 0 || !is_name_char(static_cast<std::uint8_t>(c))) break;
        start -= step;
      }
      if (start == i) continue;
      std::string name;
      for (std::size_t k = start; k < i + 4 * step; k += step)
        name += static_cast<char>(bytes[k]);
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return lower(n) == lower(name);
      });
      if (!known) names.push_back(name);
      if (names.size() == Most_Names_Found) return;
    }
  }
}

std::vector<std::string> packed_signs(const Pe_Image& image) {
  std::vector<std::string> signs;
  for (const Pe_Section& section : image.sections)
    for (const char* packer : Packer_Sections)
      if (lower(section.name) == lower(packer))
        signs.push_back("a section named " + printable(section.name));
  std::size_t calls = 0;
  for (const Pe_Imported_Dll& dll : image.dlls) calls += dll.imports.size();
  if (calls == 0) signs.push_back("no import table");
  else if (calls < Which_Tiny_Imports)
    signs.push_back("an import table of " + std::to_string(calls) + " calls only");
  for (const Pe_Section& section : image.sections)
    if (section.executable && section.raw_size >= 512 &&
        section.entropy > Which_Packed_Entropy) {
      const int tenths = static_cast<int>(section.entropy * 10);
      signs.push_back("code in " + printable(section.name) + " as random as compressed data (" +
                      std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                      " bits a byte)");
    }
  return signs;
}

std::string import_text(const Pe_Import& import) {
  if (!import.by_ordinal) {
    const std::string name = printable(import.name);
    return is_driver_call(import.name)
               ? name + ", by name"
               : name + ", by name: not one of the IPX driver's ten; corvid.dll lacks it, so "
                        "the game may fail to load";
  }
  const std::string ordinal = std::to_string(import.ordinal);
  if (const char* call = call_with_ordinal(import.ordinal))
    return "by ordinal " + ordinal + ", which in corvid is " + call;
  return "by ordinal " + ordinal + ": not one of the IPX driver's ten ordinals, 1 to " +
         std::to_string(Call_Count) + "; corvid.dll lacks it, so the game may fail to load";
}

// What a DLL's imports hold of the ten calls, for its line.
std::string counts_text(const Pe_Imported_Dll& dll, Basis basis) {
  std::size_t names = 0, ordinals = 0, other = 0;
  for (const Pe_Import& import : dll.imports) {
    if (!import.by_ordinal && is_driver_call(import.name)) ++names;
    else if (import.by_ordinal && basis != Basis::None && call_with_ordinal(import.ordinal))
      ++ordinals;
    else ++other;
  }
  if (basis == Basis::None)
    return std::to_string(dll.imports.size()) + (dll.imports.size() == 1 ? " call" : " calls") +
           ", none of the IPX driver's";
  std::vector<std::string> parts;
  if (names) parts.push_back(std::to_string(names) + " by name");
  if (ordinals) parts.push_back(std::to_string(ordinals) + " by ordinal");
  std::string text = "the driver's calls, " + list_of(parts);
  if (other) text += "; " + std::to_string(other) + " that corvid.dll lacks";
  return text;
}

class Report {
 public:
  Report(const std::string& program, const Which_Folder& folder, std::ostream& out)
      : program_(program), index_(folder), out_(out) {}

  Which_Outcome run() {
    const auto bytes = index_.read(program_);
    if (!bytes) {
      out_ << "cannot tell: " << printable(program_) << " cannot be read\n";
      return Which_Outcome::Cannot_Tell;
    }
    const Pe_Image image = read_pe_image(bytes->data(), bytes->size());
    if (!image.problem.empty()) {
      out_ << "cannot tell: " << printable(program_) << ": " << printable(image.problem) << "\n";
      return Which_Outcome::Cannot_Tell;
    }
    if (image.machine != Pe_Machine_I386)
      out_ << "note: " << printable(program_) << " is not a 32-bit x86 program; corvid.dll "
              "is one and loads only into those\n";
    seen_.insert(lower(program_));
    add_dll_names_in(*bytes, names_in_bytes_);
    note_module(program_, "", image, 0);
    follow();
    if (!drivers_.empty()) return verdict();
    const std::vector<std::string> signs = packed_signs(image);
    if (!signs.empty()) {
      out_ << "cannot tell: " << printable(program_) << " looks packed or protected ("
           << list_of(signs) << "): the DLLs it loads show only once it runs\n";
      return Which_Outcome::Cannot_Tell;
    }
    return loaded_while_running();
  }

 private:
  struct Pending {
    std::string file;
    std::string importer;
    unsigned depth;
  };

  void note_module(const std::string& name, const std::string& importer,
                   const Pe_Image& image, unsigned depth) {
    out_ << printable(name);
    if (!importer.empty()) out_ << ", beside it, imported by " << printable(importer) << ",";
    if (image.dlls.empty()) {
      out_ << " imports nothing\n";
      return;
    }
    out_ << " imports:\n";
    for (const Pe_Imported_Dll& dll : image.dlls) {
      imported_.insert(lower(dll.name));
      const Basis basis = basis_of(dll);
      out_ << "  " << printable(dll.name) << (dll.delayed ? " (delay-loaded)" : "") << ": "
           << counts_text(dll, basis) << where_text(dll, basis, name, depth) << "\n";
      if (basis != Basis::None) add_driver(dll, basis, name);
    }
  }

  // Where a DLL that is not the driver lies, and whether it is read in turn.
  std::string where_text(const Pe_Imported_Dll& dll, Basis basis, const std::string& importer,
                         unsigned depth) {
    if (!is_bare_name(dll.name)) return "; a name with a path, not looked up";
    const auto file = index_.find(dll.name);
    if (!file || basis != Basis::None) return "";
    if (!seen_.insert(lower(*file)).second) return "; in the folder";
    if (depth + 1 > Which_Deepest || seen_.size() > Which_Most_Files)
      return "; in the folder, not read: too deep";
    pending_.push_back({*file, importer, depth + 1});
    return "; in the folder, read below";
  }

  void add_driver(const Pe_Imported_Dll& dll, Basis basis, const std::string& importer) {
    auto driver = std::find_if(drivers_.begin(), drivers_.end(), [&](const Driver& d) {
      return lower(d.name) == lower(dll.name);
    });
    if (driver == drivers_.end()) {
      drivers_.push_back({dll.name, {}, {}, {}, basis});
      driver = drivers_.end() - 1;
    }
    if (basis == Basis::By_Name) driver->basis = basis;
    if (std::find(driver->importers.begin(), driver->importers.end(), importer) ==
        driver->importers.end())
      driver->importers.push_back(importer);
    for (const Pe_Import& import : dll.imports)
      if (driver->known.insert({import.by_ordinal, import.ordinal, import.name}).second)
        driver->imports.push_back(import);
  }

  void follow() {
    while (!pending_.empty()) {
      const Pending next = pending_.front();
      pending_.pop_front();
      const auto bytes = index_.read(next.file);
      if (!bytes) {
        out_ << printable(next.file) << " cannot be read\n";
        unread_.push_back(next.file);
        continue;
      }
      const Pe_Image image = read_pe_image(bytes->data(), bytes->size());
      if (!image.problem.empty()) {
        out_ << printable(next.file) << " cannot be read whole: " << printable(image.problem) << "\n";
        unread_.push_back(next.file);
        continue;
      }
      add_dll_names_in(*bytes, names_in_bytes_);
      note_module(next.file, next.importer, image, next.depth);
    }
  }

  Which_Outcome verdict() {
    for (const Driver& driver : drivers_) {
      std::vector<std::string> importers;
      for (const std::string& importer : driver.importers) importers.push_back(printable(importer));
      const std::string name = printable(driver.name);
      out_ << "the driver: " << name << ", imported by " << list_of(importers) << "\n";
      std::vector<Pe_Import> imports = driver.imports;
      std::stable_sort(imports.begin(), imports.end(), [](const Pe_Import& a, const Pe_Import& b) {
        return call_number(a) < call_number(b);
      });
      for (const Pe_Import& import : imports) out_ << "  " << import_text(import) << "\n";
      const Folder_Driver found = folder_driver(driver);
      if (!found.image || found.doubled) note_absent(driver, found);
      // corvid's own exports tell nothing of the ordinals the game's driver
      // gave its calls, and a file under another name is not what it loads.
      const bool confirmed = found.image && !found.doubled && found.corvids.empty() &&
                             ordinals_against_folder(driver, *found.file, *found.image);
      if (driver.basis == Basis::By_Name)
        out_ << "sure: yes, its calls are imported by name\n";
      else if (confirmed)
        out_ << "sure: yes; " << name << " in the folder exports those ordinals under "
                "corvid's names\n";
      else
        out_ << "sure: fairly; ordinals alone are ambiguous, but " << name
             << " is named like an IPX driver and its ordinals are corvid's\n";
      write_step(driver, found);
    }
    return Which_Outcome::Found;
  }

  Folder_Driver folder_driver(const Driver& driver) const {
    Folder_Driver found;
    found.file = index_.find(driver.name);
    if (!found.file) {
      found.file = index_.find(driver.name + ".dll");
      found.doubled = found.file.has_value();
    }
    const auto bytes = found.file ? index_.read(*found.file) : std::nullopt;
    if (bytes) {
      found.image = read_pe_image(bytes->data(), bytes->size());
      found.corvids = corvid_file_of(*found.image);
    }
    return found;
  }

  void note_absent(const Driver& driver, const Folder_Driver& found) {
    out_ << "  " << printable(driver.name) << " is not in the folder";
    if (!found.doubled) {
      out_ << ": the game finds it elsewhere, but Windows looks in the game's folder first\n";
      return;
    }
    out_ << ", but " << printable(*found.file)
         << " is: a name that ends in .dll twice, as Explorer leaves a rename typed while it "
            "hides file name extensions";
    if (!found.corvids.empty()) out_ << "; it is " << corvid_text(*found.image);
    out_ << "\n";
  }

  // What the player does next: nothing, once corvid's DLL is in place.
  void write_step(const Driver& driver, const Folder_Driver& found) {
    const std::string name = printable(driver.name), program = printable(program_);
    if (!found.corvids.empty() && !found.doubled) {
      out_ << "installed: " << printable(*found.file) << " in " << program << "'s folder is "
           << corvid_text(*found.image)
           << ", in place under the driver's name; nothing to replace\n";
      if (found.corvids == Corvid_Tracer && !index_.find(Corvid_Dll))
        out_ << "  warning: corvid.dll is not in the folder: the tracer passes each call on to "
                "it, so every call fails; copy corvid.dll there under its own name\n";
      return;
    }
    if (!found.corvids.empty())
      out_ << "rename " << printable(*found.file) << " to " << name << ": it is "
           << found.corvids << ", under a name the game does not load\n";
    else
      out_ << "replace " << name << " with corvid.dll, under that name: copy corvid.dll into "
           << program << "'s folder and rename the copy " << name
           << "; keep the original elsewhere\n";
    if (found.doubled) out_ << Show_Extensions;
  }

  // An ordinal that the folder's driver exports under another name than
  // corvid's would reach the wrong call. Whether the folder's driver
  // exports each ordinal imported under corvid's name for it.
  bool ordinals_against_folder(const Driver& driver, const std::string& file,
                               const Pe_Image& image) {
    bool confirmed = true;
    for (const Pe_Import& import : driver.imports) {
      const char* call = import.by_ordinal ? call_with_ordinal(import.ordinal) : nullptr;
      if (!import.by_ordinal) continue;
      const auto exported = std::find_if(image.exports.begin(), image.exports.end(),
                                         [&](const Pe_Export& e) { return e.ordinal == import.ordinal; });
      confirmed = confirmed && call && exported != image.exports.end() && exported->name == call;
      if (call && exported != image.exports.end() && exported->name != call)
        out_ << "  warning: " << printable(file) << " in the folder exports ordinal "
             << import.ordinal << " as " << printable(exported->name)
             << ", not as corvid does: the game would reach another call\n";
    }
    return confirmed;
  }

  Which_Outcome loaded_while_running() {
    out_ << "none of the IPX driver's ten calls is imported, at load or delay-loaded, by "
         << printable(program_) << (seen_.size() > 1 ? " or the DLLs of its folder it imports" : "")
         << "\n";
    std::vector<std::string> candidates;
    for (const std::string& name : names_in_bytes_) {
      const auto file = index_.find(name);
      if (file && !seen_.count(lower(*file)) && !imported_.count(lower(*file)) &&
          std::find(candidates.begin(), candidates.end(), *file) == candidates.end())
        candidates.push_back(*file);
    }
    if (candidates.empty()) {
      if (!unread_.empty()) {
        out_ << "cannot tell: not every DLL of its folder that it imports could be read\n";
        return Which_Outcome::Cannot_Tell;
      }
      out_ << "no DLL named in its bytes is a file in its folder: its driver is not there\n";
      return Which_Outcome::Not_Found;
    }
    out_ << "DLLs named in its bytes that are files in its folder; it may load one while it "
            "runs:\n";
    // Each file that exports the calls, and which of corvid's DLLs it is.
    std::vector<std::pair<std::string, std::string>> exporters;
    for (const std::string& file : candidates) {
      out_ << "  " << printable(file) << ": " << exports_text(file, exporters) << "\n";
    }
    out_ << "not sure: a program that loads its driver while it runs names it only as text\n";
    if (exporters.size() == 1) {
      const std::string file = printable(exporters[0].first);
      if (exporters[0].second.empty())
        out_ << "likely: replace " << file
             << " with corvid.dll, under that name; it is the one that exports the calls\n";
      else
        out_ << "likely installed: " << file << ", the one that exports the calls, is "
             << exporters[0].second << ", in place under that name\n";
    }
    return Which_Outcome::Not_Found;
  }

  std::string exports_text(const std::string& file,
                           std::vector<std::pair<std::string, std::string>>& exporters) {
    const auto bytes = index_.read(file);
    if (!bytes) return "cannot be read";
    const Pe_Image image = read_pe_image(bytes->data(), bytes->size());
    std::size_t calls = 0;
    for (const char* call : Driver_Calls)
      calls += std::any_of(image.exports.begin(), image.exports.end(),
                           [&](const Pe_Export& e) { return e.name == call; });
    if (calls == 0) return "exports none of the IPX driver's ten calls";
    const std::string corvids = corvid_file_of(image);
    exporters.emplace_back(file, corvids);
    return "exports " + std::to_string(calls) + " of the IPX driver's ten calls" +
           (corvids.empty() ? "" : "; it is " + corvid_text(image));
  }

  const std::string program_;
  const Folder_Index index_;
  std::ostream& out_;
  std::set<std::string> seen_;      // files read or queued, in lower case
  std::set<std::string> imported_;  // DLLs imported by any of them
  std::deque<Pending> pending_;
  std::vector<std::string> unread_;
  std::vector<Driver> drivers_;
  std::vector<std::string> names_in_bytes_;
};

}  // namespace

Which_Outcome write_which(const std::string& program, const Which_Folder& folder,
                          std::ostream& out) {
  const Which_Outcome outcome = Report(program, folder, out).run();
  write_exit_line(outcome, out);
  return outcome;
}

void write_exit_line(Which_Outcome outcome, std::ostream& out) {
  const Exit_Code& code = exit_code(exit_code_of(outcome));
  out << "exit code " << code.code << ": " << code.meaning << "\n";
}

bool names_a_program(const std::string& path) { return ends_with(path, ".exe"); }
bool names_a_dll(const std::string& path) { return ends_with(path, ".dll"); }

}  // namespace host
