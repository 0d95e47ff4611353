#include "platform/db/query.h"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/db/bind_variable.h"
#include "platform/db/client_query.h"
#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/held_cursor.h"
#include "platform/db/plsql_block.h"
#include "platform/db/session_access.h"
#include "platform/db/sql_translate.h"
#include "platform/db/statement.h"
#include "platform/db/statement_set.h"

namespace talvex::db {
namespace {

using internal::BindVariable;

bool Supported(DataType type) {
  switch (type) {
    case otSubst: case otNumber: case otInteger: case otFloat: case otString: case otLong: case otDate:
    case otChar: case otCString: case otCLOB: case otBLOB: case otBoolean: case otObject: case otCursor:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void NotAllBound() { throw OracleError(1008, "ORA-01008: not all variables bound"); }

// Runs the statement; the refusal of a RETURNING ... INTO over several rows comes back as the
// Oracle error it stands for.
internal::Outcome RunReturning(Session& session, const internal::Translation& statement, const internal::Params& params,
                               bool into, bool client) {
  try {
    return internal::SessionAccess::Run(session, statement, params, client);
  } catch (const OracleError& e) {
    const bool too_many = std::string_view(e.what()).find(internal::kTooManyReturnedRows) != std::string_view::npos;
    if (into && e.SqlState() == "22P02" && too_many) {
      throw OracleError(1422, internal::kTooManyReturnedRows, "P0003");
    }
    throw;
  }
}

}  // namespace

struct Query::State {
  Session* session = nullptr;
  const StatementDef* def = nullptr;  // defined but not yet taken: sql and variables are empty
  std::string sql;
  std::vector<BindVariable> variables;
  int tag = 0;
  bool read_only = false;
  int page_size = 0;
  internal::HeldCursor cursor;  // of a paged query
  bool more = false;            // the cursor may have rows after those fetched

  // The translated text, kept while the text and the substitution values stay the same; for a
  // PL/SQL block also the text with the substitution values put in.
  std::optional<internal::Translation> translation;
  std::string block_source;

  internal::ResultPtr result;
  std::vector<internal::Field> fields;
  int row = 0;
  int rows = 0;
  std::int64_t rows_processed = 0;

  // The definition's text and variables, once something reads or changes them.
  void Take() {
    if (def == nullptr) return;
    const StatementDef& d = *def;
    def = nullptr;
    sql = d.text;
    variables.reserve(d.variables.size());
    for (const StatementVariable& v : d.variables) {
      if (v.name.empty() || !Supported(v.type)) throw DbError("Statement " + d.name + " declares an unusable variable");
      std::string upper = internal::UpperAscii(v.name);
      auto same = std::find_if(variables.begin(), variables.end(), [&](const BindVariable& b) { return b.name == upper; });
      if (same != variables.end()) {
        same->type = v.type;
      } else {
        variables.push_back({std::move(upper), v.type, Value()});
      }
    }
  }

  BindVariable* Find(std::string_view name) {
    Take();
    const std::string upper = internal::UpperAscii(name);
    for (BindVariable& v : variables) {
      if (v.name == upper) return &v;
    }
    return nullptr;
  }

  BindVariable& Get(std::string_view name) {
    BindVariable* v = Find(name);
    if (v == nullptr) throw DbError("Unknown variable: " + std::string(name));
    return *v;
  }

  void Close() {
    CloseCursor();
    DropRows();
  }

  void DropRows() {
    result.reset();
    fields.clear();
    row = rows = 0;
    more = false;
  }

  // Never throws: the cursor goes with the connection at the latest.
  void CloseCursor() noexcept {
    more = false;
    const internal::HeldCursor::State state = cursor.state;
    if (state == internal::HeldCursor::State::kClosed) return;
    if (state == internal::HeldCursor::State::kRescued || state == internal::HeldCursor::State::kLost) {
      // Nothing on the server, and the session no longer knows it (it may be gone).
      cursor.rescued = {};
      cursor.lost.reset();
      cursor.state = internal::HeldCursor::State::kClosed;
      return;
    }
    try {
      internal::SessionAccess::CloseCursor(*session, cursor);
    } catch (const std::exception&) {
      // A broken connection took the cursor with it; a cancelled CLOSE leaves it to log-off.
    }
  }

  // A page fetched from the cursor becomes the rows to read.
  void TakePage(internal::Outcome page) {
    if (page.result != nullptr) {
      rows = PQntuples(page.result.get());
      result = std::move(page.result);
      if (fields.empty()) fields = std::move(page.fields);
    } else {
      rows = 0;
    }
    row = 0;
    rows_processed += rows;
    more = rows >= page_size && (cursor.state == internal::HeldCursor::State::kInTransaction ||
                                 cursor.state == internal::HeldCursor::State::kHeld);
    if (!more) CloseCursor();  // every row is here: the server can let go of it
  }

  const internal::Translation& Translate() {
    Take();
    if (!translation) {
      auto lookup = [this](const std::string& name) -> std::optional<std::string> {
        BindVariable* v = Find(name);
        if (v == nullptr || v->type != otSubst) return std::nullopt;
        return v->value.AsString();
      };
      translation = internal::Translate(sql, lookup);
      block_source = translation->kind == internal::StatementKind::kBlock ? internal::Substitute(sql, lookup) : "";
    }
    return *translation;
  }

  // The variable of each name, as the statement binds them.
  std::vector<BindVariable*> Bound(const std::vector<std::string>& names) {
    std::vector<BindVariable*> bound;
    for (const std::string& name : names) {
      BindVariable* v = Find(name);
      if (v == nullptr || v->type == otSubst) NotAllBound();
      bound.push_back(v);
    }
    return bound;
  }

  void TakeResult(internal::Outcome outcome) {
    if (outcome.result == nullptr) return;
    rows = PQntuples(outcome.result.get());
    result = std::move(outcome.result);
    fields = std::move(outcome.fields);
  }

  // A paged query past the last row fetched fetches the next page. Only when a row is asked
  // for: a caller that stops after a page's last row fetches nothing more.
  void Refill() {
    if (row == rows && more) TakePage(internal::SessionAccess::FetchCursor(*session, cursor, page_size));
  }

  int CheckedField(int index) {
    Refill();
    if (index < 0 || index >= static_cast<int>(fields.size())) {
      throw DbError("Field index out of range: " + std::to_string(index));
    }
    if (row >= rows) throw DbError("No current row");
    return index;
  }

  int FieldIndex(std::string_view name) const {
    const std::string upper = internal::UpperAscii(name);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == upper) return static_cast<int>(i);
    }
    return -1;
  }

  int NamedField(std::string_view name) {
    const int index = FieldIndex(name);
    if (index < 0) throw DbError("Field " + std::string(name) + " does not exist");
    return CheckedField(index);
  }
};

Query::Query(Session* session) : s_(std::make_unique<State>()) { s_->session = session; }
Query::~Query() { s_->CloseCursor(); }

void Query::SetSession(Session* session) {
  s_->Close();
  s_->session = session;
}
Session* Query::GetSession() const { return s_->session; }

void Query::Define(const StatementDef& def) {
  s_->Close();
  s_->variables.clear();
  s_->sql.clear();
  s_->translation.reset();
  s_->def = &def;
}

void Query::SetSQL(std::string sql) {
  s_->Take();
  s_->Close();
  s_->sql = std::move(sql);
  s_->translation.reset();
}

void Query::AddSQL(std::string_view line) {
  s_->Take();
  std::string sql = s_->sql;
  if (!sql.empty() && sql.back() != '\n') sql += '\n';
  sql += line;
  SetSQL(std::move(sql));
}

const std::string& Query::SQL() const {
  s_->Take();
  return s_->sql;
}

void Query::DeclareVariable(std::string_view name, DataType type) {
  if (name.empty()) throw DbError("You cannot declare a variable with an empty name");
  if (!Supported(type)) throw DbError("Unsupported variable type");
  if (BindVariable* v = s_->Find(name)) {
    *v = {v->name, type, Value()};
  } else {
    s_->variables.push_back({internal::UpperAscii(name), type, Value()});
  }
  s_->translation.reset();
}

void Query::DeleteVariables() {
  s_->Take();
  s_->variables.clear();
  s_->translation.reset();
}

int Query::VariableCount() const {
  s_->Take();
  return static_cast<int>(s_->variables.size());
}

std::string Query::VariableName(int index) const {
  if (index < 0 || index >= VariableCount()) throw DbError("Variable index out of range: " + std::to_string(index));
  return s_->variables[index].name;
}

int Query::VariableIndex(std::string_view name) const {
  s_->Take();
  const std::string upper = internal::UpperAscii(name);
  for (size_t i = 0; i < s_->variables.size(); ++i) {
    if (s_->variables[i].name == upper) return static_cast<int>(i);
  }
  return -1;
}

DataType Query::VariableType(std::string_view name) const { return s_->Get(name).type; }

void Query::SetVariable(std::string_view name, const Value& value) {
  BindVariable& v = s_->Get(name);
  if (v.type == otObject || v.type == otCursor) {
    throw DbError("Variable " + v.name + " takes an instance (BindObject, BindCursor), not a value");
  }
  try {
    v.value = v.type == otSubst ? Value(value.AsString()) : internal::ConvertToType(value, v.type);
  } catch (const DbError& e) {
    throw DbError("Wrong value for variable " + v.name + ": " + e.what());
  }
  if (v.type == otSubst) s_->translation.reset();
}

Value Query::GetVariable(std::string_view name) const { return s_->Get(name).value; }

void Query::BindObject(std::string_view name, ObjectValue* object) {
  BindVariable& v = s_->Get(name);
  if (v.type != otObject) throw DbError("Variable " + v.name + " is not an object variable");
  v.object = object;
}

void Query::BindCursor(std::string_view name, Query* cursor) {
  BindVariable& v = s_->Get(name);
  if (v.type != otCursor) throw DbError("Variable " + v.name + " is not a cursor variable");
  if (cursor == this) throw DbError("A query cannot receive its own cursor");
  v.cursor = cursor;
}

void Query::SetReadOnly(bool on) {
  s_->Close();
  s_->read_only = on;
}
bool Query::ReadOnly() const { return s_->read_only; }

void Query::SetPageSize(int rows) {
  if (rows < 0) throw DbError("The page size cannot be negative: " + std::to_string(rows));
  s_->Close();
  s_->page_size = rows;
}
int Query::PageSize() const { return s_->page_size; }

void Query::Execute() {
  if (s_->session == nullptr) throw DbError("The query has no session");
  s_->Take();
  if (s_->sql.empty() && s_->result != nullptr) {
    // A cursor's rows, received from a PL/SQL block: they are the result; start again at the first.
    s_->row = 0;
    return;
  }
  s_->DropRows();
  const internal::Translation& statement = s_->Translate();
  const bool paged = s_->page_size > 0 && !s_->read_only && statement.kind == internal::StatementKind::kQuery;
  if (!paged) s_->CloseCursor();  // else closed in the round trip that declares it again
  if (s_->read_only) internal::CheckClientQuery(statement.sql);
  std::vector<BindVariable*> bound = s_->Bound(statement.binds);
  if (statement.kind == internal::StatementKind::kBlock) {
    internal::RunBlock(*s_->session, s_->block_source, statement.binds, bound);
    s_->rows_processed = 1;
    return;
  }
  internal::Params params;
  for (const BindVariable* v : bound) {
    if (v->type == otCursor) throw DbError("Cursor variable " + v->name + " can only be bound in a PL/SQL block");
    params.Add(internal::ParameterValue(*v), v->type);
  }
  std::vector<BindVariable*> into = s_->Bound(statement.returning_into);
  if (paged) {
    s_->rows_processed = 0;
    s_->TakePage(internal::SessionAccess::OpenCursor(*s_->session, s_->cursor, statement.sql, params, s_->page_size));
    return;
  }

  internal::Outcome outcome = RunReturning(*s_->session, statement, params, !into.empty(), s_->read_only);
  s_->rows_processed = outcome.rows_processed;
  if (!into.empty()) {
    const PGresult* r = outcome.result.get();
    for (size_t i = 0; i < into.size(); ++i) {
      const int column = static_cast<int>(i);
      const bool present = r != nullptr && PQntuples(r) > 0 && column < PQnfields(r) && !PQgetisnull(r, 0, column);
      internal::StoreText(present ? std::optional<std::string_view>(std::in_place, PQgetvalue(r, 0, column),
                                                                     PQgetlength(r, 0, column))
                                  : std::nullopt,
                          present ? outcome.fields[i].type : otString, into[i]);
    }
    return;
  }
  s_->TakeResult(std::move(outcome));
}

void Query::Prepare() {
  if (s_->session == nullptr) throw DbError("The query has no session");
  const internal::Translation& statement = s_->Translate();
  using internal::StatementKind;
  if (statement.kind != StatementKind::kQuery && statement.kind != StatementKind::kStatement &&
      statement.kind != StatementKind::kDml) {
    return;
  }
  internal::Params params;
  for (const BindVariable* v : s_->Bound(statement.binds)) params.Add(Value(), v->type);
  internal::SessionAccess::Prepare(*s_->session, statement.sql, params);
}

Query::Description Query::Describe() {
  if (s_->session == nullptr) throw DbError("The query has no session");
  const internal::Translation& statement = s_->Translate();
  Description description;
  description.binds = statement.binds;
  description.binds.insert(description.binds.end(), statement.returning_into.begin(), statement.returning_into.end());
  using internal::StatementKind;
  switch (statement.kind) {
    case StatementKind::kBlock:
      if (std::all_of(statement.binds.begin(), statement.binds.end(), [this](const std::string& name) {
            const BindVariable* v = s_->Find(name);
            return v != nullptr && v->type != otSubst;
          })) {
        description.block_function =
            internal::BlockFunctionText(*s_->session, s_->block_source, statement.binds, s_->Bound(statement.binds));
      }
      break;
    case StatementKind::kTransactionSetting:
      internal::SessionAccess::RunRolledBack(*s_->session, statement.sql);
      break;
    case StatementKind::kTransactionEnd:
    case StatementKind::kSavepoint:
    case StatementKind::kSavepointRelease:
      break;  // the layer's own steps: nothing of the schema's
    default: {
      if (internal::CalledProcedure(statement.sql)) {
        internal::SessionAccess::FindProcedure(*s_->session, *internal::CalledProcedure(statement.sql));
        break;
      }
      internal::Params params;
      for (const std::string& name : statement.binds) {
        const BindVariable* v = s_->Find(name);
        params.Add(Value(), v != nullptr ? v->type : otString);
      }
      internal::SessionAccess::Describe(*s_->session, statement.sql, params);
    }
  }
  return description;
}

void Query::Close() { s_->Close(); }
bool Query::Active() const { return s_->result != nullptr; }

bool Query::Eof() const {
  s_->Refill();
  return s_->row >= s_->rows;
}
void Query::Next() {
  s_->Refill();  // passed a page's last row: the current row is the next page's first
  if (s_->row < s_->rows) ++s_->row;
}
std::int64_t Query::RowsProcessed() const { return s_->rows_processed; }

int Query::FieldCount() const { return static_cast<int>(s_->fields.size()); }

std::string Query::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return s_->fields[index].name;
}

int Query::FieldIndex(std::string_view name) const { return s_->FieldIndex(name); }

DataType Query::FieldType(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return s_->fields[index].type;
}

FieldSource Query::FieldSourceOf(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return s_->fields[index].source;
}

int Query::FieldSize(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return s_->fields[index].size;
}

Value Query::Field(int index) const {
  const int i = s_->CheckedField(index);
  if (PQgetisnull(s_->result.get(), s_->row, i)) return Value();
  return internal::ParseFieldText(
      std::string_view(PQgetvalue(s_->result.get(), s_->row, i), PQgetlength(s_->result.get(), s_->row, i)),
      s_->fields[i].type);
}

Value Query::Field(std::string_view name) const { return Field(s_->NamedField(name)); }

bool Query::FieldIsNull(int index) const {
  const int i = s_->CheckedField(index);  // may fetch the next page
  return PQgetisnull(s_->result.get(), s_->row, i);
}
bool Query::FieldIsNull(std::string_view name) const { return FieldIsNull(s_->NamedField(name)); }

int Query::Tag() const { return s_->tag; }
void Query::SetTag(int tag) { s_->tag = tag; }

}  // namespace talvex::db

namespace talvex::db::internal {

void QueryAccess::CloseCursor(Query& query) { query.s_->CloseCursor(); }

void QueryAccess::SetCursorRows(Query& query, Outcome outcome) {
  query.s_->Close();
  query.s_->rows_processed = outcome.result != nullptr ? PQntuples(outcome.result.get()) : 0;
  query.s_->TakeResult(std::move(outcome));
}

}  // namespace talvex::db::internal
