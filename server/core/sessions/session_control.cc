#include "server/core/sessions/session_control.h"

#include <exception>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_state.h"

namespace talvex::core {
namespace {

const db::StatementSet kSessionControl("session control", {
    {"Probe", "select 'x' from dual"},
});

}  // namespace

TOracleSessionControl::TOracleSessionControl(int user_num, int conn_id, std::string purpose,
                                             std::shared_ptr<db::Session> warm)
    : UserNum(user_num),
      Purpose(std::move(purpose)),
      ConnId(conn_id),
      Session(warm != nullptr ? std::move(warm) : std::make_shared<db::Session>()) {
  Session->SetName(Purpose + std::to_string(UserNum));
  Session->SetThreadSafe(true);
  Session->SetRollbackOnDisconnect(true);
  Session->SetClientSession(true);
}

TOracleSessionControl::~TOracleSessionControl() {
  try {
    LogOff();
  } catch (const std::exception& e) {
    LogMessage(std::string("OSControl : Error during Destroy() : ") + e.what(), '?');
  }
}

void TOracleSessionControl::LabelAndReadSid() {
  LabelSession(*Session, "QOR", Purpose, login_ + "/" + Purpose);
  Sid = ReadSid(*Session).value_or(-1);
}

bool TOracleSessionControl::Logon(const TSConnect* service, const std::string& login) {
  login_ = login;
  try {
    // A connection id that names no service has no logon values: logging on with empty ones
    // would reach whatever database the environment points at.
    if (service == nullptr) {
      throw std::runtime_error("no database service with connection id " + std::to_string(ConnId));
    }
    service_known_ = true;
    Session->SetLogon(service->UserName, service->Password, service->ServiceName);
    if (!Session->Connected()) Session->LogOn();
    LabelAndReadSid();
    return true;
  } catch (const std::exception& e) {
    LogMessage(std::string("OSControl : Error during Logon() : ") + e.what(), '?');
    try {
      Session->LogOff();
    } catch (const std::exception&) {
      // Unconnected either way.
    }
    return false;
  }
}

void TOracleSessionControl::LogOff() {
  // First and whatever follows: a rollback that fails on a lost connection must not leave the
  // values behind for a holder's reconnection.
  Session->SetLogon("", "", "");
  if (!Session->Connected()) return;
  try {
    Session->Rollback();
    Session->LogOff();
  } catch (const std::exception& e) {
    LogMessage(std::string("OSControl : Error during LogOff() : ") + e.what(), '?');
    try {
      Session->LogOff();  // closes the connection even when its rollback fails
    } catch (const std::exception&) {
    }
  }
}

bool TOracleSessionControl::Relogon() {
  const std::string& name = Session->Name();
  try {
    if (!service_known_) {
      throw std::runtime_error("no database service with connection id " + std::to_string(ConnId));
    }
    Session->LogOn();
  } catch (const std::exception& e) {
    LogMessage("CheckConnectionSession(Logon) : " + std::string(e.what()) + " (" + name + ")", '?');
    return false;
  }
  // A new connection is a new database session: it has lost its labels and has another SID.
  try {
    LabelAndReadSid();
  } catch (const std::exception& e) {
    LogMessage("CheckConnectionSession(Label) : " + std::string(e.what()) + " (" + name + ")", '?');
  }
  return true;
}

db::ConnectionCheck TOracleSessionControl::CheckConnection(bool probe) {
  std::unique_lock lock(check_mutex_, std::defer_lock);
  if (probe) {
    lock.lock();
  } else if (!lock.try_lock()) {
    // Another caller's check is under way (a probe may wait behind a running statement): it
    // revives the session if it must, and a look without a round trip waits for nothing.
    return db::ccOK;
  }
  // Its backend was ended for a reason its user has not heard yet (backend_watch.h's end of an
  // idle session, a set-back at a call's end that failed, read before a probe so that the probe
  // is not the use that hears why): its next use tells why and leaves it unconnected, and the
  // check after that revives it.
  if (probe ? Session->CollectEndReason().has_value() : Session->EndReasonPending()) return db::ccOK;
  const auto revived = [this] { return Relogon() ? db::ccReconnected : db::ccError; };
  if (!Session->Connected()) return revived();
  if (!probe && !Session->ConnectionLost()) return db::ccOK;
  try {
    db::Query check(Session.get());
    kSessionControl.Define(check, "Probe");
    check.Execute();
    return db::ccOK;
  } catch (const db::OracleError& e) {
    const std::string& name = Session->Name();
    LogMessage("CheckConnectionSession : " + std::to_string(e.ErrorCode()) + " (" + name + ")", '?');
    try {
      Session->LogOff();
    } catch (const std::exception& off) {
      LogMessage("CheckConnectionSession(Logoff) : " + std::string(off.what()) + " (" + name + ")",
                 '?');
    }
    return revived();
  }
}

}  // namespace talvex::core
