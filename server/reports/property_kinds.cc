#include "server/reports/property_kinds.h"

#include <algorithm>

namespace talvex::reports {
namespace {

// Characters first..last (from 1, both included) of `text`, clamped to it.
std::string_view Range(std::string_view text, std::ptrdiff_t first, std::ptrdiff_t last) {
  first = std::max<std::ptrdiff_t>(first, 1);
  last = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(text.size()));
  if (last < first) return {};
  return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// Position from 1 of the first `marker`, 0 when none.
std::ptrdiff_t Pos(std::string_view text, std::string_view marker) {
  const size_t at = text.find(marker);
  return at == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

}  // namespace

uint8_t MapPropertyKind(int32_t docprop_kind) {
  switch (docprop_kind) {
    case 1: return 1;
    case 9: return 2;
    case 12: return 3;
    case 10: return 4;
    case 11: return 5;
    case 16: return 6;
    case 17: return 7;
    default: return 0;
  }
}

uint8_t MapPropertySubtype(int32_t group_code) {
  switch (group_code) {
    case 100: return 11;
    case 200: return 12;
    case 300: return 13;
    case 400: return 14;
    case 500: return 15;
    default: return 0;
  }
}

std::string RewritePropertySql(std::string_view sql) {
  const std::ptrdiff_t f = Pos(sql, " FROM ");
  const std::ptrdiff_t w = Pos(sql, " WHERE ");
  const std::ptrdiff_t c = Pos(sql, ", ");
  std::string block = "BEGIN SELECT ";
  block += Range(sql, c + 1, f);
  block += " INTO :value ";
  block += Range(sql, f, w + 6);
  // The id travels as a string; the key reads it as Oracle would, as a number for a number key.
  const std::string key(Range(sql, 8, c - 1));
  block += " (" + key + " = text_as_type_of(" + key + ", :id)); End;";
  return block;
}

}  // namespace talvex::reports
