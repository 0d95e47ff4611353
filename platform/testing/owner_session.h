#pragma once
// A test process's session as the schema's owner: for fixtures that make or change the
// schema's objects, which the server's role may not. The owner cannot log on, so the
// superuser's session (trusted on the cluster's socket alone) takes its role for good.
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"

namespace talvex::testing {

// The superuser's session takes the owner's role; again after each reconnection.
inline void TakeOwnerRole(db::Session& session) {
  db::Query set_role(&session);
  set_role.SetSQL("set role " + SchemaOwner());
  set_role.Execute();
  session.Commit();
}

inline void LogOnAsOwner(db::Session& session, const std::string& conninfo) {
  session.LogOn("postgres", "", conninfo);
  TakeOwnerRole(session);
}

}  // namespace talvex::testing
