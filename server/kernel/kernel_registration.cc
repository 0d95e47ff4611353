// Registration, keep-alive, disconnection and the service test.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/statement_set.h"
#include "platform/orb/caller.h"
#include "platform/orb/refusal_log.h"
#include "platform/text/strings.h"
#include "server/core/tables/any_array.h"
#include "server/core/log/client_text.h"
#include "server/core/users/contact_memory.h"
#include "server/core/users/join_guard.h"
#include "server/core/log/log_file.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/known_login_store/known_login_store.h"
#include "server/core/login_throttle/login_throttle.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/packages/send_msg.h"
#include "server/core/packages/types_criteries.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/settings.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/login_handshake.h"
#include "server/kernel/new_mail.h"

namespace talvex::kernel {
namespace {

using core::TAnyArray;
using db::otInteger;
using db::otString;

// The registration's privileged steps, on a guard session (core::OnGuardSession): the
// password check answers only whether the digest matches; the user_log row is the guard's
// alone to write. sysdate named with its schema: nothing made in public stands in for it.
const db::StatementSet kGuardedLogin("guarded login", {
    {"CheckPassword",
     "select case when login_password_matches(:CT_ITEM_ID, :HANDSHAKE, :DIGEST) then 1 else 0 end"
     " as matches",
     {{"CT_ITEM_ID", otInteger}, {"HANDSHAKE", otString}, {"DIGEST", otString}}},
    {"InsertUserLog",
     "insert into user_log (ct_item_id, sid, ip, date_logon, file_name, serversid, usernum)"
     " values (:ct_item_id, :sid, :ip, oracle.sysdate(), :file_name, :serversid, :usernum)"
     " returning ulog_id into :ulog_id",
     {{"CT_ITEM_ID", otInteger}, {"SID", otInteger}, {"IP", otString}, {"FILE_NAME", otString},
      {"SERVERSID", otInteger}, {"USERNUM", otInteger}, {"ULOG_ID", otInteger}}},
});

// The login info row: one row of 13 columns.
constexpr int kInfoUserNum = 0, kInfoUserId = 1, kInfoDisplay = 2, kInfoOwner = 3,
              kInfoOwnerFullName = 4, kInfoParent = 5, kInfoParentDisplay = 6, kInfoRole = 7,
              kInfoRoleDescr = 8, kInfoWorkstations = 9, kInfoDbName = 10, kInfoRoleId = 11,
              kInfoOrg = 12;

TAnyArray NewInfoTable() {
  using core::akInteger;
  using core::akNested;
  using core::akString;
  TAnyArray info = TAnyArray::CreateTyped(
      {akInteger, akInteger, akString, akInteger, akString, akInteger, akString, akInteger,
       akString, akNested, akString, akInteger, akString},
      core::NullAware::kOn);
  info.SetCount(1);
  return info;
}

// A registration refused for the contact's objects' bound: at most one line per contact per
// 10 s (the broker's refusal log), since a client may try again and again.
void RefuseForObjects(int32_t contact_id, const std::string& line) {
  orb::Refusals().Refused("objects of contact " + std::to_string(contact_id), line);
}

int32_t IntField(const db::Query& q, const char* name) {
  return static_cast<int32_t>(q.Field(name).AsInteger());
}

std::string TextField(const db::Query& q, const char* name) { return q.Field(name).AsString(); }

}  // namespace

bool TKernel::PasswordMatches(int conn_id, int32_t ct_item_id, const std::string& digest) {
  return core::OnGuardSession(Sessions(), conn_id, [&](db::Session& guard) {
    db::Query check(&guard);
    kGuardedLogin.Define(check, "CheckPassword");
    check.SetVariable("CT_ITEM_ID", ct_item_id);
    check.SetVariable("HANDSHAKE", FHandshake);
    check.SetVariable("DIGEST", digest);
    check.Execute();
    return IntField(check, "MATCHES") == 1;
  });
}

int32_t TKernel::WriteUserLogRow(const std::string& address) {
  core::TOSCM& oscm = Sessions();
  return core::OnGuardSession(oscm, FSchemaID, [&](db::Session& guard) {
    db::Query row(&guard);
    kGuardedLogin.Define(row, "InsertUserLog");
    row.SetVariable("CT_ITEM_ID", FUserId);
    row.SetVariable("IP", address);
    row.SetVariable("SID", oscm.GetSessionSid(FUserNum, "Kernel"));
    row.SetVariable("FILE_NAME", FUsrMgr->GetLogFileName(FUserNum));
    row.SetVariable("SERVERSID", oscm.MainSid());
    row.SetVariable("USERNUM", FUserNum);
    row.Execute();
    return static_cast<int32_t>(row.GetVariable("ULOG_ID").AsInteger());
  });
}

void TKernel::ClearPreRegistration() {
  FHandshake.clear();
  FLogin.clear();
  FAddress.clear();
}

int32_t TKernel::RegisterUser(const std::string& login, const std::string& password,
                              const std::string& tcp_ip, const std::string& version,
                              int32_t checkuser, Variant& info, int32_t vc, int32_t& SchemaID,
                              const std::string& winuser, const std::string& windomain) {
  MarkActivity();
  info = Variant();
  core::TNotVisiHost* host = core::TNotVisiHost::Instance();
  if (host == nullptr || !host->ServerReady) {
    core::LogMessage("Пользователь : " + core::ClientText(login) + ". Попытка зарегистрироваться раньше времени.",
                     '!');
    return kSqlError;
  }
  if (FHandshake.empty() || FLogin != login || FAddress != tcp_ip) {
    core::LogMessage("Пользователь : " + core::ClientText(login) + ". Не пройдена предрегистрация.", '!');
    ClearPreRegistration();
    return kSqlEof;
  }

  std::string step = "1";
  bool entry_made = false;  // a failure after AddUser ends the new entry again
  // A session of the session manager's on the service the client named, lent only to
  // authenticate: the statements leave it, and it goes back, once that is over (or on return).
  std::shared_ptr<db::Session> service_session;
  db::Query* lookup = nullptr;
  int32_t schema_id = FGreetingSchemaID;  // the service this registration is for
  // The statements leave the authentication session for the current one, and the session goes
  // back to the manager.
  const auto leave_authentication = [&] {
    if (lookup != nullptr) lookup->Close();
    lookup = nullptr;
    statements_.qGetUserWSList.Close();
    statements_.PointAt(documents_session_.get());
    service_session.reset();
  };
  const auto finish = [&](int32_t status, bool keep_pre_registration) {
    leave_authentication();
    if (!keep_pre_registration) ClearPreRegistration();
    return status;
  };
  try {
    // The database service: named by description, or by id, or the main logon's.
    core::TOSCM& oscm = Sessions();
    if (schema_id == -1 && !text::Trim(FBaseName).empty()) {
      schema_id = oscm.FindConnectionByDescr(FBaseName);
    }
    if (schema_id == -2) return finish(kSqlError, true);
    if (schema_id == -1) schema_id = oscm.MainConnectionId();
    db::Session* auth = &host->MainOracleSession;
    if (schema_id >= 0) {
      service_session = oscm.ServiceSession(schema_id);
      if (service_session == nullptr || !service_session->Connected()) {
        return finish(kSqlError, true);
      }
      auth = service_session.get();
    }
    if (!auth->Connected()) auth->LogOn();
    statements_.PointAt(auth);

    // The user, by login or by Windows account.
    if (checkuser != 0 && !core::ReadWindowsLogonAllowed()) {
      core::LogMessage("Пользователь : " + core::ClientText(login) +
                           ". Вход по учетной записи Windows запрещен настройками сервера"
                           " (WindowsLogon). В регистрации отказано.",
                       '!');
      return finish(kSqlEof, false);
    }
    if (checkuser != 0) {
      lookup = &statements_.qGetUserInfoWin;
      lookup->SetVariable("WINUSER", winuser);
      lookup->SetVariable("WINDOMAIN", windomain);
    } else {
      lookup = &statements_.qGetUserInfo;
      lookup->SetVariable("LOGIN", login);
    }
    lookup->Execute();
    // Guessing is delayed per login at the connection's peer address and per address, never
    // by the address a client says it has (login_throttle.h).
    const std::string peer = orb::CallerHost();
    if (lookup->Eof()) {
      if (checkuser == 1) return finish(kSqlEof, true);
      // A name that names no one counts as a wrong password does: no answer tells whether a
      // login exists.
      core::LoginAttempt attempt =
          checkuser == 0
              ? core::ServerLoginThrottles().Begin("login:" + text::UpperCase(login),
                                                   core::ClientText(login), peer)
              : core::ServerLoginThrottles().Begin(
                    "windows:" + text::UpperCase(windomain) + "\\" + text::UpperCase(winuser),
                    core::ClientText(windomain) + "\\" + core::ClientText(winuser), peer);
      if (attempt.Admitted()) {
        attempt.Failed();
        core::LogMessage("Пользователь : " + core::ClientText(login) + ". В регистрации отказано.", '!');
      }
      return finish(kSqlEof, false);
    }
    const std::string stored_login = TextField(*lookup, "LOGIN");
    const int32_t winlogon = IntField(*lookup, "WINLOGON");
    if (checkuser == 1 && winlogon == 0) return finish(kSqlEof, true);
    const bool windows_vouches = checkuser == 1 && winlogon == 1 &&
                                 text::SameText(winuser, TextField(*lookup, "WINUSER")) &&
                                 text::SameText(windomain, TextField(*lookup, "WINDOMAIN"));
    if (!windows_vouches) {
      // Counted per contact of the service at the peer address, whichever road and spelling
      // named it. A delayed contact or address is refused before its password is looked at;
      // the addresses where the service's contacts logged in before a restart are known first.
      const int32_t contact = IntField(*lookup, "CT_ITEM_ID");
      core::LoadKnownLogins(oscm, schema_id);
      core::LoginAttempt attempt =
          core::ServerLoginThrottles().Begin(core::ContactLoginKey(schema_id, contact), stored_login, peer);
      if (!attempt.Admitted()) return finish(kSqlEof, false);
      // The database compares the digest with the stored password's and answers only whether
      // they match; a contact without a stored password never matches.
      if (!PasswordMatches(schema_id, contact, password)) {
        attempt.Failed();
        core::LogMessage("Пользователь : " + stored_login + ". В регистрации отказано.", '!');
        return finish(kSqlEof, false);
      }
      attempt.Succeeded();
      core::StoreKnownLogin(oscm, schema_id, contact, peer);
    }
    if (windows_vouches) {
      core::LogMessage("Пользователь : " + stored_login + ". Вход по учетной записи Windows " +
                           core::ClientText(windomain) + "\\" + core::ClientText(winuser) +
                           " без пароля.",
                       '!');
    }

    // The version check comes before anything is made for the client, so that a client of
    // another major.minor leaves nothing behind.
    statements_.qGetSchemaVersion.Execute();
    const std::string schema_version = statements_.qGetSchemaVersion.Eof()
                                           ? std::string(kClientVersion)
                                           : TextField(statements_.qGetSchemaVersion, "SCHEMA_VERSION");
    statements_.qGetSchemaVersion.Close();
    if (MajorMinor(version) != MajorMinor(schema_version) && (vc & 0xFF) != 0) {
      core::LogMessage(
          "Пользователь : " + core::ClientText(login) + ". Версия клиентского ПО не совпадает.", '!');
      return finish(kMajorMinorMismatch, true);
    }

    // The contact's live objects are bounded: a refusal leaves nothing behind, and the
    // greeting stands for a try once one of them has gone.
    std::optional<call::ObjectPlace> place =
        core::ContactObjectPlace(IntField(*lookup, "CT_ITEM_ID"), object_place_);
    if (!place) {
      RefuseForObjects(IntField(*lookup, "CT_ITEM_ID"),
                       "Пользователь : " + stored_login + ". В регистрации отказано: " +
                           core::ContactObjectsRefusal() + ".");
      return finish(kSqlEof, true);
    }

    // A registration made before by this object ends here: its session is not overwritten
    // while its entry goes on.
    ReleaseOwnRegistration();
    FSchemaID = schema_id;
    TAnyArray table = NewInfoTable();
    FUserId = IntField(*lookup, "CT_ITEM_ID");
    step = "2";
    const int32_t mail_count = CountNewMail(*auth, FUserId, kSentMessageKind);

    FUserNum = FUsrMgr->AddUser(FUserId, stored_login, TextField(*lookup, "DISPLAY"),
                                TextField(*lookup, "ROLE_DESCR"), mail_count, tcp_ip);
    if (FUserNum < 0) throw std::runtime_error("Пользователь не добавлен в список клиентов");
    shared_user_num_ = FUserNum;
    entry_made = true;
    FUsrMgr->SetPeerHost(FUserNum, peer);
    FUsrMgr->SetRoleId(FUserNum, IntField(*lookup, "ROLE_ID"));
    SchemaID = oscm.GetUserConnection(FUserNum, FSchemaID);
    host->UpdateTrayHint();

    table.SetValue(0, kInfoUserNum, FUserNum);
    table.SetValue(0, kInfoUserId, FUserId);
    table.SetValue(0, kInfoDisplay, TextField(*lookup, "DISPLAY"));
    table.SetValue(0, kInfoOwner, IntField(*lookup, "OWNER"));
    table.SetValue(0, kInfoOwnerFullName, TextField(*lookup, "OWNER_FULLNAME"));
    table.SetValue(0, kInfoParent, IntField(*lookup, "PARENT"));
    table.SetValue(0, kInfoParentDisplay, TextField(*lookup, "PARENT_DISPLAY"));
    table.SetValue(0, kInfoRole, IntField(*lookup, "ROLE"));
    table.SetValue(0, kInfoRoleDescr, TextField(*lookup, "ROLE_DESCR"));
    table.SetValue(0, kInfoRoleId, IntField(*lookup, "ROLE_ID"));
    table.SetValue(0, kInfoOrg, TextField(*lookup, "ORG"));
    table.SetValue(0, kInfoDbName, TextField(*lookup, "DBNAME"));
    TAnyArray& workstations = table.GetNested(0, kInfoWorkstations);
    workstations.SetTypes({core::akInteger, core::akInteger});
    statements_.qGetUserWSList.SetVariable("CT_ITEM_ID", FUserId);
    for (statements_.qGetUserWSList.Execute(); !statements_.qGetUserWSList.Eof();
         statements_.qGetUserWSList.Next()) {
      workstations.AddRow({IntField(statements_.qGetUserWSList, "WS_CODE"),
                           IntField(statements_.qGetUserWSList, "AUTORUN")});
    }
    // The authentication is over: the service's session goes back at once to the logins that
    // wait for it, not after the client's own session is made.
    const std::string auth_name = auth->Name();
    leave_authentication();
    WriteUserProtocol("Пользователь : " + stored_login + ". Регистрация под номером " +
                      std::to_string(FUserNum) + ".");

    FSession = oscm.GetSession(FUserNum, "Kernel", FSchemaID);
    if (FSession == nullptr) throw std::runtime_error("Сессия Kernel не получена");
    shares_registration_ = false;
    WriteUserProtocol("Пользователь : " + stored_login + ". Номер версии сервера " +
                      schema_version + " .");

    step = "3";
    const int32_t ulog_id = WriteUserLogRow(tcp_ip);
    FUsrMgr->SetUlogId(FUserNum, ulog_id);
    // For display alone (v$session): nothing decides by a session's labels.
    SetActionName(std::to_string(ulog_id), *FSession);
    WriteUserProtocol("Сессия получена: " + auth_name);

    PrepareRegisteredState();  // the lookup's row is gone from here on
    info = table.SaveToVariant(true);

    // DOCUMENTS.REGISTER_USER (regime 1) and the two statuses' ids: one round trip.
    db::Query& registration = statements_.qLoginRegisterUser;
    registration.SetVariable("USER_ID", FUserId);
    registration.SetVariable("KEY", FSession->LogOnKey());
    registration.Execute();
    FStatusCreated = IntField(registration, "STATUS_CREATED");
    FStatusReceived = IntField(registration, "STATUS_RECEIVED");
    registration.Close();

    WriteUserProtocol("Пользователь : " + stored_login + ". Номер версии сервера " +
                      schema_version + " ." + ". Номер версии клиента " +
                      core::ClientText(version) + " .");
    object_place_ = std::move(*place);
    NoteRegistered(object_place_.holder());
    return finish(schema_version != version && (vc & 0xFF) != 0 ? kVersionMismatch : kOk, false);
  } catch (const std::exception& e) {
    core::LogMessage("Ошибка при регистрации пользователя " + core::ClientText(login) + " (" +
                         std::to_string(FUserId) + ") Схема:" + std::to_string(schema_id) +
                         " Шаг = " + step + " : " + e.what(),
                     '?');
    if (entry_made) ReleaseOwnRegistration();
    info = Variant();
    return finish(kSqlError, false);
  }
}

void TKernel::ReleaseOwnRegistration() {
  if (!shares_registration_ && FUsrMgr->IsActiveUser(FUserNum, FUserId)) {
    FUsrMgr->DropUser(FUserNum, false);
  }
  ForgetSessions();
  SessionList.reset();
  shares_registration_ = false;
}

void TKernel::PrepareRegisteredState() {
  db::Session* session = FSession.get();
  pkgDocuments = core::WrapperOn<core::TDocumentsPackage>(session);
  pkgResources = core::WrapperOn<core::TResourcesPkg>(session);
  pkgHierarchy = core::WrapperOn<core::TPkgHierarchy>(session);
  pkgValues = core::WrapperOn<core::TPkgValues>(session);
  pkgXml = core::WrapperOn<core::TPkgXml>(session);
  pkgProperties = core::WrapperOn<core::TPkgProperties>(session);
  pkgXmlRepl = core::WrapperOn<core::TPkgXmlRepl>(session);
  pkgSendMsg = core::WrapperOn<core::TSendMsg>(session);
  pkgTypesCriteries = core::WrapperOn<core::TTypesCriteries>(session);
  pkgMdbReport = core::WrapperOn<core::TPkgMdbReport>(session);
  SessionList.emplace(static_cast<core::NumberedSessionOwner&>(*this));
  AnalyticsQuery = std::make_unique<db::Query>(FSession.get());
  SearchPool = search::NewStatementPool(21, 1000, session);
  ValuePool = search::NewStatementPool(21, 1100, session);
  documents_session_ = FSession;
  PointAtCurrent(FSession);
  FSid = 0;
}

int32_t TKernel::RegisterUserL(int32_t userid, int32_t usernum, int32_t IDConnection) {
  MarkActivity();
  try {
    // The road has no password: it may only join a client that is registered now as that very
    // user, from the host of that client's kernel connection.
    const std::string caller = orb::CallerHost();
    switch (core::CheckJoin(*FUsrMgr, usernum, userid, caller)) {
      case core::JoinVerdict::kJoin:
        break;
      case core::JoinVerdict::kBlocked:
        return kSqlEof;
      case core::JoinVerdict::kRefused:
        core::LogMessage("Пользователь " + std::to_string(userid) +
                             ". Регистрация плагина отклонена: номер " + std::to_string(usernum) +
                             " не принадлежит активному клиенту этого пользователя на адресе " +
                             (caller.empty() ? std::string("(неизвестен)") : caller) + ".",
                         '!');
        return kSqlEof;
    }
    std::optional<call::ObjectPlace> place = core::ContactObjectPlace(userid, object_place_);
    if (!place) {
      RefuseForObjects(userid, "Пользователь " + std::to_string(userid) +
                                   ". Регистрация плагина отклонена: " +
                                   core::ContactObjectsRefusal() + ".");
      return kSqlEof;
    }
    if (usernum != FUserNum) ReleaseOwnRegistration();
    const bool own_entry = FSession != nullptr && !shares_registration_;
    FUserId = userid;
    FUserNum = usernum;
    shared_user_num_ = FUserNum;
    FSchemaID = IDConnection > 0 ? IDConnection : 0;
    std::shared_ptr<db::Session> session = Sessions().GetSession(FUserNum, "Kernel", FSchemaID);
    if (session == nullptr) throw std::runtime_error("Сессия Kernel не получена");
    FSession = session;
    shares_registration_ = !own_entry;
    statements_.PointAt(FSession.get());
    object_place_ = std::move(*place);
    NoteRegistered(object_place_.holder());
    return kOk;
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Ошибка при регистрации плагина : ") + e.what(), '?');
    return kSqlError;
  }
}

void TKernel::DisconnectUser() {
  MarkActivity();
  try {
    FUsrMgr->DropUser(FUserNum, false);
    if (core::TNotVisiHost* host = core::TNotVisiHost::Instance()) host->UpdateTrayHint();
    if (FSession != nullptr) Sessions().FreeSession(FUserNum, "Kernel");
    ForgetSessions();
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Ошибка при отключении пользователя  : ") + e.what(), '?');
  }
}

int32_t TKernel::UserNotification() {
  // Beside the object's running call (RunsBeside): only the registry and the session manager,
  // which lock themselves, through the user number kept for other threads; the object's own
  // fields are that call's. An ended registration's sessions are forgotten by the next call
  // (Registered()).
  const int32_t user_num = shared_user_num_;
  try {
    const int32_t result = FUsrMgr->NotifyByUser(user_num);
    if (result != 0) return result;
    // Every session the manager holds for the client, its "Kernel" one too: nothing else
    // revives them when the database restarted while the client was idle (its objects' calls
    // would fail for good). None is checked with a round trip unless it knows its connection
    // is lost, so a healthy keep-alive stays cheap (a thousand clients call it ten times a
    // second), and none is waited for.
    const auto report = [&](const std::string& name, int sid, db::ConnectionCheck check) {
      FUsrMgr->SQLUser(
          user_num,
          check == db::ccReconnected
              ? "Kernel.UserNotification(ccReconnected) : Session reconnected successfuly " + name
              : "Kernel.UserNotification(ccError) : Error during reconnect session " + name,
          sid, false);
    };
    Sessions().KeepAliveCheck(user_num, report);
    return result;
  } catch (const std::exception& e) {
    core::LogMessage(std::string("Ошибка при получении оповещения от пользователя. "
                                 "FUsrMgr.NotifyByUser(FUserNum). : ") +
                         e.what(),
                     '?');
    return kSqlError;
  }
}

int32_t TKernel::CheckSchemaID(int32_t ID) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return Sessions().TestConnection(ID) ? kOk : kKernelFailure;
}

}  // namespace talvex::kernel
