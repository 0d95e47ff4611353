// The source of the schema's stored routines for the client's script editor: read a routine
// line by line, and save an edited definition. The server's role may create nothing, so the
// definition runs on a guard session under the script editor's role (routine_save.h), the
// administrators' alone (the caller named from the users registry).
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/sessions/guard_step.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/routine_save.h"

namespace talvex::kernel {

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
    core::OnGuardSession(Sessions(), FSchemaID,
                         [&](db::Session& guard) { SaveRoutineDefinition(guard, FUserId, content); });
    session.Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteDirectProtocol(std::string("Не могу изменить тело функции : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
