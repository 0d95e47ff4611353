#pragma once
// The labels that database monitoring shows for a session (dbms_application_info): module,
// action and client info.
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"

namespace talvex::core {

// Sets the module and action names and the client info of a logged-on session in one round
// trip. Throws db::OracleError.
void LabelSession(db::Session& session, const std::string& module, const std::string& action,
                  const std::string& client_info);

// Labels `session` as a remote object does as it works: module "QOR" and `action`. Written
// through the access layer's monitor connection at once, with no round trip on the session.
// Throws what db::Session::SetLabels throws.
void SetModuleAction(db::Session& session, const std::string& action);

// The same labels sent without waiting for the answer (db::Session::SendLabels), for a call
// that goes on working while other sessions already see them: the session's next label write
// collects the answer and throws what failed. Throws what db::Session::SendLabels throws.
void SendModuleAction(db::Session& session, const std::string& action);

// Prepares the labels' statements on a session made ready for a client (a warm one).
void PrepareLabelStatements(db::Session& session);

}  // namespace talvex::core
