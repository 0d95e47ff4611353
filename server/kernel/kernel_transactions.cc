// Transactions driven by the client: commit, rollback, savepoints, numbered sessions, the
// package-state refresh, breaking a running statement, read-only transactions.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "server/core/log/client_text.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/sessions/session_state.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

// Commits the main session FSession. A thrown error is written to the user's protocol and goes no
// further, because the method returns nothing.
void TKernel::Commit() {
  if (!Registered()) return;
  MarkActivity();
  try {
    FSession->Commit();
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при завершении транзакции  : ") + e.what());
  }
}

// Rolls back the main session. The "Откат транзакции" line is written whether or not the rollback
// threw.
void TKernel::Rollback() {
  if (!Registered()) return;
  MarkActivity();
  try {
    FSession->Rollback();
  } catch (const std::exception&) {
    // The line below says the same either way.
  }
  WriteUserProtocol("Откат транзакции");
}

int32_t TKernel::DocFGetNumSession() {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // The counter advances before the session is acquired, so every failed attempt leaves a gap.
  // With the counter at 4, a failure uses up 5 and the next call tries 6.
  const int32_t number = ++FSessionCounter;  // used up whatever happens next
  const std::string text = std::to_string(number);
  try {
    if (AcquireNumberedSession(number)) {
      WriteUserProtocol("Создана сессия " + text);
      return number;
    }
    WriteUserProtocol("Не создана сессия " + text);
    // AcquireNumberedSession answering false gives kKernelFailure. A thrown error instead gives
    // kSqlError after HandleSqlError.
    return kKernelFailure;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу создать сессию. Номер сессии " + text + " " + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFFreeNumSession(int32_t Num) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // The release line is written even when FreeNumberedSession refuses. Only the returned code
  // tells kOk from kKernelFailure.
  const int32_t RCode = FreeNumberedSession(Num) ? kOk : kKernelFailure;
  WriteUserProtocol("Сессия освобождена. Номер сессии " + std::to_string(Num));
  return RCode;
}

void TKernel::CommitSession(int32_t Num) {
  if (!Registered()) return;
  MarkActivity();
  try {
    bool found = false;
    std::shared_ptr<db::Session> session = FindNumberedSession(Num, found);
    // An unknown number returns without a protocol line. Since the method is void, the caller gets
    // no sign of it.
    if (!found) return;
    session->Commit();
    WriteUserProtocol("Завершение транзакции.Номер сессии " + std::to_string(Num));
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при завершении транзакции  : ") + e.what());
  }
}

int32_t TKernel::SavePoint(const std::string& POINT_ZONE, int32_t session_num) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    bool found = false;
    std::shared_ptr<db::Session> session = FindNumberedSession(session_num, found);
    // An unknown session number answers kKernelFailure, kept apart from the kSqlError of a
    // savepoint that throws.
    if (!found) return kKernelFailure;
    session->Savepoint(POINT_ZONE);  // refuses any name but an identifier
    WriteUserProtocol("Установлена точка отката : " + core::ClientText(POINT_ZONE) + ".Номер сессии " +
                      std::to_string(session_num));
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу создать точку отката: " + core::ClientText(POINT_ZONE) + " " +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::RollBackTo(const std::string& POINT_ZONE, int32_t session_num) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // Declared outside the try so the general catch can roll back a session found before the
  // failure. It stays null if FindNumberedSession itself threw.
  std::shared_ptr<db::Session> session;
  const std::string failed =
      "Не могу откатить до точки : " + core::ClientText(POINT_ZONE) + ".Номер сессии " +
      std::to_string(session_num);
  try {
    bool found = false;
    session = FindNumberedSession(session_num, found);
    if (!found) return kKernelFailure;
    session->RollbackToSavepoint(POINT_ZONE);
    WriteUserProtocol("Откат до точки : " + core::ClientText(POINT_ZONE) + ".Номер сессии " +
                      std::to_string(session_num));
    return kOk;
  } catch (const db::DbError& e) {
    // A name that is no identifier never reached the database: nothing to roll back.
    WriteUserProtocol(failed + " " + e.what());
    return kSqlError;
  } catch (const std::exception& e) {
    // Any other failure rolls back the whole transaction of that session, not just back to the
    // savepoint. Work done before the savepoint is lost too.
    WriteUserProtocol(failed + "- Откатываю целиком " + e.what());
    try {
      if (session != nullptr) session->Rollback();
    } catch (const std::exception&) {
      // The session's next statement meets the same trouble.
    }
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TKernel::RefreshPackages() {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    std::vector<std::shared_ptr<db::Session>> sessions;
    // Every database session of this user (FUserNum) gets its package state reset, not only the
    // main one. A failed lookup is logged and answers kKernelFailure.
    if (!Sessions().GetUserSessions(FUserNum, sessions)) {
      core::LogMessage("Error during OSCM.GetUserSessions ", '?');
      return kKernelFailure;
    }
    for (const std::shared_ptr<db::Session>& session : sessions) {
      core::ResetPackageState(*session);
    }
    return kOk;
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Error during RefreshPackages : ") + e.what(), '?');
    return kKernelFailure;
  }
}

int32_t TKernel::SessionBreakExec(int32_t rbn) {
  if (!Registered()) return kSqlEof;
  try {
    // No connection probe here: a probe would wait behind the very statement it is to break.
    std::shared_ptr<db::Session> session = FSession;
    // With rbn -1 the main session FSession is broken. Any other number first sets FSid from the
    // session named "DocFormz" plus the number (3 gives "DocFormz3"). It then takes the
    // SessionList entry named "3" if there is one, else stays on FSession. FSid appears in the
    // error log line below.
    if (rbn != -1) FSid = Sessions().GetSessionSid(FUserNum, "DocFormz" + std::to_string(rbn));
    if (rbn != -1 && SessionList) {
      for (const core::NumberedSession& entry : SessionList->Entries()) {
        if (entry.name == std::to_string(rbn)) {
          session = entry.session;
          break;
        }
      }
    }
    // A session that is not connected answers kNoSession and is not broken.
    if (!session->Connected()) {
      WriteUserProtocol("Не могу получить сессиию " + std::to_string(rbn));
      return kNoSession;
    }
    session->Break();
    WriteUserProtocol("Основная сессия прервана пользователем");
    return kOk;
  } catch (const std::exception& e) {
    FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " Error during SessionBreakExec : %s",
                             {e.what()}, ' ');
    return kKernelFailure;
  }
}

void TKernel::SetTransaction() {
  // Unlike the other methods here, this one throws instead of answering kSqlEof, and a failing
  // Execute also reaches the caller.
  if (!Registered()) throw std::runtime_error("Клиент не зарегистрирован");
  MarkActivity();
  // The statement is bound to FSession on each call, so it always sets the transaction of the main
  // session, never of a numbered one.
  statements_.QSetTransaction.SetSession(FSession.get());
  statements_.QSetTransaction.Execute();
}

}  // namespace talvex::kernel
