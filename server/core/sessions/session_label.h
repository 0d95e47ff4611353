#pragma once
// The labels that database monitoring shows for a session (dbms_application_info): module,
// action and client info.
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"

namespace talvex::core {

// Sets the module and action names and the client info of a logged-on session in one round
// trip. Throws db::OracleError.
void LabelSession(db::Session& session, const std::string& module, const std::string& action,
                  const std::string& client_info);

// The statement through which a remote object labels its sessions as it works: module "QOR"
// and the action in the variable ACTION_NAME, set before each run.
std::unique_ptr<db::Query> NewModuleQuery();

// Labels `session` with `action` through a query of NewModuleQuery. Its result, nothing to
// read, is not kept: an object holds the query for its life. Throws db::OracleError.
void SetModuleAction(db::Query& module_query, db::Session& session, const std::string& action);

// Prepares the labels' statements on a session made ready for a client (a warm one).
void PrepareLabelStatements(db::Session& session);

}  // namespace talvex::core
