/*
 * Defines the six configuration statements in one table and runs each lookup against the caller's
 * statement set. The single-row lookups close, bind, execute and read the first row, and answer
 * -202 with empty outputs when there is none. The list lookups go through Rows, which binds the
 * variables and copies all rows into a Variant. Any exception becomes a -201 answer that carries
 * the database text and the numbered message. A single-row query that found nothing stays open
 * until the next call's Close.
 */
#include "server/forms/kind_lookups.h"

#include <exception>

#include "platform/db/statement_set.h"
#include "server/core/tables/query_table.h"

namespace talvex::forms {
namespace {

using db::otInteger;
using db::otString;
using S = LookupStatements;

// These are the status codes of LookupAnswer. A default-built answer already carries kOk with
// empty texts, so every success path returns {}.
constexpr int32_t kOk = 0;
constexpr int32_t kSqlError = -201;
constexpr int32_t kNothingFound = -202;

// Maps each member of LookupStatements to its statement name, SQL and typed bind variables. The
// constructor and All both read this table, so a new lookup needs an entry here as well as a
// member in LookupStatements.
const db::StatementTable<LookupStatements> kStatements("kind lookups", {
    {&S::qDocPGetMUname,
     {"qDocPGetMUname", "select mu_id, mu_name, pattern from measuring_unit where mu_id = :MU_ID",
      {{"MU_ID", otInteger}}}},
    {&S::qDocPGetMUList,
     {"qDocPGetMUList",
      "select distinct mu.mu_name from measuring_unit mu where mu.pattern in ("
      "select p.code from vocabs p where p.vocab_id = get_vocab_id('Pub_Pattern')"
      " and p.parent in (select s.parent from vocabs s"
      " where s.vocab_id = get_vocab_id('Pub_Pattern') and s.code = :PATTERN))",
      {{"PATTERN", otInteger}}}},
    {&S::qDocPGetVocabsList,
     {"qDocPGetVocabsList",
      "select vocab_name, vocab_descr from vocab_vocabs where vocab_id > 0 order by vocab_name"}},
    {&S::qDocPGetAllTablesList,
     {"qDocPGetAllTablesList",
      "select t.table_name, c.comments from user_tables t"
      " join user_tab_comments c on c.table_name = t.table_name"
      " where t.table_name not like '%$%'"
      " and (select count(*) from user_constraints k join user_cons_columns kc"
      " on kc.constraint_name = k.constraint_name and kc.table_name = k.table_name"
      " where k.table_name = t.table_name and k.constraint_type = 'P') = 1"
      " order by t.table_name"}},
    {&S::qDocPGetTableFieldsList,
     {"qDocPGetTableFieldsList",
      "select tc.column_name, cc.comments,"
      " (select min(k.constraint_type) from user_constraints k join user_cons_columns kc"
      " on kc.constraint_name = k.constraint_name and kc.table_name = k.table_name"
      " where k.table_name = tc.table_name and kc.column_name = tc.column_name"
      " and k.constraint_type = 'P') column_type"
      " from user_tab_columns tc join user_col_comments cc"
      " on cc.table_name = tc.table_name and cc.column_name = tc.column_name"
      " where tc.table_name = :TABLE_NAME and tc.column_name not like '%$%'"
      " order by tc.column_name",
      {{"TABLE_NAME", otString}}}},
    {&S::qDocCGetKindInfo,
     {"qDocCGetKindInfo",
      "select name DocKind_Name, value DocKind_NameVar from vocabs"
      " where vocab_id = get_vocab_id('Doc_Kind') and value_id = :DOC_TYPE",
      {{"DOC_TYPE", otInteger}}}},
});

// For example, message "757. X : " and e.what() "E" give status -201, error "E" and failure "757.
// X : E". The error field holds the bare database text and the failure field holds the prefixed
// line.
LookupAnswer Failed(const char* message, const std::exception& e) {
  return {kSqlError, e.what(), message + std::string(e.what())};
}

// A list lookup: `bind` sets the variables of `q`, whose rows go into `list`.
template <typename Bind>
LookupAnswer Rows(db::Query& q, Variant& list, const char* message, Bind&& bind) {
  // Binding runs inside the try, so a failure in SetVariable is reported with the same -201 answer
  // and message as a failure while fetching.
  try {
    bind();
    core::QueryToAnyArray(q, list);
    q.Close();
    return {};
  } catch (const std::exception& e) {
    return Failed(message, e);
  }
}

}  // namespace

// Each member is set up from kStatements when the set is built, before any lookup can run on it.
LookupStatements::LookupStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> LookupStatements::All() { return kStatements.Members(*this); }

LookupAnswer GetMU(LookupStatements& s, int32_t mu_id, std::string& mu_name) {
  // The output is cleared first, so an empty or failed lookup never leaves an earlier name in
  // mu_name.
  mu_name.clear();
  db::Query& q = s.qDocPGetMUname;
  try {
    // The query is closed before rebinding because an earlier call that hit Eof returned without
    // closing it.
    q.Close();
    q.SetVariable("MU_ID", mu_id);
    q.Execute();
    if (q.Eof()) return {kNothingFound, "", ""};
    // Only MU_NAME is read, although the row also selects the unit's id and pattern.
    mu_name = q.Field("MU_NAME").AsString();
    q.Close();
    return {};
  } catch (const std::exception& e) {
    return Failed("763. SQL ошибка при чтении единицы измерения : ", e);
  }
}

LookupAnswer GetMUList(LookupStatements& s, int32_t pattern, Variant& list) {
  db::Query& q = s.qDocPGetMUList;
  return Rows(q, list, "757. SQL ошибка при чтении единиц измерения : ",
              [&] { q.SetVariable("PATTERN", pattern); });
}

LookupAnswer GetVocabsList(LookupStatements& s, Variant& list) {
  // The empty lambda is passed because this statement has no variables to bind.
  return Rows(s.qDocPGetVocabsList, list, "759. SQL ошибка при чтении списка словарей : ", [] {});
}

LookupAnswer GetAllTablesList(LookupStatements& s, Variant& list) {
  return Rows(s.qDocPGetAllTablesList, list, "758. SQL ошибка при чтении списка таблиц : ",
              [] {});
}

LookupAnswer GetTableFieldsList(LookupStatements& s, const std::string& table_name,
                                Variant& list) {
  db::Query& q = s.qDocPGetTableFieldsList;
  return Rows(q, list, "762. SQL ошибка при чтении списка полей для таблицы : ",
              [&] { q.SetVariable("TABLE_NAME", table_name); });
}

LookupAnswer GetKindInfo(LookupStatements& s, int32_t dockind_id, std::string& name,
                         std::string& name_var) {
  // Both names are cleared up front, so they stay empty on the -202 and -201 paths.
  name.clear();
  name_var.clear();
  db::Query& q = s.qDocCGetKindInfo;
  try {
    q.Close();
    q.SetVariable("DOC_TYPE", dockind_id);
    q.Execute();
    // There is no 'Doc_Kind' entry with this value_id, so the answer is -202 and both names stay
    // empty.
    if (q.Eof()) return {kNothingFound, "", ""};
    name = q.Field("DOCKIND_NAME").AsString();
    name_var = q.Field("DOCKIND_NAMEVAR").AsString();
    q.Close();
    return {};
  } catch (const std::exception& e) {
    return Failed("77780. [FlowChart] SQL ошибка при получении информации о типе документа : ",
                  e);
  }
}

}  // namespace talvex::forms
