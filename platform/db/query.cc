#include "platform/db/query.h"

#include <libpq-fe.h>

#include <charconv>
#include <optional>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/sql_translate.h"
#include "platform/db/statement.h"
#include "platform/db/timestamp_text.h"

namespace talvex::db {
namespace {

struct Variable {
  std::string name;  // upper-case
  DataType type;
  Value value;
};

bool Supported(DataType type) {
  switch (type) {
    case otSubst: case otNumber: case otInteger: case otFloat: case otString: case otLong: case otDate:
    case otChar: case otCString: case otCLOB: case otBLOB: case otBoolean:
      return true;
    default:
      return false;
  }
}

// The value in the canonical kind of a variable type.
Value Convert(const Value& value, DataType type) {
  if (value.IsNull()) return value;
  switch (type) {
    case otInteger: return Value(value.AsInteger());
    case otFloat: case otNumber: return Value(value.AsFloat());
    case otDate: return Value(value.AsDate());
    case otBoolean: return Value(value.AsBoolean());
    case otBLOB: return Value(value.AsBytes());
    default:
      if (value.kind() == Value::Kind::kBytes) throw DbError("A byte string cannot be a text value");
      return Value(value.AsString());
  }
}

// A field's text as the value its type calls for.
Value FieldValue(const PGresult* result, int row, int column, DataType type) {
  const char* text = PQgetvalue(result, row, column);
  const int length = PQgetlength(result, row, column);
  switch (type) {
    case otInteger: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text, text + length, v);
      if (ec == std::errc() && end == text + length) return Value(v);
      return Value(std::string(text, length)).AsFloat();  // beyond 64 bits
    }
    case otFloat: return Value(std::string(text, length)).AsFloat();
    case otBoolean: return Value(text[0] == 't');
    case otDate: {
      if (auto serial = internal::ParseTimestamp(std::string_view(text, length))) return Value(DateTime{*serial});
      throw DbError("Date out of range: " + std::string(text, length));
    }
    case otBLOB: {
      size_t size = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
      if (bytes == nullptr) throw DbError("Out of memory reading a byte string");
      Bytes value(bytes, bytes + size);
      PQfreemem(bytes);
      return Value(std::move(value));
    }
    default: return Value(std::string(text, length));
  }
}

}  // namespace

struct Query::State {
  Session* session = nullptr;
  std::string sql;
  std::vector<Variable> variables;
  int tag = 0;

  // The translated text, kept while the text and the substitution values stay the same.
  std::optional<internal::Translation> translation;

  internal::ResultPtr result;
  std::vector<internal::Field> fields;
  int row = 0;
  int rows = 0;
  std::int64_t rows_processed = 0;

  Variable* Find(std::string_view name) {
    const std::string upper = internal::UpperAscii(name);
    for (Variable& v : variables) {
      if (v.name == upper) return &v;
    }
    return nullptr;
  }

  Variable& Get(std::string_view name) {
    Variable* v = Find(name);
    if (v == nullptr) throw DbError("Unknown variable: " + std::string(name));
    return *v;
  }

  void Close() {
    result.reset();
    fields.clear();
    row = rows = 0;
  }

  const internal::Translation& Translate() {
    if (!translation) {
      translation = internal::Translate(sql, [this](const std::string& name) -> std::optional<std::string> {
        Variable* v = Find(name);
        if (v == nullptr || v->type != otSubst) return std::nullopt;
        return v->value.AsString();
      });
    }
    return *translation;
  }

  int CheckedField(int index) const {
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

  int NamedField(std::string_view name) const {
    const int index = FieldIndex(name);
    if (index < 0) throw DbError("Field " + std::string(name) + " does not exist");
    return CheckedField(index);
  }
};

Query::Query(Session* session) : s_(std::make_unique<State>()) { s_->session = session; }
Query::~Query() = default;

void Query::SetSession(Session* session) {
  s_->Close();
  s_->session = session;
}
Session* Query::GetSession() const { return s_->session; }

void Query::SetSQL(std::string sql) {
  s_->Close();
  s_->sql = std::move(sql);
  s_->translation.reset();
}

void Query::AddSQL(std::string_view line) {
  std::string sql = s_->sql;
  if (!sql.empty() && sql.back() != '\n') sql += '\n';
  sql += line;
  SetSQL(std::move(sql));
}

const std::string& Query::SQL() const { return s_->sql; }

void Query::DeclareVariable(std::string_view name, DataType type) {
  if (name.empty()) throw DbError("You cannot declare a variable with an empty name");
  if (!Supported(type)) throw DbError("Unsupported variable type");
  if (Variable* v = s_->Find(name)) {
    *v = {v->name, type, Value()};
  } else {
    s_->variables.push_back({internal::UpperAscii(name), type, Value()});
  }
  s_->translation.reset();
}

void Query::DeleteVariables() {
  s_->variables.clear();
  s_->translation.reset();
}

int Query::VariableCount() const { return static_cast<int>(s_->variables.size()); }

std::string Query::VariableName(int index) const {
  if (index < 0 || index >= VariableCount()) throw DbError("Variable index out of range: " + std::to_string(index));
  return s_->variables[index].name;
}

int Query::VariableIndex(std::string_view name) const {
  const std::string upper = internal::UpperAscii(name);
  for (size_t i = 0; i < s_->variables.size(); ++i) {
    if (s_->variables[i].name == upper) return static_cast<int>(i);
  }
  return -1;
}

DataType Query::VariableType(std::string_view name) const { return s_->Get(name).type; }

void Query::SetVariable(std::string_view name, const Value& value) {
  Variable& v = s_->Get(name);
  try {
    v.value = v.type == otSubst ? Value(value.AsString()) : Convert(value, v.type);
  } catch (const DbError& e) {
    throw DbError("Wrong value for variable " + v.name + ": " + e.what());
  }
  if (v.type == otSubst) s_->translation.reset();
}

Value Query::GetVariable(std::string_view name) const { return s_->Get(name).value; }

void Query::Execute() {
  if (s_->session == nullptr) throw DbError("The query has no session");
  s_->Close();
  const internal::Translation& statement = s_->Translate();
  if (statement.kind == internal::StatementKind::kBlock) {
    throw DbError("Anonymous PL/SQL blocks are not supported by this query");
  }
  internal::Params params;
  for (const std::string& name : statement.binds) {
    const Variable* v = s_->Find(name);
    if (v == nullptr || v->type == otSubst) throw OracleError(1008, "ORA-01008: not all variables bound");
    params.Add(v->value, v->type);
  }
  std::vector<Variable*> into;
  for (const std::string& name : statement.returning_into) {
    Variable* v = s_->Find(name);
    if (v == nullptr || v->type == otSubst) throw OracleError(1008, "ORA-01008: not all variables bound");
    into.push_back(v);
  }

  internal::Outcome outcome = s_->session->Run(statement, params);
  s_->rows_processed = outcome.rows_processed;
  if (!into.empty()) {
    const PGresult* r = outcome.result.get();
    const bool has_row = r != nullptr && PQntuples(r) > 0;
    for (size_t i = 0; i < into.size(); ++i) {
      const bool value = has_row && static_cast<int>(i) < PQnfields(r) && !PQgetisnull(r, 0, static_cast<int>(i));
      into[i]->value = value ? Convert(FieldValue(r, 0, static_cast<int>(i), outcome.fields[i].type), into[i]->type)
                             : Value();
    }
    return;
  }
  if (outcome.result != nullptr) {
    s_->rows = PQntuples(outcome.result.get());
    s_->result = std::move(outcome.result);
    s_->fields = std::move(outcome.fields);
  }
}

void Query::Close() { s_->Close(); }
bool Query::Active() const { return s_->result != nullptr; }

bool Query::Eof() const { return s_->row >= s_->rows; }
void Query::Next() {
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

Value Query::Field(int index) const {
  const int i = s_->CheckedField(index);
  if (PQgetisnull(s_->result.get(), s_->row, i)) return Value();
  return FieldValue(s_->result.get(), s_->row, i, s_->fields[i].type);
}

Value Query::Field(std::string_view name) const { return Field(s_->NamedField(name)); }

bool Query::FieldIsNull(int index) const { return PQgetisnull(s_->result.get(), s_->row, s_->CheckedField(index)); }
bool Query::FieldIsNull(std::string_view name) const { return FieldIsNull(s_->NamedField(name)); }

int Query::Tag() const { return s_->tag; }
void Query::SetTag(int tag) { s_->tag = tag; }

}  // namespace talvex::db
