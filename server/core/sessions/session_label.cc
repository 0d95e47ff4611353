#include "server/core/sessions/session_label.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::core {
namespace {

using db::otString;

// One statement in place of an anonymous block calling the procedures: no block's cost.
const db::StatementSet kLabels("session labels", {
    {"Label",
     "select dbms_application_info.set_module(:MODULE_NAME,:ACTION_NAME),"
     " dbms_application_info.set_client_info(:USER_NAME) from dual",
     {{"MODULE_NAME", otString}, {"ACTION_NAME", otString}, {"USER_NAME", otString}}},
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

void SetModuleAction(db::Session& session, const std::string& action) {
  session.SetLabels({{"module", "QOR"}, {"action", action}});
}

void SendModuleAction(db::Session& session, const std::string& action) {
  session.SendLabels({{"module", "QOR"}, {"action", action}});
}

}  // namespace talvex::core
