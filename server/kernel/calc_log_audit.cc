#include "server/kernel/calc_log_audit.h"

#include <algorithm>

namespace talvex::kernel {
namespace {

// The document a FUNCTION_DESCR "name(document,...)" names: the text between its first "("
// and its first ",", blanks around digits allowed; none when that is not a number.
std::optional<int32_t> DescribedDocument(const std::optional<std::string>& descr) {
  if (!descr) return std::nullopt;
  const size_t open = descr->find('(');
  const size_t comma = descr->find(',');
  if (open == std::string::npos || comma == std::string::npos || comma <= open) {
    return std::nullopt;
  }
  std::string digits = descr->substr(open + 1, comma - open - 1);
  const size_t first = digits.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  digits = digits.substr(first, digits.find_last_not_of(' ') - first + 1);
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

}  // namespace

std::vector<CalcLogAudit> CalcLogAudits(
    const std::vector<std::optional<forms::CalcLogEntry>>& entries) {
  std::vector<CalcLogAudit> audits;
  int32_t document_id = -1;
  for (const std::optional<forms::CalcLogEntry>& entry : entries) {
    if (!entry) continue;
    document_id = DescribedDocument(entry->function_descr).value_or(document_id);
    audits.push_back({document_id, forms::ShownLogText(entry->function_descr) + ":" +
                                       forms::ShownLogText(entry->ora_err_mess) + ":" +
                                       entry->user_mess.value_or("") + ":" +
                                       forms::ShownReturnCode(*entry)});
  }
  return audits;
}

}  // namespace talvex::kernel
