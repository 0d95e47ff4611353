/*
 * Maps names to stable 16-bit indexes, looking each up in upper case and appending it on first
 * use, so the reserved names always hold 0, 1 and 2.
 */
#include "server/reports/doc_table_names.h"

#include <stdexcept>

#include "platform/text/strings.h"

namespace talvex::reports {

TDocTableNames::TDocTableNames() {
  for (const char* reserved : {"*", "**EMPTY_DOC", "**EMPTY_FLD"}) IndexOf(reserved);
}

uint16_t TDocTableNames::IndexOf(std::string_view name) {
  std::string folded = text::UpperCase(name);
  if (const auto found = folded_.find(folded); found != folded_.end()) return found->second;
  // Only new names are checked, so a full table still answers the names it holds.
  if (names_.size() >= kMaxNames) {
    throw std::range_error("Таблица имен отчета переполнена: больше " +
                           std::to_string(kMaxNames) + " имен");
  }
  const auto index = static_cast<uint16_t>(names_.size());
  names_.emplace_back(name);
  folded_.emplace(std::move(folded), index);
  return index;
}

}  // namespace talvex::reports
