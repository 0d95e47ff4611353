#include "platform/db/plsql_block.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>

#include "platform/db/block_cache.h"
#include "platform/db/errors.h"
#include "platform/db/object_value.h"
#include "platform/db/plsql_translate.h"
#include "platform/db/routine_catalog.h"
#include "platform/db/session_access.h"
#include "platform/db/sql_translate.h"

namespace talvex::db::internal {
namespace {

std::string ParameterType(const BindVariable& v) {
  switch (v.type) {
    case otInteger: return "integer";
    case otFloat: case otNumber: return "numeric";
    case otDate: return "oracle.date";  // Oracle's DATE: whole seconds, and date + 1 is the next day
    case otBoolean: return "boolean";
    case otBLOB: return "bytea";
    case otCursor: return "refcursor";
    case otObject:
      if (v.object == nullptr || v.object->TypeName().empty()) {
        throw DbError("Variable " + v.name + " has no object bound");
      }
      return v.object->TypeName();
    default: return "text";
  }
}

// The block's text and the types of its binds: what its function depends on.
std::string Key(const std::string& source, const std::vector<BindVariable*>& variables) {
  std::string key = source;
  key += '\1';
  for (const BindVariable* v : variables) {
    key += ParameterType(*v);
    key += ',';
  }
  return key;
}

BlockFunction Compile(Session& session, const std::string& source, const std::vector<std::string>& names,
                      const std::vector<BindVariable*>& variables, std::string name) {
  const BlockTranslator translator(source);
  const BlockTranslator::Result plsql = translator.Rewrite(LookUpRoutinesLocked(session, translator.Routines()));
  const Translation body = Translate(plsql.text, nullptr);

  BlockFunction f;
  f.name = std::move(name);
  std::string signature, arguments;
  int outs = 0;
  for (const std::string& bind : body.binds) {
    const BindVariable& v = *variables[std::find(names.begin(), names.end(), bind) - names.begin()];
    const bool out = plsql.written.count(bind) > 0 || v.type == otCursor;
    if (!signature.empty()) {
      signature += ", ";
      arguments += ", ";
    }
    signature += (out ? "INOUT " : "IN ") + ParameterType(v);
    arguments += "$" + std::to_string(f.binds.size() + 1);
    f.binds.push_back(bind);
    f.out.push_back(out);
    outs += out;
  }
  std::string tag = "$talvex_block$";
  while (body.sql.find(tag) != std::string::npos) tag.insert(tag.size() - 1, "_");
  // The option shares the first line with the block, so that line numbers in errors are the
  // block's own.
  f.create = "CREATE OR REPLACE FUNCTION " + f.name + "(" + signature + ")" + (outs == 0 ? " RETURNS void" : "") +
             " LANGUAGE plpgsql AS " + tag + "#variable_conflict use_column " + body.sql + "\n" + tag;
  // One output comes back as the value itself (a composite one would spread over columns
  // with SELECT *); several as the columns of a record.
  f.call = (outs >= 2 ? "SELECT * FROM " : "SELECT ") + f.name + "(" + arguments + ")";
  return f;
}

// The call failed because the function is gone (its transaction was rolled back); when that
// transaction was the first to use pg_temp, the session's temporary schema is gone too.
bool Vanished(const OracleError& e, const BlockFunction& f) {
  const std::string_view text = e.what();
  const std::string short_name = f.name.substr(f.name.find('.') + 1) + "(";
  return (e.SqlState() == "42883" && text.find(short_name) != std::string_view::npos) ||
         (e.SqlState() == "3F000" && text.find("\"pg_temp\"") != std::string_view::npos);
}

Outcome Call(Session& session, BlockFunction& f, const Params& params, const std::string& dropped) {
  const Params none;
  const std::string drop = dropped.empty() ? "" : "DROP FUNCTION IF EXISTS " + dropped;
  for (int attempt = 0;; ++attempt) {
    std::vector<Step> steps;
    if (!drop.empty() && attempt == 0) steps.push_back({&drop, &none, false});
    const bool creating = !f.created;
    if (creating) steps.push_back({&f.create, &none, false});
    steps.push_back({&f.call, &params, true});
    try {
      Outcome outcome = std::move(SessionAccess::RunLocked(session, StatementKind::kBlock, steps).back());
      f.created = true;
      return outcome;
    } catch (const OracleError& e) {
      if (creating || attempt > 0 || !Vanished(e, f)) throw;
      f.created = false;
    }
  }
}

// Fetches the cursors named in the variables and hands their rows to the bound queries.
void FetchCursors(Session& session, const std::vector<BindVariable*>& cursors) {
  std::map<std::string, size_t> fetch_at;  // cursor name -> index of its FETCH among the steps
  std::map<std::string, int> takers;       // cursor name -> variables still to serve
  std::vector<std::string> sql;
  for (const BindVariable* c : cursors) {
    const std::string name = c->value.AsString();
    if (name.empty() || takers[name]++ > 0) continue;
    fetch_at[name] = sql.size();
    sql.push_back("FETCH ALL FROM " + QuoteIdentifier(name));
    sql.push_back("CLOSE " + QuoteIdentifier(name));
  }
  std::vector<Outcome> outcomes;
  if (!sql.empty()) {
    const Params none;
    std::vector<Step> steps;
    for (const std::string& s : sql) steps.push_back({&s, &none, false});
    outcomes = SessionAccess::RunLocked(session, StatementKind::kStatement, steps);
  }
  for (const BindVariable* c : cursors) {
    const std::string name = c->value.AsString();
    Outcome rows;
    if (!name.empty()) {
      Outcome& fetched = outcomes[fetch_at[name]];
      if (--takers[name] == 0) {
        rows = std::move(fetched);
      } else if (fetched.result != nullptr) {
        // Two variables hold the same cursor: each query gets rows of its own.
        rows.result.reset(PQcopyResult(fetched.result.get(), PG_COPYRES_ATTRS | PG_COPYRES_TUPLES));
        rows.fields = fetched.fields;
      }
    }
    QueryAccess::SetCursorRows(*c->cursor, std::move(rows));
  }
}

}  // namespace

void RunBlock(Session& session, const std::string& source, const std::vector<std::string>& names,
              const std::vector<BindVariable*>& variables) {
  const std::string key = Key(source, variables);
  auto lock = SessionAccess::Lock(session);
  BlockCache& cache = SessionAccess::BlocksLocked(session);
  std::string dropped;
  BlockFunction* f = cache.Find(key);
  if (f == nullptr) f = &cache.Add(key, Compile(session, source, names, variables, cache.NextName()), &dropped);

  std::vector<BindVariable*> ordered;
  Params params;
  for (const std::string& bind : f->binds) {
    BindVariable* v = variables[std::find(names.begin(), names.end(), bind) - names.begin()];
    ordered.push_back(v);
    params.Add(ParameterValue(*v), v->type);
  }
  const Outcome outcome = Call(session, *f, params, dropped);

  std::vector<BindVariable*> cursors;
  int column = 0;
  for (size_t j = 0; j < ordered.size(); ++j) {
    if (!f->out[j]) continue;
    const DataType field_type = column < static_cast<int>(outcome.fields.size()) ? outcome.fields[column].type : otString;
    StoreField(outcome.result.get(), column++, field_type, ordered[j]);
    if (ordered[j]->type == otCursor) cursors.push_back(ordered[j]);
  }
  if (!cursors.empty()) FetchCursors(session, cursors);
}

}  // namespace talvex::db::internal
