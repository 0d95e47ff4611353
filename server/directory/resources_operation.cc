/*
 * Implements the frame every resources operation runs in, and the one-statement runner that the
 * operation table drives. Guarded asks for the session on each call and answers kNotFound when
 * there is none. It maps an exception from the body either to a refusal's status or to Failed,
 * which writes the protocol entry. RunReading builds the binds inside that frame, so a failing
 * read of the client's arguments is reported like a failing statement. It then fills the list,
 * derives the status and reads the out-variables, all before the commit.
 */
#include "server/directory/resources_operation.h"

#include <exception>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/tables/query_table.h"
#include "server/core/tables/row_array.h"

namespace talvex::directory {

OperationRunner::OperationRunner(const db::StatementSet& statements,
                                 std::function<db::Session*()> session,
                                 std::function<void(const std::string&)> protocol)
    : statements_(statements), session_(std::move(session)), protocol_(std::move(protocol)) {}

void OperationRunner::Prepare(db::Query& query, db::Session& session, const char* statement,
                              const Binds& binds) const {
  statements_.Define(query, statement);
  query.SetSession(&session);
  for (const auto& [name, value] : binds) query.SetVariable(name, value);
}

// Wraps the two values in an OperationDef with no refusals and no server log, so every exception
// takes the failure path.
int32_t OperationRunner::Guarded(int32_t failure, const char* message, std::string* emsg,
                                 const std::function<int32_t(db::Session&)>& body) const {
  return Guarded(OperationDef{.failure = failure, .message = message}, emsg, body);
}

int32_t OperationRunner::Guarded(const OperationDef& op, std::string* emsg,
                                 const std::function<int32_t(db::Session&)>& body) const {
  db::Session* session = session_();
  if (session == nullptr) return kNotFound;
  try {
    return body(*session);
  } catch (const db::OracleError& e) {
    // Refusals are matched by Oracle error number alone, and the first match wins; emsg is left as
    // it came.
    for (const Refusal& refusal : op.refusals) {
      if (e.ErrorCode() == refusal.oracle_error) return refusal.status;
    }
    return Failed(op, emsg, e);
  } catch (const std::exception& e) {
    // Any other standard exception, such as one thrown while reading binds or unpacking a list,
    // takes the failure path with no refusal check.
    return Failed(op, emsg, e);
  }
}

int32_t OperationRunner::Failed(const OperationDef& op, std::string* emsg,
                                const std::exception& e) const {
  // emsg gets the bare error text, without the message prefix that the protocol entry carries.
  if (emsg != nullptr) *emsg = e.what();
  const std::string text =
      op.message != nullptr ? std::string(op.message) + e.what() : std::string(e.what());
  if (op.server_log) core::LogMessage(text, '?');
  protocol_(text);
  return op.failure;
}

int32_t OperationRunner::Run(const OperationDef& op, const Binds& binds,
                             const Outputs& outs) const {
  // The fixed binds are wrapped in a lambda that returns a copy, so both entry points share
  // RunReading.
  return RunReading(op, [&binds] { return binds; }, outs);
}

int32_t OperationRunner::RunReading(const OperationDef& op, const BindsOf& binds,
                                    const Outputs& outs) const {
  return Guarded(op, outs.emsg, [&](db::Session& session) {
    db::Query q;
    Prepare(q, session, op.statement, binds());
    int32_t rows = 0;
    switch (op.list) {
      case ListShape::kNone:
        q.Execute();
        break;
      case ListShape::kPackedTable:
        // Both list shapes write straight into *outs.list, so a row with a list shape needs
        // outs.list to be set.
        rows = core::QueryToAnyArray(q, op.kinds, *outs.list);
        break;
      case ListShape::kRowArray:
        rows = core::QueryToRowArray(q, *outs.list);
        break;
    }
    int32_t status = 0;
    switch (op.status) {
      case StatusRule::kZero:
        break;
      // With ListShape::kNone, rows stays 0, so kRowCount answers 0.
      case StatusRule::kRowCount:
        status = rows;
        break;
      case StatusRule::kVariable:
        status = static_cast<int32_t>(q.GetVariable(op.status_variable).AsInteger());
        break;
      case StatusRule::kFixed:
        status = op.success;
        break;
    }
    // Applied after the status rule, so an empty list answers kNotFound whatever the rule gave;
    // the empty list has already been written.
    if (op.empty_not_found && rows == 0) status = kNotFound;
    std::string text;
    // Out-variables are read before the commit but copied out only after it, so a failing commit
    // leaves the caller's text and integer as they came.
    if (op.text_variable != nullptr) text = q.GetVariable(op.text_variable).AsString();
    int32_t integer = 0;
    if (op.integer_variable != nullptr) {
      integer = static_cast<int32_t>(q.GetVariable(op.integer_variable).AsInteger());
    }
    if (op.commit) session.Commit();
    if (op.text_variable != nullptr && outs.text != nullptr) *outs.text = text;
    if (op.integer_variable != nullptr && outs.integer != nullptr) *outs.integer = integer;
    return status;
  });
}

}  // namespace talvex::directory
