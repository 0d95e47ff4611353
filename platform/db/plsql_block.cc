#include "platform/db/plsql_block.h"

#include <algorithm>
#include <map>

#include "platform/db/block_cache.h"
#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/object_literal.h"
#include "platform/db/object_value.h"
#include "platform/db/plsql_translate.h"
#include "platform/db/routine_catalog.h"
#include "platform/db/session_access.h"
#include "platform/db/sql_lexer.h"
#include "platform/db/sql_translate.h"

namespace talvex::db::internal {
namespace {

constexpr unsigned kVoidOid = 2278;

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

// A $tag$ that does not occur in the text it quotes.
std::string DollarTag(std::string_view text) {
  std::string tag = "$talvex_block$";
  while (text.find(tag) != std::string_view::npos) tag.insert(tag.size() - 1, "_");
  return tag;
}

// The body with its parameters $n as variables talvex_bn (a DO block has no parameters).
std::string NamedBinds(const std::string& body) {
  std::string named;
  const std::vector<Token> tokens = Lex(body);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Is('$') && i + 1 < tokens.size() && tokens[i + 1].kind == Token::kNumber) {
      named += "talvex_b";
      continue;
    }
    named += tokens[i].text;
  }
  return named;
}

// A value as a one-line string literal (line numbers in errors stay the block's own).
std::string Literal(const Value& value, DataType type) {
  if (value.IsNull()) return "NULL";
  const std::string text = FieldText(value, type);
  // Oracle's rule: a zero-length string is NULL; a zero-length LOB stays an empty LOB.
  if (text.empty() && type != otCLOB) return "NULL";
  std::string literal = "E'";
  for (char c : text) {
    switch (c) {
      case '\\': literal += "\\\\"; break;
      case '\'': literal += "''"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      default: literal += c;
    }
  }
  return literal + "'";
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
    auto routine_type = plsql.types.find(bind);
    const std::string type = routine_type != plsql.types.end() ? routine_type->second : ParameterType(v);
    if (!signature.empty()) {
      signature += ", ";
      arguments += ", ";
    }
    signature += (out ? "INOUT " : "IN ") + type;
    f.types.push_back(type);
    arguments += "$" + std::to_string(f.binds.size() + 1);
    f.binds.push_back(bind);
    f.out.push_back(out);
    outs += out;
  }
  // The option shares the first line with the block, so that line numbers in errors are the
  // block's own.
  const std::string text = "#variable_conflict use_column " + body.sql + "\n";
  const std::string tag = DollarTag(text);
  f.create = "CREATE OR REPLACE FUNCTION " + f.name + "(" + signature + ")" + (outs == 0 ? " RETURNS void" : "") +
             " LANGUAGE plpgsql AS " + tag + text + tag;
  f.body = NamedBinds(body.sql);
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

using Outputs = std::vector<std::optional<std::string>>;

// Runs the block as a DO block with the values written into it: the way in a read-only
// transaction, where no function can be created. The outputs travel back through a setting
// local to the transaction, as the text of a text array.
Outputs RunInline(Session& session, const BlockFunction& f, const std::vector<BindVariable*>& parameters) {
  std::string text = "#variable_conflict use_column declare";
  std::string outputs;
  for (size_t j = 0; j < parameters.size(); ++j) {
    const BindVariable& v = *parameters[j];
    const std::string name = "talvex_b" + std::to_string(j + 1);
    text += " " + name + " " + f.types[j] + " := " + Literal(ParameterValue(v), v.type) + ";";
    if (f.out[j]) outputs += (outputs.empty() ? "" : ", ") + name + "::text";
  }
  text += " begin " + f.body + "\n";
  if (!outputs.empty()) text += "perform pg_catalog.set_config('talvex.block_out', array[" + outputs + "]::text, true);\n";
  text += "end ";
  const std::string tag = DollarTag(text);
  const std::string run = "DO " + tag + text + tag;
  const std::string read = "SELECT pg_catalog.current_setting('talvex.block_out', true)";
  const Params none;
  std::vector<Step> steps{{&run, &none, false}};
  if (!outputs.empty()) steps.push_back({&read, &none, true});
  const std::vector<Outcome> outcomes = SessionAccess::RunLocked(session, StatementKind::kBlock, steps);
  if (outputs.empty()) return {};
  return ObjectLiteral::Items(outcomes.back().rows->Text(0, 0));
}

// Runs the block's function, creating it first when it is not there. Returns the outputs in
// parameter order.
Outputs CallFunction(Session& session, BlockFunction& f, const std::vector<BindVariable*>& parameters,
                     const std::string& dropped) {
  Params params;
  for (const BindVariable* v : parameters) params.Add(ParameterValue(*v), v->type);
  const Params none;
  const std::string drop = dropped.empty() ? "" : "DROP FUNCTION IF EXISTS " + dropped;
  Outcome outcome;
  for (int attempt = 0;; ++attempt) {
    std::vector<Step> steps;
    if (!drop.empty() && attempt == 0) steps.push_back({&drop, &none, false});
    const bool creating = !f.created;
    if (creating) steps.push_back({&f.create, &none, false});
    steps.push_back({&f.call, &params, true});
    try {
      outcome = std::move(SessionAccess::RunLocked(session, StatementKind::kBlock, steps).back());
      f.created = true;
      break;
    } catch (const OracleError& e) {
      if (creating && e.SqlState() == "25006") return RunInline(session, f, parameters);  // read-only transaction
      if (creating || attempt > 0 || !Vanished(e, f)) throw;
      f.created = false;
    }
  }
  Outputs outputs;
  const RowSet* r = outcome.rows.get();
  for (int column = 0; r != nullptr && r->size() == 1 && column < r->columns(); ++column) {
    if (outcome.fields[column].type_oid == kVoidOid) break;
    outputs.push_back(r->IsNull(0, column) ? std::nullopt : std::optional<std::string>(r->Text(0, column)));
  }
  return outputs;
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
      } else {
        rows.rows = fetched.rows;  // two variables hold the same cursor: they share its rows
        rows.fields = fetched.fields;
      }
    }
    QueryAccess::SetCursorRows(*c->cursor, std::move(rows));
  }
}

}  // namespace

std::string BlockFunctionText(Session& session, const std::string& source, const std::vector<std::string>& names,
                              const std::vector<BindVariable*>& variables) {
  auto lock = SessionAccess::Lock(session);
  return Compile(session, source, names, variables, "pg_temp.talvex_block_check").create;
}

void RunBlock(Session& session, const std::string& source, const std::vector<std::string>& names,
              const std::vector<BindVariable*>& variables) {
  const std::string key = Key(source, variables);
  for (BindVariable* v : variables) {
    if (v->type == otCursor && v->cursor != nullptr) QueryAccess::CloseCursor(*v->cursor);
  }
  auto lock = SessionAccess::Lock(session);
  BlockCache& cache = SessionAccess::BlocksLocked(session);
  std::string dropped;
  BlockFunction* f = cache.Find(key);
  if (f == nullptr) f = &cache.Add(key, Compile(session, source, names, variables, cache.NextName()), &dropped);

  std::vector<BindVariable*> parameters;
  for (const std::string& bind : f->binds) {
    parameters.push_back(variables[std::find(names.begin(), names.end(), bind) - names.begin()]);
  }
  const Outputs outputs = CallFunction(session, *f, parameters, dropped);

  std::vector<BindVariable*> cursors;
  size_t output = 0;
  for (size_t j = 0; j < parameters.size(); ++j) {
    if (!f->out[j]) continue;
    if (output >= outputs.size()) throw DbError("The block returned fewer values than it has OUT binds");
    const std::optional<std::string>& text = outputs[output++];
    StoreText(text ? std::optional<std::string_view>(*text) : std::nullopt, parameters[j]->type, parameters[j]);
    if (parameters[j]->type == otCursor) cursors.push_back(parameters[j]);
  }
  if (!cursors.empty()) FetchCursors(session, cursors);
}

}  // namespace talvex::db::internal
