// The library checked is not corvid's: the program's own driver, or another
// program's, under the name the check was given, as when a copy or a
// rename went wrong. Its mark says so, or it has none and its listen
// failed with the port free, which corvid's does only when another program
// takes the port for a moment: the advice for that, to check again, would
// send the player round for ever.
#include "check/findings/finding.h"

namespace host {

namespace {

// The file as a player knows it, on the system the tool was built for.
struct Kind_Of_File {
  std::string word;     // "DLL"
  std::string corvids;  // corvid's file: "corvid.dll"
  std::string field;    // what carries the mark
  std::string none;     // the mark missing
  std::string mark;     // corvid's
  std::string guide;    // whose step 1 installs corvid's file
  std::string shows;    // how a player sees the mark
};

Kind_Of_File kind_of_file(const Check_State& state) {
  if (state.system.kind == System_Kind::Linux)
    return {
        "library",
        "libcorvid.so",
        "SONAME",
        "no SONAME",
        Corvid_Soname,
        "USERS-LINUX.txt",
        "corvid's has the SONAME " + std::string(Corvid_Soname) + ", and this one has none"};
  return {"DLL",
          "corvid.dll",
          "version resource's ProductName",
          "no version resource with a ProductName",
          Corvid_Product_Name,
          "USERS.txt",
          "corvid's shows the product name " + std::string(Corvid_Product_Name) +
              " in its Properties, Details, and this one shows none"};
}

std::string file_name(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// Longest first: the file as named, by its name alone, without the why.
std::vector<std::string> verdicts(const Check_State& state, const std::string& is,
                                  const std::string& why) {
  const std::string word = kind_of_file(state).word;
  if (state.library.empty()) return {"the " + word + " checked" + is};
  const std::string file = file_name(state.library);
  return {state.library + is + " " + word + why, file + is + " " + word + why,
          file + is + " " + word, "the " + word + " checked" + is};
}

std::string copy_over(const Check_State& state) {
  const Kind_Of_File kind = kind_of_file(state);
  const std::string file =
      state.library.empty() ? "the " + kind.word + " checked" : file_name(state.library);
  return "copy " + kind.corvids + " over " + file + ", under that name, as step 1 of " +
         kind.guide + " says";
}

}  // namespace

bool not_corvids(const Check_State& state) {
  return state.library_mark.maker == Library_Maker::Other;
}

bool likely_not_corvids(const Check_State& state) {
  return state.library_mark.maker == Library_Maker::Unmarked && !state.bound &&
         state.port.outcome == Port_Bind::Free;
}

// None of its calls was made, so nothing else is known.
Words not_corvid_words(const Check_State& state) {
  Words words{
      verdicts(state, " is not corvid's", ": it calls itself " + state.library_mark.name),
      {},
      {advice(copy_over(state) +
              " (keep this file elsewhere first, if you want it back): it is the "
              "program's own driver or another program's, and the program loads its "
              "driver by that name; then run the check with it again")},
      ""};
  words.outcome = Check_Outcome::Not_Corvid;
  words.hides_others = true;
  return words;
}

Words likely_not_corvid_words(const Check_State& state) {
  Words words{verdicts(state, " is likely not corvid's",
                       ": it fails with port " + std::to_string(Corvid_Port) + " free"),
              {},
              {advice(copy_over(state) + ": " + kind_of_file(state).shows)},
              "If it is corvid's after all, another program took the port for a moment: "
              "run the check again."};
  words.outcome = Check_Outcome::Not_Learnt;
  words.hides_others = true;
  return words;
}

std::string library_detail(const Check_State& state) {
  const Kind_Of_File kind = kind_of_file(state);
  const std::string library =
      "library: " + (state.library.empty() ? "the one checked" : state.library);
  if (not_corvids(state))
    return library + ", not corvid's: its " + kind.field + " is " + state.library_mark.name +
           ", where corvid's is " + kind.mark + "; the check made none of its calls";
  if (likely_not_corvids(state))
    return library + ", likely not corvid's: it has " + kind.none + ", where corvid's " +
           kind.field + " is " + kind.mark + ", and its listen failed while port " +
           std::to_string(Corvid_Port) + " was free";
  return "";
}

}  // namespace host
