// The source of the schema's stored routines for the client's script editor: read a routine
// line by line, and run an edited definition back. The server's role may create nothing, so the
// definition runs through the owner's replace_routine_source on a guard session, which keeps it
// to the administrators (the caller named from the users registry) and to one CREATE OR
// REPLACE statement of a routine that does not run with the owner's rights.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/sessions/guard_step.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

const db::StatementSet kGuardedScriptSource("guarded script source", {
    {"ReplaceRoutine", "select replace_routine_source(:CALLER, :CONTENT)",
     {{"CALLER", db::otInteger}, {"CONTENT", db::otString}}},
});

}  // namespace

int32_t TKernel::DocGetScriptSource(const std::string& func_name, std::string& content) {
  content.clear();
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.QGetScriptSource;
  try {
    q.Close();
    q.SetVariable("NAME", func_name);
    q.Execute();
    int32_t lines = 0;
    for (; !q.Eof(); q.Next(), ++lines) content += q.Field(0).AsString();
    q.Close();
    return lines;
  } catch (const std::exception& e) {
    content.clear();
    WriteDirectProtocol(std::string("Не могу получить тело функции : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocUpdateScriptSource(const std::string& content) {
  if (!Registered()) return kSqlEof;
  db::Session& session = CurrentSession();
  try {
    core::OnGuardSession(Sessions(), FSchemaID, [&](db::Session& guard) {
      db::Query update(&guard);
      kGuardedScriptSource.Define(update, "ReplaceRoutine");
      update.SetVariable("CALLER", FUserId);
      update.SetVariable("CONTENT", content);
      update.Execute();
    });
    session.Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteDirectProtocol(std::string("Не могу изменить тело функции : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
