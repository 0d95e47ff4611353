#include "server/search/search_texts.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::search {
namespace {

std::string Cell(const core::TAnyArray& table, int32_t row, int32_t col) {
  return VarToStr(table.GetValue(row, col));
}

bool DigitsAndBlanks(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != ' ') return false;
  }
  return true;
}

// The integer a row of digits and blanks stands for; the conversion refuses blanks inside the
// number, a row of blanks alone and a number past 32 bits.
int32_t IdOf(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  int32_t id = 0;
  if (first != std::string_view::npos) {
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(text.data() + first, end, id);
    if (error == std::errc() && stop == end) return id;
  }
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

// Sorting on the value itself keeps an index usable; other expressions (property values held
// as text) sort through UPSET, which keeps numbers and dates in their order.
bool SortsAsItIs(const std::string& expression) {
  return expression == "document_id" || expression == "de.event_date" ||
         expression == "v.code" || expression.find("P_") != std::string::npos;
}

std::string OrderText(const core::TAnyArray& orderby, bool wrap) {
  std::string text;
  for (int32_t row = 0; row < orderby.Count(); ++row) {
    const std::string expression = Cell(orderby, row, 0);
    if (!text.empty()) text += ',';
    if (!wrap || SortsAsItIs(expression)) {
      text += expression;
    } else {
      text += "UPSET(" + expression + ")";
    }
    text += ' ' + Cell(orderby, row, 1);
  }
  return text;
}

}  // namespace

std::string IdCondition(const core::TAnyArray& ids) {
  if (ids.Count() == 0) return "";
  std::string list;
  for (int32_t row = 0; row < ids.Count(); ++row) {
    const std::string cell = Cell(ids, row, 0);
    if (!DigitsAndBlanks(cell)) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(IdOf(cell));
  }
  return " AND dt.document_id in (" + list + ")";
}

std::string SearchOrderText(const core::TAnyArray& orderby) { return OrderText(orderby, true); }

std::string PlainOrderText(const core::TAnyArray& orderby) { return OrderText(orderby, false); }

}  // namespace talvex::search
