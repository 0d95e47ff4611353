#include "server/docformz/xml_search/sql_literals.h"

#include "platform/text/strings.h"

namespace talvex::docformz {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits from `at`; answers how many there were.
std::size_t Digits(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  while (at < s.size() && IsDigit(s[at])) ++at;
  return at - from;
}

void SkipSign(std::string_view s, std::size_t& at) {
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
}

}  // namespace

std::string QuotesDoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

bool IsNumericLiteral(std::string_view text) {
  const std::string_view s = text::Trim(text);
  std::size_t at = 0;
  SkipSign(s, at);
  std::size_t mantissa = Digits(s, at);
  if (at < s.size() && s[at] == '.') {
    ++at;
    mantissa += Digits(s, at);
  }
  if (mantissa == 0) return false;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    ++at;
    SkipSign(s, at);
    if (Digits(s, at) == 0) return false;
  }
  return at == s.size();
}

bool IsIntegerText(std::string_view text) {
  const std::string_view s = text::Trim(text);
  std::size_t at = 0;
  SkipSign(s, at);
  return Digits(s, at) > 0 && at == s.size();
}

bool IsIntegerList(std::string_view text) {
  for (std::size_t comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',')) {
    if (!IsIntegerText(text.substr(0, comma))) return false;
    text.remove_prefix(comma + 1);
  }
  return IsIntegerText(text);
}

}  // namespace talvex::docformz
