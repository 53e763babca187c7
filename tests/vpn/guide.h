// A guide of docs/ as a reader follows it, for a testbed that sets a VPN up
// with the guide's own lines: its indented blocks (commands, and the files
// written with an editor) as a reader copies them, and the steps its text
// tells. A guide that no longer holds what is asked of it throws, saying
// what it lacks, so that the testbed and the guide cannot drift apart.
#pragma once

#include <string>
#include <vector>

class Guide {
 public:
  // docs/name in the source tree.
  explicit Guide(const std::string& name);
  // text as a guide, where naming it in a failure: a fixture's.
  Guide(const std::string& where, const std::string& text) : where_(where), text_(text) {}

  // The part under the level-2 heading "## heading", up to the next one.
  Guide section(const std::string& heading) const;
  // The part after the first place that says text.
  Guide after(const std::string& text) const;
  // The first indented block that holds key, without its indent, each line
  // ending in a newline.
  std::string block(const std::string& key) const;
  // line, when it stands alone as a line of a block.
  std::string command(const std::string& line) const;
  // Throws unless the guide says text, where any run of spaces and line
  // breaks in either counts as one space.
  void says(const std::string& text) const;
  // Every level-2 heading, without its "## ".
  std::vector<std::string> headings() const;

 private:
  [[noreturn]] void lacks(const std::string& what) const;

  std::string where_;  // the guide and the part of it, for a failure
  std::string text_;
};

// text with each whole word from, one not inside a longer run of letters,
// digits and '_', made to: "p1" in "p1.key" and "/CN=p1", not in "p12".
std::string with_word(std::string text, const std::string& from, const std::string& to);
