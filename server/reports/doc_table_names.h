#pragma once
// TDocTableNames: the names of one report run in order of first use; a name's position is the
// index the report stream carries for it. Names ignore letter case (ASCII and Cyrillic) and
// begin with a type letter ('-' a kind, 'A'..'H' a property by its kind, '+' a format, 'F' the
// status field), which the index section drops.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvex::reports {

class TDocTableNames {
 public:
  // The reserved entries, made by the constructor: "*", "**EMPTY_DOC" (a kind without a name)
  // and "**EMPTY_FLD" (a property without a name).
  static constexpr uint16_t FStarIndex = 0;
  static constexpr uint16_t FEmptyDocIndex = 1;
  static constexpr uint16_t FEmptyFldIndex = 2;
  // The most names a table holds: their count must fit the index section's 16-bit count.
  static constexpr size_t kMaxNames = 65535;

  TDocTableNames();

  // The index of the first entry equal to `name` in any letter case; a new name is appended.
  // std::range_error when a new name would be the table's 65536th.
  uint16_t IndexOf(std::string_view name);

  std::span<const std::string> Names() const { return names_; }

 private:
  std::vector<std::string> names_;
  // Each name folded to upper case -> its index: the answer of a linear search that ignores
  // case, without its cost.
  std::unordered_map<std::string, uint16_t> folded_;
};

}  // namespace talvex::reports
