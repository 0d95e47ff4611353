#include "server/core/sessions/session_label.h"

#include "platform/db/query.h"

namespace talvex::core {

void LabelSession(db::Session& session, const std::string& module, const std::string& action,
                  const std::string& client_info) {
  // One statement in place of an anonymous block calling the two procedures: the access layer
  // runs no anonymous blocks.
  db::Query label(&session);
  label.DeclareVariable("MODULE_NAME", db::otString);
  label.DeclareVariable("ACTION_NAME", db::otString);
  label.DeclareVariable("USER_NAME", db::otString);
  label.SetVariable("MODULE_NAME", module);
  label.SetVariable("ACTION_NAME", action);
  label.SetVariable("USER_NAME", client_info);
  label.SetSQL(
      "select dbms_application_info.set_module(:MODULE_NAME,:ACTION_NAME),"
      " dbms_application_info.set_client_info(:USER_NAME) from dual");
  label.Execute();
}

std::unique_ptr<db::Query> NewModuleQuery() {
  auto query = std::make_unique<db::Query>();
  query->SetSQL("select dbms_application_info.set_module(:MODULE_NAME,:ACTION_NAME) from dual");
  query->DeclareVariable("MODULE_NAME", db::otString);
  query->DeclareVariable("ACTION_NAME", db::otString);
  query->SetVariable("MODULE_NAME", std::string("QOR"));
  return query;
}

}  // namespace talvex::core
