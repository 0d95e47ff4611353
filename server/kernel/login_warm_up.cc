#include "server/kernel/login_warm_up.h"

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_state.h"
#include "server/kernel/kernel_statements.h"

namespace talvex::kernel {
namespace {

const KernelStatements& LoginStatements() {
  static const KernelStatements statements;
  return statements;
}

}  // namespace

void WarmUpLoginSession(db::Session& session) {
  const KernelStatements& login = LoginStatements();
  // The labels' functions, with empty values: the session stays unlabelled.
  core::LabelSession(session, "", "", "");
  core::ReadSid(session);

  // The registration in DOCUMENTS with the statuses, as the registration runs it, then the
  // package state reset as RefreshPackages resets it.
  std::unique_ptr<db::Query> registration = StatementOn(login.qLoginRegisterUser, session);
  registration->SetVariable("USER_ID", 0);
  registration->SetVariable("KEY", session.LogOnKey());
  registration->Execute();
  registration->Close();
  core::ResetPackageState(session);
  session.Commit();

  // The statements a login runs on its session, prepared now: on a new backend the database
  // spent most of a login's time parsing and planning them, and a statement is otherwise
  // prepared only at its second run.
  core::PrepareLabelStatements(session);
  core::PrepareSessionStateStatements(session);
  StatementOn(login.qLoginRegisterUser, session)->Prepare();
}

}  // namespace talvex::kernel
