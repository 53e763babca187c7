// The figures a benchmark prints, as a Markdown table: readable on the
// terminal and pasted as it is into docs/BENCHMARKS.md by scripts/bench.
#pragma once

#include <string>
#include <vector>

namespace bench {

class Table {
 public:
  explicit Table(std::vector<std::string> columns);
  void add(std::vector<std::string> row);
  std::string markdown() const;
  bool empty() const { return rows_.empty(); }

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// Prints the title, the table and the note under it, each of the note's
// lines a paragraph, and appends them to the file at path unless path is
// empty.
void publish(const std::string& title, const Table& table, const std::string& path,
             const std::string& note = "");

std::string fixed(double value, int decimals);
// The value of "--name=VALUE" among the arguments, removed from them.
std::string take_option(int& argc, char** argv, const std::string& name);

}  // namespace bench
