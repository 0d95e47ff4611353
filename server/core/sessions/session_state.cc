#include "server/core/sessions/session_state.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::core {
namespace {

const db::StatementSet kSessionState("session state", {
    // "WHERE ROWNUM = 1" in PostgreSQL's words.
    {"Sid", "SELECT SID FROM V$MYSTAT LIMIT 1"},
    // A statement where Oracle runs a block: no block's cost on a session's first call.
    {"ResetPackageState", "select dbms_session.modify_package_state(dbms_session.reinitialize)"},
});

}  // namespace

std::optional<int> ReadSid(db::Session& session) {
  db::Query sid(&session);
  kSessionState.Define(sid, "Sid");
  sid.Execute();
  if (sid.Eof()) return std::nullopt;
  return static_cast<int>(sid.Field("sid").AsInteger());
}

void PrepareSessionStateStatements(db::Session& session) { kSessionState.PrepareOn(session); }

void ResetPackageState(db::Session& session) {
  db::Query reset(&session);
  kSessionState.Define(reset, "ResetPackageState");
  reset.Execute();
}

}  // namespace talvex::core
