// Transactions driven by the client: commit and rollback of the main session, numbered
// sessions, their commits and savepoints.
#include <exception>
#include <memory>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "server/core/log/client_text.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {

// Commits the main session only when registered, and nothing happens otherwise. A failing commit
// is caught and only written to the user protocol. The method returns void, so the caller cannot
// tell success from failure.
void TDocFormz::Commit() {
  if (!Registered()) return;
  try {
    MainSession()->Commit();
    WriteUserProtocol("ФМД.Завершение транзакции");
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при завершении транзакции  : ") + e.what());
  }
}

// Rolls back the main session in the same way as Commit. A failure is only logged, and nothing
// reaches the caller.
void TDocFormz::Rollback() {
  if (!Registered()) return;
  try {
    MainSession()->Rollback();
    WriteUserProtocol("ФМД.Откат транзакции");
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при откате транзакции  : ") + e.what());
  }
}

// Answers the new number on success. It answers kSessionFailure when AcquireNumberedSession
// reports false, kSqlError when it throws, and kSqlEof when the object is unregistered.
int32_t TDocFormz::DocFGetNumSession() {
  if (!Registered()) return kSqlEof;
  // With SessionCount at 3, a failed attempt for session 4 leaves the next call trying 5.
  const int32_t number = ++SessionCount;  // used up whatever happens next
  const std::string text = std::to_string(number);
  try {
    if (AcquireNumberedSession(number)) {
      WriteUserProtocol("Создана сессия " + text);
      return number;
    }
    WriteUserProtocol("Не создана сессия " + text);
    return kSessionFailure;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу создать сессию. Номер сессии " + text + " " + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

// Answers kOk when FreeNumberedSession reports true and kSessionFailure when it reports false. The
// "released" protocol line is written in both cases.
int32_t TDocFormz::DocFFreeNumSession(int32_t Num) {
  if (!Registered()) return kSqlEof;
  try {
    const int32_t RCode = FreeNumberedSession(Num) ? kOk : kSessionFailure;
    WriteUserProtocol("Сессия освобождена. Номер сессии " + std::to_string(Num));
    return RCode;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу освободить сессию. Номер сессии " + std::to_string(Num) + " " +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

// A number with no session returns silently, with nothing logged. A failing commit is only logged,
// so the caller learns nothing of either case.
void TDocFormz::CommitSession(int32_t Num) {
  if (!Registered()) return;
  try {
    bool found = false;
    const std::shared_ptr<db::Session> session = FindNumberedSession(Num, found);
    if (!found) return;
    session->Commit();
    WriteUserProtocol("Завершение транзакции.Номер сессии " + std::to_string(Num));
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при завершении транзакции  : ") + e.what());
  }
}

int32_t TDocFormz::SavePoint(const std::string& POINT_ZONE, int32_t session_num) {
  if (!Registered()) return kSqlEof;
  // Declared outside the try so that the general catch can roll back whichever session was found
  // before the failure.
  std::shared_ptr<db::Session> session;
  // Shared by both catch branches. It logs the failure, calls HandleSqlError and yields kSqlError.
  const auto failed = [&](const std::exception& e) {
    WriteUserProtocol("Не могу создать точку отката: " + core::ClientText(POINT_ZONE) + " " +
                      e.what());
    HandleSqlError(e.what());
    return kSqlError;
  };
  try {
    bool found = false;
    session = FindNumberedSession(session_num, found);
    if (!found) return kSessionFailure;
    // db::DbError is caught before std::exception. If the handlers were swapped, a refused name
    // would also roll back the whole session.
    session->Savepoint(POINT_ZONE);  // refuses any name but an identifier
    WriteUserProtocol("Установлена точка отката : " + core::ClientText(POINT_ZONE) +
                      ".Номер сессии " + std::to_string(session_num));
    return kOk;
  } catch (const db::DbError& e) {
    // Refused before the database: nothing to roll back.
    return failed(e);
  } catch (const std::exception& e) {
    // The session the savepoint was for, whichever that was.
    try {
      // The session is still null when FindNumberedSession itself threw. In that case nothing is
      // rolled back. Otherwise the whole transaction of that session is rolled back, not just back
      // to a savepoint.
      if (session != nullptr) session->Rollback();
    } catch (const std::exception&) {
      // Its next statement meets the same trouble.
    }
    return failed(e);
  }
}

int32_t TDocFormz::RollBackTo(const std::string& POINT_ZONE, int32_t session_num) {
  if (!Registered()) return kSqlEof;
  // Built before the try so that both the success line and the failure line name the same point
  // and session.
  const std::string point = core::ClientText(POINT_ZONE) + ".Номер сессии " +
                            std::to_string(session_num);
  try {
    bool found = false;
    const std::shared_ptr<db::Session> session = FindNumberedSession(session_num, found);
    if (!found) return kSessionFailure;
    session->RollbackToSavepoint(POINT_ZONE);  // refuses any name but an identifier
    WriteUserProtocol("Откат до точки : " + point);
    return kOk;
  } catch (const std::exception& e) {
    // A savepoint that does not exist leaves the transaction as it was.
    WriteUserProtocol("Не могу откатить до точки : " + point + " " + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::docformz
