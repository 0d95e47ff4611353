/*
 * Serves the vocabulary catalogue for one registered client, running each operation through Run on
 * the client's session. The writers that change vocab_vocabs commit inside their own bodies, while
 * VocSyncDescr and VocClear run schema blocks and leave their work uncommitted. On failure Run
 * writes the numbered text and message to the client's protocol through the users registry,
 * rolling back only when the caller asks. Execute covers the statements that take a single bound
 * variable.
 */
#include "server/directory/vocs_manager.h"

#include <exception>
#include <memory>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/directory/directory_steps.h"

namespace talvex::directory {
namespace {

using db::otInteger;
using db::otString;

// GetVocList skips ids of 0 and below and sorts by name. InsertVoc's returning clause fills
// VOCAB_ID. UpdateAccess only ever sets access type 1.
const db::StatementSet kVocabularies("vocabulary catalogue", {
    {"GetVocList",
     "select vocab_id, vocab_name, vocab_descr, vocab_access_type, used_type from vocab_vocabs"
     " where vocab_id > 0 order by vocab_name"},
    {"InsertVoc",
     "insert into vocab_vocabs (vocab_name, vocab_descr) values (:VOCAB_NAME, :VOCAB_DESCR)"
     " returning vocab_id into :VOCAB_ID",
     {{"VOCAB_NAME", otString}, {"VOCAB_DESCR", otString}, {"VOCAB_ID", otInteger}}},
    {"DeleteVoc", "delete vocab_vocabs where vocab_id = :VOCAB_ID", {{"VOCAB_ID", otInteger}}},
    {"UpdateVoc",
     "update vocab_vocabs set vocab_name = :VOCAB_NAME, vocab_descr = :VOCAB_DESCR"
     " where vocab_id = :VOCAB_ID",
     {{"VOCAB_NAME", otString}, {"VOCAB_DESCR", otString}, {"VOCAB_ID", otInteger}}},
    {"UpdateAccess",
     "update vocab_vocabs set vocab_access_type = 1 where vocab_id = :VOCAB_ID",
     {{"VOCAB_ID", otInteger}}},
    // Blocks, never bare selects: a select opens no transaction, and the work must wait for
    // the client's commit.
    {"VocClear", "begin vocabs_clear(:VOC_NAME); end;", {{"VOC_NAME", otString}}},
    {"VocSync", "begin vocabs_sync_descr(:VOC_NAME); end;", {{"VOC_NAME", otString}}},
    {"FmdVocabs",
     "select dkp.dockind_id, dkp.docprop_name, v.value, v.name"
     "  from doc_kind_properties dkp, vocabs v"
     " where dkp.docprop_object = :VOC_NAME and v.value_id = dkp.dockind_id",
     {{"VOC_NAME", otString}}},
});

// Access 1 is the only access type the catalogue sets.
constexpr int32_t kAccessType = 1;

// Runs the statement with the variable set.
void Execute(db::Session& session, const char* statement, const char* variable,
             const db::Value& value) {
  // The statement must take exactly one variable, named by variable, for this helper to bind it
  // fully.
  db::Query q(&session);
  kVocabularies.Define(q, statement);
  q.SetVariable(variable, value);
  q.Execute();
}

}  // namespace

// Unlike the contacts' Write, Run never commits; bodies that change data call Commit themselves. A
// rollback happens only when rollback is true. When UsrMgr() is null the failure is written
// nowhere, but kFailed is still returned.
template <class Body>
int32_t TVocsManager::Run(const char* failure, bool rollback, Body&& body) {
  if (!registration_.Registered()) return kNotFound;
  const std::shared_ptr<db::Session> session = registration_.session();
  try {
    return body(*session);
  } catch (const std::exception& e) {
    if (rollback) RollBack(*session);
    if (core::UsrMgr() != nullptr) {
      core::UsrMgr()->SQLUser(registration_.user_num(), std::string(failure) + e.what(), -1, false);
    }
    return kFailed;
  }
}

int32_t TVocsManager::GetVocList(Variant& list) {
  return Run("200. SQL Ошибка при получении списка словарей : ", false, [&](db::Session& s) {
    db::Query q(&s);
    kVocabularies.Define(q, "GetVocList");
    return ListOrNotFound(
        q, {core::akInteger, core::akString, core::akString, core::akByte, core::akByte}, list);
  });
}

// The insert and the optional access update share a single commit. For example, access 1 runs
// UpdateAccess on the new id, while access 0 or 2 leaves the stored default. vocab_id is assigned
// only after the commit returns.
int32_t TVocsManager::InsertVoc(const std::string& name, const std::string& descr, int32_t access,
                                int32_t& vocab_id) {
  return Run("201. SQL Ошибка при добавлении словаря : ", false, [&](db::Session& s) {
    db::Query q(&s);
    kVocabularies.Define(q, "InsertVoc");
    q.SetVariable("VOCAB_NAME", name);
    q.SetVariable("VOCAB_DESCR", descr);
    q.Execute();
    // The id must be read here because UpdateAccess needs it before the commit.
    const int32_t id = static_cast<int32_t>(q.GetVariable("VOCAB_ID").AsInteger());
    if (access == kAccessType) Execute(s, "UpdateAccess", "VOCAB_ID", id);
    s.Commit();
    vocab_id = id;
    return kOk;
  });
}

// This is the only operation that asks Run to roll back on failure, so a failed rename or access
// update is discarded together with the client's other pending work on the session.
int32_t TVocsManager::UpdateVoc(int32_t vocab_id, const std::string& name, const std::string& descr,
                                int32_t access) {
  return Run("203. SQL Ошибка при изменении словаря : ", true, [&](db::Session& s) {
    db::Query q(&s);
    kVocabularies.Define(q, "UpdateVoc");
    q.SetVariable("VOCAB_NAME", name);
    q.SetVariable("VOCAB_DESCR", descr);
    q.SetVariable("VOCAB_ID", vocab_id);
    q.Execute();
    if (access == kAccessType) Execute(s, "UpdateAccess", "VOCAB_ID", vocab_id);
    s.Commit();
    return kOk;
  });
}

// This is a single delete committed at once. Rows elsewhere that refer to the vocabulary are not
// touched here.
int32_t TVocsManager::DeleteVoc(int32_t vocab_id) {
  return Run("202. SQL Ошибка при удалении словаря : ", false, [&](db::Session& s) {
    Execute(s, "DeleteVoc", "VOCAB_ID", vocab_id);
    s.Commit();
    return kOk;
  });
}

// No Commit is issued, so the block's changes wait for the client's next commit on this shared
// session, or are dropped by a rollback.
int32_t TVocsManager::VocSyncDescr(const std::string& voc_name) {
  return Run("206. SQL Ошибка при синхронизации с ФМД : ", false, [&](db::Session& s) {
    Execute(s, "VocSync", "VOC_NAME", voc_name);
    return kOk;
  });
}

// Like VocSyncDescr, this leaves the procedure's work pending on the session and commits nothing.
int32_t TVocsManager::VocClear(const std::string& voc_name) {
  return Run("206. SQL Ошибка при сжатиии словаря : ", false, [&](db::Session& s) {
    Execute(s, "VocClear", "VOC_NAME", voc_name);
    return kOk;
  });
}

// The statement pairs each document kind property whose docprop_object equals voc_name with the
// vocabs row whose value_id is that kind's id. All four columns come back as kind id, property
// name, value and name.
int32_t TVocsManager::GetFmdVocabs(const std::string& voc_name, Variant& list) {
  return Run(
      "209. SQL Ошибка при получении списка типов ФМД в которых используется данный "
      "словарь : ",
      false, [&](db::Session& s) {
        db::Query q(&s);
        kVocabularies.Define(q, "FmdVocabs");
        q.SetVariable("VOC_NAME", voc_name);
        return ListOrNotFound(q, {core::akInteger, core::akString, core::akString, core::akString},
                              list);
      });
}

}  // namespace talvex::directory
