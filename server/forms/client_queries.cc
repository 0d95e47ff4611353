/*
 * Runs a query text from the client through one of two statement definitions, with the text
 * substituted whole for :SUBST, and packs the rows into a compressed (integer, text) table.
 */
#include "server/forms/client_queries.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"

namespace talvex::forms {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kNothingFound = -202;

// The client's text is the whole statement (SUBST); the view's ends in "=:id".
const db::StatementSet kClientQueries("client queries", {
    {"qDocPGetSQLdata", ":SUBST",
     {db::Substitution("SUBST", {"select 1 as id, 'a' as name from dual"})}},
    {"qDocPGetSQLView", ":SUBST=:id",
     {db::Substitution("SUBST", {"select 1 as id, 'a' as name from dual where 1"}),
      {"ID", db::otInteger}}},
});

}  // namespace

int32_t ClientPairs(db::Session& session, const std::string& sql, std::optional<int32_t> id,
                    Variant& list) {
  // Cleared first, so a throw or the -202 return below leaves list empty.
  list = Variant();
  db::Query q(&session);
  // With an id, the view form appends "=:id" after the substituted text, and ID is bound below.
  kClientQueries.Define(q, id ? "qDocPGetSQLView" : "qDocPGetSQLdata");
  q.SetReadOnly(true);
  q.SetVariable("SUBST", sql);
  if (id) q.SetVariable("ID", *id);
  q.Execute();
  if (q.Eof()) return kNothingFound;
  core::TAnyArray table =
      core::TAnyArray::CreateTyped({core::akInteger, core::akString}, core::NullAware::kOn);
  for (; !q.Eof(); q.Next()) {
    // Fields are read by position, so the column names in the client's text do not matter.
    table.AddRow({static_cast<int32_t>(q.Field(0).AsInteger()), q.Field(1).AsString()});
  }
  list = table.SaveToVariant(true);
  return kOk;
}

}  // namespace talvex::forms
