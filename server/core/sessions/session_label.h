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
// through the access layer's monitor connection at once, with no round trip on the session
// (two of a card's reads label their session at start and end). Throws what
// db::Session::SetLabels throws.
void SetModuleAction(db::Session& session, const std::string& action);

// Prepares the labels' statements on a session made ready for a client (a warm one).
void PrepareLabelStatements(db::Session& session);

}  // namespace talvex::core
