// Document locks: a user lock (dbms_lock) whose id is the document id, taken without waiting
// by the session that the number names and released at that session's next commit or rollback
// or by UnlockDocument on the same number. The users registry's own lock list is not used.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

using db::otInteger;
using db::otString;

// One block each, for document DOC_ID, with its result in its out variable.
const db::StatementSet kLocks("document locks", {
    {"Request",
     "begin\n"
     ":lock_result := dbms_lock.request(id=>:doc_id,timeout=>0,release_on_commit=>true);\n"
     "end;",
     {{"LOCK_RESULT", otInteger}, {"DOC_ID", otInteger}}},
    {"Release",
     "begin\n"
     ":lock_result := dbms_lock.release(id=>:doc_id);\n"
     "end;",
     {{"LOCK_RESULT", otInteger}, {"DOC_ID", otInteger}}},
    {"Holder",
     "begin\n"
     ":info_res := get_locked_doc_by_id(doc_id$ => :doc_id);\n"
     "end;",
     {{"INFO_RES", otString}, {"DOC_ID", otInteger}}},
});

// Runs the block `entry` of kLocks for document doc_id on `session`; answers its out variable
// `out`.
db::Value RunLockBlock(db::Session& session, const char* entry, const char* out, int32_t doc_id) {
  db::Query q(&session);
  kLocks.Define(q, entry);
  q.SetVariable("DOC_ID", doc_id);
  q.Execute();
  return q.GetVariable(out);
}

}  // namespace

int32_t TKernel::LockDocument(int32_t doc_id, int32_t /*doclist_id: not used*/,
                              std::string& status, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  int32_t result = kSqlError;
  try {
    db::Session& session = *SessionByRbn(rbn);
    result = static_cast<int32_t>(
        RunLockBlock(session, "Request", "LOCK_RESULT", doc_id).AsInteger());
    std::string holder;
    if (result > 0) holder = RunLockBlock(session, "Holder", "INFO_RES", doc_id).AsString();
    switch (result) {
      case 0:
        status = "установлена блокировка";
        FUsrMgr->setlockdoc(FUserNum);
        break;
      case 1:  // timeout: another session holds it
      case 2:  // deadlock
      case 4:  // this session holds it already
        status = holder;
        break;
      case 3:
        status = "ошибка параметра при установке блокировки";
        break;
      case 5:
        status = "ошибка при блокировке";
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    result = kSqlError;
    core::LogMessage(std::string("Error during LockDocument : ") + e.what(), '?');
  }
  return result;
}

int32_t TKernel::UnlockDocument(int32_t doc_id, int32_t /*doclist_id: not used*/, int32_t rbn) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    RunLockBlock(*SessionByRbn(rbn), "Release", "LOCK_RESULT", doc_id);
    return kOk;  // a lock that was not held is no failure
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Error during UnlockDocument : ") + e.what(), '?');
    return kSqlError;
  }
}

int32_t TKernel::LockCheckDocument(int32_t /*doc_id*/, int32_t /*doclist_id*/,
                                   std::string& status) {
  // Checks nothing: the lock itself refuses a second editor.
  status.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return kOk;
}

}  // namespace talvex::kernel
