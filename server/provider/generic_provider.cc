#include "server/provider/generic_provider.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/dataset_packet.h"
#include "server/core/tables/mem_table.h"
#include "server/core/tables/one_row_table.h"
#include "server/core/tables/query_binders.h"
#include "server/core/tables/query_table.h"
#include "server/provider/append_rows.h"

namespace talvex::provider {

// Row 0 of the request table, its fixed cells read once.
struct GenericProvider::Request {
  core::TAnyArray table;
  int32_t c0 = 0;
  std::string word;
  std::string cell2;
  std::string cell3;

  explicit Request(const Variant& image)
      : table(core::TAnyArray::CreateFromVariant(image, false, core::NullAware::kOn)),
        c0(table.GetValue(0, 0).ToInt32()),
        word(table.GetValue(0, 1).ToString()),
        cell2(table.GetValue(0, 2).ToString()),
        cell3(table.GetValue(0, 3).ToString()) {}

  std::string Text(int32_t col) const { return table.GetValue(0, col).ToString(); }
  int32_t BlockStart() const { return c0 + 1; }
};

namespace {

// A failed "UPDATES" goes back to this point, so that nothing of it stays in the client's
// transaction, whose earlier work is kept.
constexpr char kUpdatesSavepoint[] = "TALVEX$PROVIDER_UPDATES";

// Points the provider's statements at the call's session, and at none once the call is over:
// between calls the session manager may let the session go.
class SessionPointing {
 public:
  SessionPointing(db::Session& session, db::Query& a, db::Query& b) : a_(a), b_(b) {
    a_.SetSession(&session);
    b_.SetSession(&session);
  }
  ~SessionPointing() {
    a_.SetSession(nullptr);
    b_.SetSession(nullptr);
  }
  SessionPointing(const SessionPointing&) = delete;
  SessionPointing& operator=(const SessionPointing&) = delete;

 private:
  db::Query& a_;
  db::Query& b_;
};

// Gives a statement its text and no variables.
void Reset(db::Query& query, std::string sql) {
  query.SetSQL(std::move(sql));
  query.DeleteVariables();
}

bool IsExecuteWord(const std::string& word) {
  return word == "DELETE" || word == "UPDATE" || word == "INSERT" || word == "EXECUTE";
}

}  // namespace

GenericProvider::GenericProvider(FailureObserver on_failure) : on_failure_(std::move(on_failure)) {}

int32_t GenericProvider::Run(const SessionSource& session, const Variant& inparam,
                             Variant& outparam, const Variant& inparam1, Variant& outparam1) {
  outparam = Variant();
  outparam1 = Variant();
  std::optional<Request> read;
  try {
    read.emplace(inparam);
  } catch (const std::exception&) {
    return kProviderFailed;  // no request to run: answered as a word it does not know
  }
  const Request& request = *read;

  std::function<int32_t(db::Session&)> step;
  db::Query* record_statement = &query_;  // whose text the error record carries
  if (request.word == "SELECTAR") {
    step = [&](db::Session&) { return SelectArray(request, outparam, outparam1); };
  } else if (request.word == "SELECT") {
    step = [&](db::Session&) { return SelectDataSet(request, outparam, outparam1); };
    record_statement = &data_set_;
  } else if (IsExecuteWord(request.word)) {
    step = [&](db::Session&) { return Execute(request, outparam, outparam1); };
  } else if (request.word == "UPDATES") {
    step = [&](db::Session& on) { return ApplyUpdates(on, request, inparam1, outparam, outparam1); };
  } else {
    return kProviderFailed;  // no such word: nothing runs, no session is asked for
  }

  // Held for the call: the session manager may let the session go meanwhile.
  std::shared_ptr<db::Session> held;
  try {
    held = session();
    if (held == nullptr) throw std::runtime_error("no session for the call");
  } catch (const std::exception& e) {
    // No step ran: the record carries the request's own statement.
    return Failed(request, request.Text(4), e.what(), outparam, outparam1);
  }
  const SessionPointing pointing(*held, query_, data_set_);
  try {
    return step(*held);
  } catch (const std::exception& e) {
    return Failed(request, record_statement->SQL(), e.what(), outparam, outparam1);
  }
}

int32_t GenericProvider::Failed(const Request& request, const std::string& sql,
                                const std::string& message, Variant& outparam,
                                Variant& outparam1) {
  outparam1 = false;
  outparam = core::PackProviderErrorReply(request.word, request.cell2, request.cell3, message, sql);
  if (on_failure_) on_failure_(sql, message);
  return kProviderFailed;
}

int32_t GenericProvider::SelectArray(const Request& request, Variant& outparam,
                                     Variant& outparam1) {
  Reset(query_, request.Text(4));
  core::BindQueryParams(request.table, query_, request.BlockStart());
  outparam1 = true;
  // Failures of running and reading are answered as the error value, without a record.
  return core::QueryToAnyArray(query_, outparam, kProviderFailed);
}

int32_t GenericProvider::SelectDataSet(const Request& request, Variant& outparam,
                                       Variant& outparam1) {
  Reset(data_set_, request.Text(4));
  core::BindDataSetParams(request.table, data_set_, request.BlockStart());
  outparam1 = true;
  return core::DataSetToVariant(data_set_, outparam);
}

int32_t GenericProvider::Execute(const Request& request, Variant& outparam, Variant& outparam1) {
  Reset(query_, request.Text(4));
  const int32_t outs = core::BindQueryParams(request.table, query_, request.BlockStart());
  core::DeclareQueryParams(request.table, query_, outs);
  query_.Execute();
  outparam1 = true;
  core::ReadQueryParams(request.table, query_, outs, outparam);  // no out block: stays Empty
  return 0;  // nothing committed: the client ends its transaction itself
}

int32_t GenericProvider::ApplyUpdates(db::Session& session, const Request& request,
                                      const Variant& inparam1, Variant& outparam,
                                      Variant& outparam1) {
  session.Savepoint(kUpdatesSavepoint);
  try {
    core::TMemTable rows;
    core::VariantToMemTable(rows, inparam1);

    Reset(query_, request.Text(5));
    core::BindQueryParams(request.table, query_, request.BlockStart());
    query_.Execute();
    query_.Close();

    Reset(data_set_, request.Text(4));
    core::BindDataSetParams(request.table, data_set_, request.BlockStart());
    data_set_.Execute();
    AppendRows(data_set_, rows);
    data_set_.Close();

    session.Commit();
  } catch (const std::exception&) {
    try {
      session.RollbackToSavepoint(kUpdatesSavepoint);
    } catch (const std::exception&) {
      // A failed commit has already rolled the whole transaction back.
    }
    throw;
  }
  outparam = Variant::Null();
  outparam1 = true;
  return 0;
}

}  // namespace talvex::provider
