#pragma once
// GenericProvider: the generic SQL provider, which runs a statement of the client's choosing on
// one of the client's sessions. Running the client's SQL is the feature: nothing here limits
// what a statement may do; the objects that offer the provider answer only registered clients.
//
// The request is a table image (uncompressed, NullAware) whose row 0 holds: c0 (the index of
// the last fixed cell), the operation word, two free texts returned in the error record, the
// statement, for "UPDATES" the statement run first; the parameter block starts at c0 + 1.
//
//   word                                   outparam on success          outparam1  result
//   "SELECTAR"                             compressed table of the rows True       rows
//   "SELECT"                               data set packet              True       packet bytes
//   "DELETE" "UPDATE" "INSERT" "EXECUTE"   out-variables table or Empty True       0
//   "UPDATES"                              Null                         True       0
//
// Words compare with exact case; another word, or a request that is no table image or lacks
// one of the cells 0 to 3 of row 0, runs nothing and answers -201 with both outs Empty. A
// failed step answers -201 with the error record in outparam and False in outparam1, except
// "SELECTAR", whose run-time failures answer -201, True and no record. A failed "UPDATES"
// leaves nothing of its own in the transaction (it runs inside a savepoint).
// The session is asked for only once the word names a step; a session that cannot be had
// (the session source throws) fails the step as any other failure does, with the record.
//
// One provider per remote object; the broker runs one call at a time per object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}

namespace talvex::provider {

inline constexpr int32_t kProviderFailed = -201;

class GenericProvider {
 public:
  // Told about each failed step: the statement text the error record carries and the
  // failure's message (both as the client may have written them: escape before logging).
  using FailureObserver = std::function<void(const std::string& sql, const std::string& message)>;
  // The session of the call: the owner's choice, made when a step is about to run. Throws when
  // there is none to be had.
  using SessionSource = std::function<std::shared_ptr<db::Session>()>;

  explicit GenericProvider(FailureObserver on_failure = nullptr);

  // Runs the request in `inparam` on the session `session` gives (`inparam1`: the data set
  // packet of "UPDATES"). Answers the result; never throws for what the client sent.
  int32_t Run(const SessionSource& session, const Variant& inparam, Variant& outparam,
              const Variant& inparam1, Variant& outparam1);

 private:
  struct Request;

  int32_t SelectArray(const Request& request, Variant& outparam, Variant& outparam1);
  int32_t SelectDataSet(const Request& request, Variant& outparam, Variant& outparam1);
  int32_t Execute(const Request& request, Variant& outparam, Variant& outparam1);
  int32_t ApplyUpdates(db::Session& session, const Request& request, const Variant& inparam1,
                       Variant& outparam, Variant& outparam1);
  // A failed step's answer: the error record of `sql` and `message`, the owner told; -201.
  int32_t Failed(const Request& request, const std::string& sql, const std::string& message,
                 Variant& outparam, Variant& outparam1);

  FailureObserver on_failure_;
  // The statement of "SELECTAR", the execute group and the first statement of "UPDATES", and
  // the data set of "SELECT" and "UPDATES"; pointed at the call's session for the call only.
  db::Query query_;
  db::Query data_set_;
};

}  // namespace talvex::provider
