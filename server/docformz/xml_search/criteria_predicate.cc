/*
 * Turns a criteria search text into an SQL predicate over documents_tree dt. One PCRE2 pattern,
 * compiled once and shared, finds each criterion from left to right; each match is replaced by a
 * ((count subquery)>0) term, and the text between and after the matches is copied as written.
 * Values of type n and r must be plain numbers, while d and s values keep their quotes and go into
 * the SQL as matched. The number of matches must equal crit_count, which is checked only after the
 * whole text has been read.
 */
#include "server/docformz/xml_search/criteria_predicate.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/format.h"
#include "server/docformz/xml_search/sql_literals.h"

namespace talvex::docformz {
namespace {

// Backtracking on the heap with a bound, so that no text can exhaust the stack or the time.
constexpr uint32_t kMatchLimit = 10000000;

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct DataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// Groups: 1 the property id, 2 the optional dot with its digit in 3, 4 the type, 5 the operator
// and 6 one or more quoted runs, so 'O''Brien' is one value. For >= the alternation tries > first,
// fails on the = that is not a quote, and backtracks to >=.
const pcre2_code* Criterion() {
  static const std::unique_ptr<pcre2_code, CodeFree> code = [] {
    static constexpr char kPattern[] =
        R"((\d+)(\.([012]))?([dsnr])\s*(=|>|<|<>|>=|<=|LIKE)\s*(('[^']*')+))";
    int error = 0;
    PCRE2_SIZE offset = 0;
    return std::unique_ptr<pcre2_code, CodeFree>(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, 0, &error,
                      &offset, nullptr));
  }();
  return code.get();
}

// A criterion's value without its quotes, which must then be a number.
std::string NumberValue(const std::string& quoted) {
  // Only the first and last characters are dropped: '25' gives 25, while 'a''b' gives a''b, which
  // is then refused.
  const std::string value = quoted.substr(1, quoted.size() - 2);
  if (!IsNumericLiteral(value)) throw std::invalid_argument(quoted + " is not a valid number");
  return value;
}

}  // namespace

std::string CriteriaPredicate(const std::string& condition, int32_t crit_count) {
  // Checked before any match data is made, so an overlong text costs no matching.
  if (condition.size() > kMaxCriteriaBytes) {
    throw std::runtime_error("criteria text of " + std::to_string(condition.size()) + " bytes is longer than " +
                             std::to_string(kMaxCriteriaBytes));
  }
  std::unique_ptr<pcre2_match_data, DataFree> data(
      pcre2_match_data_create_from_pattern(Criterion(), nullptr));
  std::unique_ptr<pcre2_match_context, ContextFree> context(pcre2_match_context_create(nullptr));
  pcre2_set_match_limit(context.get(), kMatchLimit);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(condition.data());
  std::string predicate;
  int32_t matches = 0;
  PCRE2_SIZE rest = 0;
  // Each search starts where the last match ended; a match always spans digits, a type, an
  // operator and a quoted value, so rest moves forward and the loop ends at the first NOMATCH.
  for (;;) {
    const int rc = pcre2_match(Criterion(), subject, condition.size(), rest, 0, data.get(),
                               context.get());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // Negative codes other than NOMATCH include hitting kMatchLimit.
    if (rc < 0) throw std::runtime_error("criteria text too complex to match");
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    const auto group = [&](int i) -> std::string {
      // An unset group reads as an empty string.
      if (ov[2 * i] == PCRE2_UNSET) return {};
      return condition.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
    };
    const std::string prop = group(1);
    const std::string type = group(4);
    const std::string op = group(5);
    const std::string value = group(6);
    std::string sub;
    if (type == "r") {
      sub = text::Format(
          "SELECT COUNT(*) FROM doc_references dr WHERE dr.docsource_id=dt.document_id AND "
          "dr.docpropsource_id=%s AND dr.doctarget_id %s %s",
          {prop, op, NumberValue(value)});
    } else {
      sub = "SELECT COUNT(*) FROM doc_properties dp WHERE dp.document_id=dt.document_id AND "
            "dp.docprop_id=" + prop;
      // ov[4] is the start of group 2, which is set only when the criterion has a dot: 7.1s adds
      // AND dp.multi=1.
      if (ov[4] != PCRE2_UNSET) sub += " AND dp.multi=" + group(3);
      if (type == "d") {
        sub = text::Format(
            "%s AND TO_DATE(dp.doc_prop_value, 'dd.mm.yyyy^hh24:mi:ss') %s TO_DATE(%s, "
            "'dd.mm.yyyy^hh24:mi:ss')",
            {sub, op, value});
      } else if (type == "n") {
        sub = text::Format("%s AND TO_NUMBER(dp.doc_prop_value) %s %s",
                           {sub, op, NumberValue(value)});
      } else {
        sub = text::Format("%s AND dp.doc_prop_value %s %s", {sub, op, value});
      }
    }
    // Worked: 56105r = '56302' becomes ((SELECT COUNT(*) FROM doc_references dr WHERE
    // dr.docsource_id=dt.document_id AND dr.docpropsource_id=56105 AND dr.doctarget_id =
    // 56302)>0).
    predicate += condition.substr(rest, ov[0] - rest) + "((" + sub + ")>0)";
    rest = ov[1];
    ++matches;
  }
  predicate += condition.substr(rest);
  // A crit_count of zero is met by a text with no criterion, which then comes back unchanged.
  if (matches != crit_count) {
    throw std::runtime_error("parsed criteries count not equals requested criteries count");
  }
  return predicate;
}

}  // namespace talvex::docformz
