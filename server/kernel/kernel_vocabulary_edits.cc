// Editing vocabularies: entries added, changed, deleted and swapped (each committed on the
// session it ran on and audited), and the import of entries (left to the client's commit).
// They run on the current session.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// The contact a deletion acts as in DOCUMENTS (a fixed id of the schema), and its regime.
constexpr int32_t kVocabularyDeleter = 5056;
// Passed with kVocabularyDeleter to Documents().RegisterUser before a deletion.
constexpr int32_t kDeleterRegime = 2;

// A code as the client sent it: a number, a text the database reads as one, or none.
db::Value CodeValue(const Variant& code) {
  // Empty or Null binds a null value. A numeric Variant binds as a 64-bit integer, and any other
  // as its text.
  if (code.IsEmpty() || code.IsNull()) return db::Value();
  if (code.IsNumeric()) return db::Value(static_cast<long long>(code.ToInt64()));
  return db::Value(code.ToString());
}

}  // namespace

// Commits the session the query ran on. The add, change, delete and swap operations go through
// here, while vocInsertValueData and vocEmpty execute without it.
void TKernel::RunAndCommit(db::Query& query) {
  query.Execute();
  query.GetSession()->Commit();
}

// Audit entries carry -1 as the document id and the vocabulary name as their text.
void TKernel::AuditVocabulary(const std::string& action, const std::string& vocab_name) {
  FUsrMgr->LogUser(FUserNum, action, -1, FSession.get(), vocab_name);
}

int32_t TKernel::vocInsertValue(const std::string& vocab_name, int32_t parent, int32_t& code,
                                int32_t& value_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.QvocInsertValue;
  try {
    q.SetVariable("VOCAB_NAME", vocab_name);
    q.SetVariable("PARENT", parent);
    RunAndCommit(q);
    // The new entry's code and id are read from the query's variables only after the commit. If
    // Execute or Commit throws, the caller's code and value_id are left as they were.
    code = static_cast<int32_t>(q.GetVariable("CODE").AsInteger());
    value_id = static_cast<int32_t>(q.GetVariable("VALUE_ID").AsInteger());
    AuditVocabulary("Vocabs. Добавлен новый код " + std::to_string(value_id), vocab_name);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("52. Ошибка при добавлении записи в словарь : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::vocUpdateValue(const std::string& vocab_name, const Variant& code,
                                int32_t value_id, int32_t parent, int32_t value_access_type,
                                const std::string& name, const std::string& value) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.QvocUpdateValue;
  try {
    // The code may be bound as null, as a number or as text, depending on what the client sent.
    q.SetVariable("CODE", CodeValue(code));
    q.SetVariable("PARENT", parent);
    q.SetVariable("VALUE_ACCESS_TYPE", value_access_type);
    q.SetVariable("NAME", name);
    q.SetVariable("VALUE", value);
    q.SetVariable("VALUE_ID", value_id);
    q.SetVariable("VOCAB_NAME", vocab_name);
    RunAndCommit(q);
    AuditVocabulary("Vocabs. Изменен код " + std::to_string(value_id), vocab_name);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("53. Ошибка при изменении записи в словаре : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::vocDeleteValue(const std::string& vocab_name, int32_t value_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.QvocDeleteValue;
  int32_t res = kOk;
  try {
    // The session acts as the fixed deleter contact for the deletion itself.
    Documents().RegisterUser(kVocabularyDeleter, kDeleterRegime);
    q.SetVariable("VALUE_ID", value_id);
    q.SetVariable("VOCAB_NAME", vocab_name);
    RunAndCommit(q);
    AuditVocabulary("Vocabs. Удален код " + std::to_string(value_id), vocab_name);
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("54. Ошибка при удалении записи из словаря : ") + e.what());
    res = kSqlError;
  }
  // The session acts for the client again, whatever became of the deletion.
  try {
    // Runs whether or not the deletion succeeded. An error here also yields kSqlError and is
    // passed to HandleSqlError.
    RegisterInDocuments();
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("54. Ошибка при удалении записи из словаря : ") + e.what());
    HandleSqlError(e.what());
    res = kSqlError;
  }
  return res;
}

// Swaps the codes of two entries and commits. Unlike the other edits, it writes no audit entry.
int32_t TKernel::vocExchangeValue(const std::string& vocab_name, int32_t code1, int32_t code2) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.qVocExchangeValue;
  try {
    q.Close();
    q.SetVariable("VOCAB_NAME", vocab_name);
    q.SetVariable("CODE_1", code1);
    q.SetVariable("CODE_2", code2);
    RunAndCommit(q);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("55. Ошибка при обмене кодов двух элементов словаря : ") +
                      e.what());
    return kSqlError;
  }
}

// Nothing in this method commits, so the imported entry stays in the caller's transaction.
int32_t TKernel::vocInsertValueData(const std::string& vocab_name, int32_t parent, int32_t code,
                                    const std::string& value, const std::string& value_name,
                                    int32_t regime_update, int32_t /*regime_ident: not used*/) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // Regimes: 0 inserts even a duplicate code, 1 replaces the entry, 2 keeps it, 3 and above
  // insert without looking.
  if (regime_update < 3) {
    int64_t count = 0;
    db::Query& check = statements_.QVocCheckCode;
    try {
      check.Close();
      check.SetVariable("CODE", code);
      check.SetVariable("VOCAB_NAME", vocab_name);
      check.Execute();
      // count is the number of entries in the vocabulary that already hold this code.
      count = check.Field(0).AsInteger();
      check.Close();
    } catch (const std::exception& e) {
      WriteUserProtocol(std::string("57. Не могу проверить код значения в словаре : ") + e.what());
      return kSqlError;
    }
    // Regime 2 with an existing code answers kOk without inserting anything.
    if (count > 0 && regime_update == 2) return kOk;
    // Regime 1 deletes the entries holding the code and then falls through to the insert. Regime 0
    // inserts alongside them.
    if (count > 0 && regime_update == 1) {
      try {
        db::Query& del = statements_.QVocDeleteCode;
        del.SetVariable("CODE", code);
        del.SetVariable("VOCAB_NAME", vocab_name);
        del.Execute();
      } catch (const std::exception& e) {
        WriteUserProtocol(std::string("56. Ошибка при добавлении данных в словарь : ") + e.what());
        return kSqlError;
      }
    }
  }
  db::Query& q = statements_.QVocInsertValueData;
  try {
    q.SetVariable("VOCAB_NAME", vocab_name);
    q.SetVariable("CODE", code);
    q.SetVariable("PARENT", parent);
    q.SetVariable("VALUE", value);
    q.SetVariable("NAME", value_name);
    q.Execute();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("56. Ошибка при добавлении данных в словарь : ") + e.what());
    return kSqlError;
  }
}

// Empties the vocabulary without committing, leaving the commit to the client as
// vocInsertValueData does.
int32_t TKernel::vocEmpty(const std::string& vocab_name) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.QVocEmpty;
  try {
    q.SetVariable("VOCAB_NAME", vocab_name);
    q.Execute();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("58. Ошибка при очистке словаря : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
