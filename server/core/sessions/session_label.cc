#include "server/core/sessions/session_label.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::core {
namespace {

using db::otString;

// One statement each in place of an anonymous block calling the procedures: no block's cost.
const db::StatementSet kLabels("session labels", {
    {"Label",
     "select dbms_application_info.set_module(:MODULE_NAME,:ACTION_NAME),"
     " dbms_application_info.set_client_info(:USER_NAME) from dual",
     {{"MODULE_NAME", otString}, {"ACTION_NAME", otString}, {"USER_NAME", otString}}},
    {"SetModule", "select dbms_application_info.set_module(:MODULE_NAME,:ACTION_NAME) from dual",
     {{"MODULE_NAME", otString}, {"ACTION_NAME", otString}}},
});

}  // namespace

void LabelSession(db::Session& session, const std::string& module, const std::string& action,
                  const std::string& client_info) {
  db::Query label(&session);
  kLabels.Define(label, "Label");
  label.SetVariable("MODULE_NAME", module);
  label.SetVariable("ACTION_NAME", action);
  label.SetVariable("USER_NAME", client_info);
  label.Execute();
}

void PrepareLabelStatements(db::Session& session) { kLabels.PrepareOn(session); }

std::unique_ptr<db::Query> NewModuleQuery() {
  auto query = std::make_unique<db::Query>();
  kLabels.Define(*query, "SetModule");
  query->SetVariable("MODULE_NAME", std::string("QOR"));
  return query;
}

void SetModuleAction(db::Query& module_query, db::Session& session, const std::string& action) {
  module_query.SetSession(&session);
  module_query.SetVariable("ACTION_NAME", action);
  module_query.Execute();
  module_query.Close();
}

}  // namespace talvex::core
