/*
 * Runs one SQL statement on a session through a Query whose working state lives in a State that
 * S() makes only at the first use needing it, copied from session_ and def_. Take() copies a
 * statement definition's text and variables on the first read or change of either. Execute
 * translates the text, a translation kept until the text, a declaration or a substitution value
 * changes, and resolves each placeholder to a declared variable. It then runs a PL/SQL block,
 * opens a paged cursor, or runs the statement and keeps its whole result. The field readers walk
 * that result row by row, and Refill fetches a paged query's next page on demand.
 */
#include "platform/db/query.h"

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

// The variable types a declaration may name; DeclareVariable and a definition's variables with any
// other type are refused.
bool Supported(DataType type) {
  switch (type) {
    case otSubst: case otNumber: case otInteger: case otFloat: case otString: case otLong: case otDate:
    case otChar: case otCString: case otCLOB: case otBLOB: case otBoolean: case otObject: case otCursor:
      return true;
    default:
      return false;
  }
}

// Thrown when a placeholder names no declared variable, or names a substitution variable, which is
// put into the text rather than bound.
[[noreturn]] void NotAllBound() { throw OracleError(1008, "ORA-01008: not all variables bound"); }

// Runs the statement; the refusal of a RETURNING ... INTO over several rows comes back as the
// Oracle error it stands for.
internal::Outcome RunReturning(Session& session, const internal::Translation& statement, const internal::Params& params,
                               bool into, bool client) {
  // Only an OracleError is looked at. The remapping needs all three conditions: INTO variables
  // asked for, SQLSTATE 22P02, and the too-many-rows text in the message. Any other error is
  // rethrown unchanged by the bare throw.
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
  // Nonzero until Take: while it is set, sql and variables are empty, and any reader must call
  // Take before using them.
  const StatementDef* def = nullptr;  // defined but not yet taken: sql and variables are empty
  std::string sql;
  // The text was set (SetSQL), not taken from a statement entry: not one the server fixes, it may
  // hold a client's SQL or a stored text (as a substitution variable may: ClientText).
  bool text_set = false;
  // Names are stored upper-case, so each lookup upper-cases the name it is given before comparing.
  std::vector<BindVariable> variables;
  bool read_only = false;
  // 0 reads the whole result at Execute; above 0, a query is fetched a page of this many rows at a
  // time.
  int page_size = 0;
  internal::HeldCursor cursor;  // of a paged query
  bool more = false;            // the cursor may have rows after those fetched

  // The translated text, kept while the text and the substitution values stay the same; for a
  // PL/SQL block also the text with the substitution values put in.
  std::optional<internal::Translation> translation;
  std::string block_source;

  std::shared_ptr<const internal::RowSet> result;
  std::vector<internal::Field> fields;
  // row indexes the current row of result; row == rows means there is no current row.
  int row = 0;
  int rows = 0;
  // In paged mode this adds up across pages; otherwise it is the last run's count.
  std::int64_t rows_processed = 0;

  // The definition's text and variables, once something reads or changes them.
  void Take() {
    // def is cleared before copying, so the copy runs once and every later call returns here at
    // once.
    if (def == nullptr) return;
    const StatementDef& d = *def;
    def = nullptr;
    sql = d.text;
    variables.reserve(d.variables.size());
    for (const StatementVariable& v : d.variables) {
      // A nameless variable or one of an unsupported type makes the whole definition unusable.
      if (v.name.empty() || !Supported(v.type)) throw DbError("Statement " + d.name + " declares an unusable variable");
      std::string upper = internal::UpperAscii(v.name);
      // A name repeated in the definition, in any case, keeps one entry whose type is the later
      // declaration's: "id" as otInteger then "ID" as otString leave one variable ID of type
      // otString.
      auto same = std::find_if(variables.begin(), variables.end(), [&](const BindVariable& b) { return b.name == upper; });
      if (same != variables.end()) {
        same->type = v.type;
      } else {
        variables.push_back({std::move(upper), v.type, Value()});
      }
    }
  }

  // Whether the text may hold a client's SQL or a stored text, which may leave on the session
  // what the calls after it must not meet (Session::NoteUsersText).
  bool ClientText() const {
    // Either a text set directly or any substitution variable counts; a definition's text with
    // ordinary binds only does not.
    return text_set || std::any_of(variables.begin(), variables.end(),
                                   [](const BindVariable& v) { return v.type == otSubst; });
  }

  BindVariable* Find(std::string_view name) {
    // Take first, so a lookup made before any other use still sees the definition's variables.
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
    // The cursor goes first, then the rows, so no later Refill can fetch from it.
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
    // Cleared before anything else, so even a close that fails leaves nothing for Refill to fetch.
    more = false;
    const internal::HeldCursor::State state = cursor.state;
    if (state == internal::HeldCursor::State::kClosed) return;
    // For these states the server holds nothing, so only the local fields are reset and no round
    // trip is made.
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
    // A page without rows leaves the previous result pointer in place, but rows becomes 0, so none
    // of it is read.
    if (page.rows != nullptr) {
      rows = page.rows->size();
      result = std::move(page.rows);
      // Fields come from the first page only; later pages keep them.
      if (fields.empty()) fields = std::move(page.fields);
    } else {
      rows = 0;
    }
    row = 0;
    // Pages of 100, 100 and 37 rows give 237.
    rows_processed += rows;
    // Only a full page from a cursor still open may be followed by more. With page_size 50, a page
    // of 50 fetches again, and a page of 37 closes the cursor. A last page that is exactly full
    // costs one more fetch, which returns no rows.
    more = rows >= page_size && (cursor.state == internal::HeldCursor::State::kInTransaction ||
                                 cursor.state == internal::HeldCursor::State::kHeld);
    if (!more) CloseCursor();  // every row is here: the server can let go of it
  }

  const internal::Translation& Translate() {
    Take();
    if (!translation) {
      // The lookup gives values only for substitution variables; for any other name it gives
      // nothing, so the name is left as a placeholder to bind.
      auto lookup = [this](const std::string& name) -> std::optional<std::string> {
        BindVariable* v = Find(name);
        if (v == nullptr || v->type != otSubst) return std::nullopt;
        return v->value.AsString();
      };
      // Both sizes are checked before anything is stored, so a text past its bound leaves no
      // cached translation and sends nothing.
      internal::CheckTextSize(sql, kMaxStatementBytes, "SQL text");
      internal::Translation translated = internal::Translate(sql, lookup);
      // Only a block needs its source with the values substituted in; for any other kind
      // block_source becomes empty.
      std::string block = translated.kind == internal::StatementKind::kBlock ? internal::Substitute(sql, lookup) : "";
      internal::CheckTextSize(block, kMaxBlockBytes, "PL/SQL block");
      translation = std::move(translated);
      block_source = std::move(block);
    }
    return *translation;
  }

  // The variable of each name, as the statement binds them.
  std::vector<BindVariable*> Bound(const std::vector<std::string>& names) {
    // The result follows names one for one, repeats included, so a placeholder used twice gives
    // the same variable twice.
    std::vector<BindVariable*> bound;
    for (const std::string& name : names) {
      BindVariable* v = Find(name);
      if (v == nullptr || v->type == otSubst) NotAllBound();
      bound.push_back(v);
    }
    return bound;
  }

  void TakeResult(internal::Outcome outcome) {
    // A statement without rows, such as a change, leaves the result as it was; Execute has already
    // dropped it.
    if (outcome.rows == nullptr) return;
    rows = outcome.rows->size();
    result = std::move(outcome.rows);
    fields = std::move(outcome.fields);
  }

  // A paged query past the last row fetched fetches the next page. Only when a row is asked
  // for: a caller that stops after a page's last row fetches nothing more.
  void Refill() {
    // Fetches only when both past the last row and more may follow; a caller that never reads past
    // a page's end causes no round trip.
    if (row == rows && more) TakePage(internal::SessionAccess::FetchCursor(*session, cursor, page_size));
  }

  int CheckedField(int index) {
    // Refill comes first, so a read just after Next has passed a page's last row reads the next
    // page's first row.
    Refill();
    if (index < 0 || index >= static_cast<int>(fields.size())) {
      throw DbError("Field index out of range: " + std::to_string(index));
    }
    if (row >= rows) throw DbError("No current row");
    return index;
  }

  // Returns -1 when no field has the name; field names are held upper-case.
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

Query::Query(Session* session) : session_(session) {}
Query::~Query() {
  // Only the cursor needs closing here; a query whose state was never made holds nothing on the
  // server.
  if (s_ != nullptr) s_->CloseCursor();
}

// Const, yet it makes the state, through the mutable s_. From then on the state's session is the
// one used, and session_ only seeds it.
Query::State& Query::S() const {
  if (s_ == nullptr) {
    s_ = std::make_unique<State>();
    s_->session = session_;
    s_->def = def_;
  }
  return *s_;
}

void Query::SetSession(Session* session) {
  // Before the state exists, only the pointer changes; afterwards, the result and the cursor on
  // the old session are closed first.
  if (s_ == nullptr) {
    session_ = session;
    return;
  }
  s_->Close();
  s_->session = session;
}
Session* Query::GetSession() const { return s_ != nullptr ? s_->session : session_; }

void Query::Define(const StatementDef& def) {
  // def_ is kept on the query so Forget can go back to this entry. An existing state is reset to
  // untaken, with its read-only flag and page size kept, so the next Take copies the new
  // definition.
  def_ = &def;
  if (s_ == nullptr) return;
  s_->Close();
  s_->variables.clear();
  s_->sql.clear();
  s_->text_set = false;
  s_->translation.reset();
  s_->def = &def;
}

void Query::SetSQL(std::string sql) {
  State& s = S();
  def_ = nullptr;
  // Take before dropping def_, so the definition's variables stay declared under the new text.
  // def_ = nullptr marks the query as no longer its entry.
  s.Take();
  s.Close();
  s.sql = std::move(sql);
  s.text_set = true;
  s.translation.reset();
}

void Query::AddSQL(std::string_view line) {
  State& s = S();
  s.Take();
  std::string sql = s.sql;
  // "select *" then "from t" gives "select *\nfrom t"; an empty text gets no leading newline.
  if (!sql.empty() && sql.back() != '\n') sql += '\n';
  sql += line;
  SetSQL(std::move(sql));
}

const std::string& Query::SQL() const {
  State& s = S();
  s.Take();
  return s.sql;
}

void Query::DeclareVariable(std::string_view name, DataType type) {
  State& s = S();
  // Both checks run before def_ is cleared, so a refused declaration leaves the query still its
  // entry.
  if (name.empty()) throw DbError("You cannot declare a variable with an empty name");
  if (!Supported(type)) throw DbError("Unsupported variable type");
  def_ = nullptr;
  if (BindVariable* v = s.Find(name)) {
    *v = {v->name, type, Value()};
  } else {
    s.variables.push_back({internal::UpperAscii(name), type, Value()});
  }
  // A changed type can turn a variable into, or out of, a substitution variable, which changes the
  // translated text.
  s.translation.reset();
}

void Query::DeleteVariables() {
  State& s = S();
  def_ = nullptr;
  s.Take();
  s.variables.clear();
  s.translation.reset();
}

int Query::VariableCount() const {
  State& s = S();
  s.Take();
  return static_cast<int>(s.variables.size());
}

std::string Query::VariableName(int index) const {
  // VariableCount takes the definition, so the index is checked against its variables too.
  if (index < 0 || index >= VariableCount()) throw DbError("Variable index out of range: " + std::to_string(index));
  return S().variables[index].name;
}

int Query::VariableIndex(std::string_view name) const {
  State& s = S();
  s.Take();
  const std::string upper = internal::UpperAscii(name);
  for (size_t i = 0; i < s.variables.size(); ++i) {
    if (s.variables[i].name == upper) return static_cast<int>(i);
  }
  return -1;
}

DataType Query::VariableType(std::string_view name) const { return S().Get(name).type; }

void Query::SetVariable(std::string_view name, const Value& value) {
  BindVariable& v = S().Get(name);
  if (v.type == otObject || v.type == otCursor) {
    throw DbError("Variable " + v.name + " takes an instance (BindObject, BindCursor), not a value");
  }
  try {
    // A substitution variable stores its value's text. Any other type is converted to it, and a
    // refused conversion is reported with the variable's name.
    v.value = v.type == otSubst ? Value(value.AsString()) : internal::ConvertToType(value, v.type);
  } catch (const DbError& e) {
    throw DbError("Wrong value for variable " + v.name + ": " + e.what());
  }
  // Only substitution values enter the translated text, so only they void the cached translation.
  if (v.type == otSubst) S().translation.reset();
}

Value Query::GetVariable(std::string_view name) const { return S().Get(name).value; }

void Query::BindObject(std::string_view name, ObjectValue* object) {
  BindVariable& v = S().Get(name);
  if (v.type != otObject) throw DbError("Variable " + v.name + " is not an object variable");
  v.object = object;
  // A bound instance is the owner's, so Forget must no longer drop this query's state.
  def_ = nullptr;
}

void Query::BindCursor(std::string_view name, Query* cursor) {
  BindVariable& v = S().Get(name);
  if (v.type != otCursor) throw DbError("Variable " + v.name + " is not a cursor variable");
  if (cursor == this) throw DbError("A query cannot receive its own cursor");
  v.cursor = cursor;
  def_ = nullptr;
}

void Query::SetReadOnly(bool on) {
  State& s = S();
  s.Close();
  s.read_only = on;
}
// Reads without making the state: a query never used is not read-only.
bool Query::ReadOnly() const { return s_ != nullptr && s_->read_only; }

void Query::SetPageSize(int rows) {
  // Checked before S(), so a refused size makes no state.
  if (rows < 0) throw DbError("The page size cannot be negative: " + std::to_string(rows));
  State& s = S();
  s.Close();
  s.page_size = rows;
}
int Query::PageSize() const { return s_ != nullptr ? s_->page_size : 0; }

void Query::Execute() {
  State& s = S();
  if (s.session == nullptr) throw DbError("The query has no session");
  s.Take();
  // Only a query whose text is empty and which already holds rows takes this path.
  if (s.sql.empty() && s.result != nullptr) {
    // A cursor's rows, received from a PL/SQL block: they are the result; start again at the first.
    s.row = 0;
    return;
  }
  s.DropRows();
  const internal::Translation& statement = s.Translate();
  // A page size alone does not page: read-only mode and every kind but a query run whole.
  const bool paged = s.page_size > 0 && !s.read_only && statement.kind == internal::StatementKind::kQuery;
  if (!paged) s.CloseCursor();  // else closed in the round trip that declares it again
  // A read-only text is checked before any variable is resolved or anything is sent.
  if (s.read_only) internal::CheckClientQuery(statement.sql);
  std::vector<BindVariable*> bound = s.Bound(statement.binds);
  // Noted on the session before the statement runs, for every kind of statement.
  if (s.ClientText()) s.session->NoteUsersText();
  if (statement.kind == internal::StatementKind::kBlock) {
    internal::RunBlock(*s.session, s.block_source, statement.binds, bound);
    // A block counts as one row processed whatever it did.
    s.rows_processed = 1;
    return;
  }
  internal::Params params;
  for (const BindVariable* v : bound) {
    if (v->type == otCursor) throw DbError("Cursor variable " + v->name + " can only be bound in a PL/SQL block");
    params.Add(internal::ParameterValue(*v), v->type);
  }
  // INTO variables must be declared like the binds, or ORA-01008 is thrown before the statement is
  // sent.
  std::vector<BindVariable*> into = s.Bound(statement.returning_into);
  if (paged) {
    s.rows_processed = 0;
    // Reset first because TakePage adds each page's rows to it.
    s.TakePage(internal::SessionAccess::OpenCursor(*s.session, s.cursor, statement.sql, params, s.page_size));
    return;
  }

  internal::Outcome outcome = RunReturning(*s.session, statement, params, !into.empty(), s.read_only);
  s.rows_processed = outcome.rows_processed;
  if (!into.empty()) {
    const internal::RowSet* r = outcome.rows.get();
    for (size_t i = 0; i < into.size(); ++i) {
      const int column = static_cast<int>(i);
      // Column i of the first returned row goes to the i-th INTO variable. A missing row or
      // column, or a NULL, stores NULL typed as otString. RETURNING id, name INTO :a, :b with row
      // (7, NULL) gives :a the text "7", typed by field 0, and :b NULL.
      const bool present = r != nullptr && r->size() > 0 && column < r->columns() && !r->IsNull(0, column);
      internal::StoreText(present ? std::optional<std::string_view>(r->Text(0, column)) : std::nullopt,
                          present ? outcome.fields[i].type : otString, into[i]);
    }
    // The returned row fills the variables only and is not kept as a result.
    return;
  }
  s.TakeResult(std::move(outcome));
}

void Query::Prepare() {
  State& s = S();
  if (s.session == nullptr) throw DbError("The query has no session");
  const internal::Translation& statement = s.Translate();
  using internal::StatementKind;
  // Any other kind returns before the binds are checked, so an undeclared variable goes unnoticed
  // there.
  if (statement.kind != StatementKind::kQuery && statement.kind != StatementKind::kStatement &&
      statement.kind != StatementKind::kDml) {
    return;
  }
  internal::Params params;
  // Each bind is sent with a NULL value and its variable's type, the types Execute would send.
  for (const BindVariable* v : s.Bound(statement.binds)) params.Add(Value(), v->type);
  internal::SessionAccess::Prepare(*s.session, statement.sql, params);
}

Query::Description Query::Describe() {
  State& s = S();
  if (s.session == nullptr) throw DbError("The query has no session");
  const internal::Translation& statement = s.Translate();
  Description description;
  description.binds = statement.binds;
  // The list is the binds in order, followed by the RETURNING ... INTO names.
  description.binds.insert(description.binds.end(), statement.returning_into.begin(), statement.returning_into.end());
  using internal::StatementKind;
  switch (statement.kind) {
    case StatementKind::kBlock:
      // The function text is built only when every bind is a declared, non-substitution variable;
      // otherwise block_function stays empty.
      if (std::all_of(statement.binds.begin(), statement.binds.end(), [&s](const std::string& name) {
            const BindVariable* v = s.Find(name);
            return v != nullptr && v->type != otSubst;
          })) {
        description.block_function =
            internal::BlockFunctionText(*s.session, s.block_source, statement.binds, s.Bound(statement.binds));
      }
      break;
    case StatementKind::kTransactionSetting:
      internal::SessionAccess::RunRolledBack(*s.session, statement.sql);
      break;
    case StatementKind::kTransactionEnd:
    case StatementKind::kSavepoint:
    case StatementKind::kSavepointRelease:
      break;  // the layer's own steps: nothing of the schema's
    default: {
      // A CALL has its procedure looked up in the catalog rather than being described.
      if (internal::CalledProcedure(statement.sql)) {
        internal::SessionAccess::FindProcedure(*s.session, *internal::CalledProcedure(statement.sql));
        break;
      }
      internal::Params params;
      for (const std::string& name : statement.binds) {
        const BindVariable* v = s.Find(name);
        // An undeclared bind is described as otString instead of raising ORA-01008.
        params.Add(Value(), v != nullptr ? v->type : otString);
      }
      internal::SessionAccess::Describe(*s.session, statement.sql, params);
    }
  }
  return description;
}

void Query::Close() {
  if (s_ != nullptr) s_->Close();
}

void Query::Forget() {
  if (s_ == nullptr) return;
  // def_ still set means nothing of the owner's was added since Define, so the whole state can be
  // dropped.
  if (def_ == nullptr) {
    s_->Close();
    return;
  }
  s_->CloseCursor();
  // Saved first, so the state made again by S() uses the current session; tag_ lies outside the
  // state and stays.
  session_ = s_->session;
  s_.reset();
}
bool Query::Active() const { return s_ != nullptr && s_->result != nullptr; }

bool Query::Eof() const {
  // Without state there are no rows, and no state is made.
  if (s_ == nullptr) return true;
  State& s = *s_;
  s.Refill();
  return s.row >= s.rows;
}
void Query::Next() {
  State& s = S();
  s.Refill();  // passed a page's last row: the current row is the next page's first
  // At the end, row stays equal to rows, so repeated calls past the end change nothing.
  if (s.row < s.rows) ++s.row;
}
std::int64_t Query::RowsProcessed() const { return s_ != nullptr ? s_->rows_processed : 0; }

int Query::FieldCount() const { return s_ != nullptr ? static_cast<int>(s_->fields.size()) : 0; }

std::string Query::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return S().fields[index].name;
}

int Query::FieldIndex(std::string_view name) const { return S().FieldIndex(name); }

DataType Query::FieldType(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return S().fields[index].type;
}

FieldSource Query::FieldSourceOf(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return S().fields[index].source;
}

int Query::FieldSize(int index) const {
  if (index < 0 || index >= FieldCount()) throw DbError("Field index out of range: " + std::to_string(index));
  return S().fields[index].size;
}

Value Query::Field(int index) const {
  State& s = S();
  const int i = s.CheckedField(index);
  // A NULL gives an empty Value; any other text is parsed as the field's type.
  if (s.result->IsNull(s.row, i)) return Value();
  return internal::ParseFieldText(s.result->Text(s.row, i), s.fields[i].type);
}

Value Query::Field(std::string_view name) const { return Field(S().NamedField(name)); }

std::size_t Query::FieldBytes(int index) const {
  State& s = S();
  const int i = s.CheckedField(index);
  return s.result->Text(s.row, i).size();
}

bool Query::FieldIsNull(int index) const {
  State& s = S();
  const int i = s.CheckedField(index);  // may fetch the next page
  return s.result->IsNull(s.row, i);
}
bool Query::FieldIsNull(std::string_view name) const { return FieldIsNull(S().NamedField(name)); }

int Query::Tag() const { return tag_; }
void Query::SetTag(int tag) { tag_ = tag; }

}  // namespace talvex::db

namespace talvex::db::internal {

void QueryAccess::CloseCursor(Query& query) {
  // Used when the cursor must go without touching the query's rows.
  if (query.s_ != nullptr) query.s_->CloseCursor();
}

void QueryAccess::SetCursorRows(Query& query, Outcome outcome) {
  Query::State& s = query.S();
  // The ref cursor's rows replace any result. With an empty text, the next Execute restarts them
  // at the first row instead of running anything.
  s.Close();
  s.rows_processed = outcome.rows != nullptr ? outcome.rows->size() : 0;
  s.TakeResult(std::move(outcome));
}

}  // namespace talvex::db::internal
