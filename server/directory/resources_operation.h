#pragma once
// The shape of the resources object's operations. Most are one statement with a result, a
// commit flag, a failure status and a numbered message: each is one row of a table
// (resources_operations.cc) that `OperationRunner::Run` reads. Every operation answers -202
// before registration; a failure answers the operation's status and writes one protocol entry,
// the operation's message followed by the error's text (the error's text alone for "message
// only"), and where the row says so the same line into the server log; a refusal (an Oracle
// error the row names) answers its own status and writes nothing. Outputs the operation does
// not reach keep the values they came with. The statuses are those of directory_steps.h.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/value.h"
#include "platform/variant/variant.h"
#include "server/directory/directory_steps.h"

namespace talvex::db {
class Query;
class Session;
class StatementSet;
}

namespace talvex::directory {

// What the operation's list out-parameter gets.
enum class ListShape {
  kNone,
  kPackedTable,  // the rows as a compressed table of the row's kinds
  kRowArray,     // the rows as an array of arrays of values, NULL unassigned
};

// What the status is when the statement went through.
enum class StatusRule {
  kZero,
  kRowCount,  // the number of rows listed
  kVariable,  // the value of the row's variable after the run (an id returned, an id bound)
  kFixed,     // the row's own success code
};

// An Oracle error that an operation answers with a status of its own and no protocol entry
// (a row held by another session, a delete the database refuses).
struct Refusal {
  int oracle_error;
  int32_t status;
};

struct OperationDef {
  const char* statement = nullptr;  // the entry of the statement set
  ListShape list = ListShape::kNone;
  std::vector<uint8_t> kinds = {};  // kPackedTable: the columns' kinds, in order
  StatusRule status = StatusRule::kZero;
  const char* status_variable = nullptr;  // kVariable: its name
  const char* text_variable = nullptr;    // the variable the text out-parameter gets, or null
  bool commit = false;        // the session is committed once the statement went through
  int32_t failure = kFailed;  // the status of a failure
  const char* message = nullptr;  // the protocol entry's text before the error; null: the error
  int32_t success = 0;                     // kFixed: the status
  const char* integer_variable = nullptr;  // the variable the integer out-parameter gets, or null
  std::vector<Refusal> refusals = {};
  bool empty_not_found = false;  // a list of no rows answers -202 (the empty list is written)
  bool server_log = false;       // the failure's entry goes into the server log too ('?')
};

// The values an operation binds, by variable name.
using Binds = std::vector<std::pair<const char*, db::Value>>;
// The same read from the client's arguments, when reading them can fail (a packed table, a row
// of an array): the failure is the operation's.
using BindsOf = std::function<Binds()>;

// The operation's out-parameters that the row fills; null where it has none.
struct Outputs {
  Variant* list = nullptr;
  std::string* text = nullptr;
  std::string* emsg = nullptr;  // the error's text on a failure
  int32_t* integer = nullptr;
};

class OperationRunner {
 public:
  // `statements`: the set the rows name. `session`: the client's session, null while the
  // object is not registered. `protocol`: writes one protocol entry.
  OperationRunner(const db::StatementSet& statements, std::function<db::Session*()> session,
                  std::function<void(const std::string&)> protocol);

  // Runs the row's statement with `binds` as its table says.
  int32_t Run(const OperationDef& op, const Binds& binds, const Outputs& outs = {}) const;
  // The same with the binds read inside the operation's frame.
  int32_t RunReading(const OperationDef& op, const BindsOf& binds, const Outputs& outs = {}) const;

  // The frame of every operation, for those that are more than one statement: -202 without a
  // session; else what `body` answers. An exception out of `body` answers `failure`, writes
  // `message` + its text (its text alone when `message` is null) and, when `emsg` is given,
  // puts its text there.
  int32_t Guarded(int32_t failure, const char* message, std::string* emsg,
                  const std::function<int32_t(db::Session&)>& body) const;
  // The same with the row's failure: its status and message, its refusals and its server log
  // line.
  int32_t Guarded(const OperationDef& op, std::string* emsg,
                  const std::function<int32_t(db::Session&)>& body) const;

  // A statement of the set on `session`, with `binds` set.
  void Prepare(db::Query& query, db::Session& session, const char* statement,
               const Binds& binds) const;
  // Writes one protocol entry.
  void Protocol(const std::string& text) const { protocol_(text); }

 private:
  // A failure's status, its protocol entry (and server log line) and emsg.
  int32_t Failed(const OperationDef& op, std::string* emsg, const std::exception& e) const;

  const db::StatementSet& statements_;
  std::function<db::Session*()> session_;
  std::function<void(const std::string&)> protocol_;
};

}  // namespace talvex::directory
