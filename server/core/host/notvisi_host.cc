#include "server/core/host/notvisi_host.h"

#include <signal.h>

#include <chrono>
#include <exception>
#include <optional>

#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/db/statement_set.h"
#include "platform/text/format.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_state.h"
#include "server/core/settings/settings.h"
#include "server/core/host/shutdown_watchdog.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/sessions/role_settings_log.h"

namespace talvex::core {
namespace {

std::atomic<TNotVisiHost*> instance{nullptr};

const db::StatementSet kHost("host", {
    {"Version", "select * from v$version"},
    // With the session's registration key: the labels' table is the server's own to sweep.
    {"ForgetEndedLabels", "select compat.forget_ended_labels(:KEY)", {{"KEY", db::otString}}},
});

// How often the labels of ended sessions are forgotten: their rows cost nothing but room, and
// finding them reads every backend's activity.
constexpr std::chrono::seconds kLabelSweepPeriod{60};

// A literal rather than a static string: the shut-down watchdog may write it while the
// process's static objects are destroyed.
constexpr char kStars[] =
    "********************************************************************************";
static_assert(sizeof kStars == 81);

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "?";
  }
}

}  // namespace

std::string DatabaseVersion(db::Session& session) {
  db::Query q(&session);
  kHost.Define(q, "Version");
  q.Execute();
  if (q.Eof()) return "";
  std::string version = q.Field(0).AsString();
  return version.substr(0, std::min(version.find_first_of("\r\n"), version.find(" -")));
}

TNotVisiHost::TNotVisiHost(host::EventLoop& loop, HostUsers* users, HostSessions* sessions)
    : loop_(loop), users_(users), sessions_(sessions) {
  TakeRegistrationKeysAtLogOn();
  LogClearedRoleSettings();
  MainOracleSession.SetName("MainOracleSession");
  MainOracleSession.SetThreadSafe(true);
  MainOracleSession.SetRollbackOnDisconnect(true);
  loop_.SetTimer(std::chrono::milliseconds(1000), [this] { NotifyTick(); });
  loop_.OnStopSignal([this](int signal) {
    if (CloseQuery(signal)) {
      Shutdown();
      loop_.Quit();
    }
  });
  instance = this;
}

TNotVisiHost::~TNotVisiHost() {
  loop_.EnableTimer(false);
  loop_.SetTimer(std::chrono::milliseconds(1000), nullptr);
  loop_.OnStopSignal(nullptr);
  instance = nullptr;
}

TNotVisiHost* TNotVisiHost::Instance() { return instance; }

void TNotVisiHost::Startup() {
  LogMessageFmt("Инициализация сервера %s", {kServerName});
  ServerReady = false;
  {
    std::lock_guard lock(tray_mutex_);
    tray_hint_ = text::Format("Сервер %s", {kServerName});
  }
  SetTrayIcon(false);
  LogMessage("");
  LogMessage(kStars);
  LogMessageFmt("ЗАПУСК сервера %s", {kServerName});
  WarnIfSettingsExposed();
  // Every log-on from here on (the main session's, the clients' sessions) gives up on a
  // database that accepts and never answers.
  db::SetConnectTimeoutSeconds(ReadConnectTimeoutSeconds());
  // No result read for a call or a report job takes more of the process's memory than these,
  // nor one user's calls more than their share, nor a client's statement more time.
  db::SetMaxResultBytes(ReadMaxResultBytes());
  call::SetMemoryBytes(ReadResultMemoryBytes());
  call::SetHolderSharePercent(ReadContactMemoryPercent());
  db::SetClientStatementSeconds(ReadClientStatementSeconds());

  // A settings file that cannot be read, is refused or lacks the key leaves the server in
  // Starting, as a missing key does, with one message that says which file and why.
  std::string service_name, user_name, password;
  if (const SettingsFault fault = MainKeyFault();
      !fault.logged.empty() || !ReadMainLogon(service_name, user_name, password)) {
    LogMessage("Не прописаны данные для запуска сервера" + (fault.logged.empty() ? "" : ": " + fault.logged),
               '?');
    startup_fault_ = fault.said.empty() ? "the settings hold no main logon" : fault.said;
    return;
  }
  // The service name may be a connection string holding a password: the log gets it masked.
  const std::string service_for_log = ServiceNameForLog(service_name);
  try {
    MainOracleSession.SetLogon(user_name, password, service_name);
    LogMessageFmt("Идет соединение с базой %s ...", {service_for_log});
    MainOracleSession.LogOn();
    LogMessageFmt("Установлена связь с базой %s", {service_for_log});

    LabelMainSession();

    LogMessage(
        "Установлено соединение с " + DatabaseVersion(MainOracleSession) + " на " + service_for_log,
        'O');
    SetTrayIcon(true);
  } catch (const std::exception& e) {
    LogMessage(
        "Ошибка при подключении к Oracle : (" + service_for_log + "," + user_name + ")" + e.what(),
        '?');
    startup_fault_ = "the main logon (" + service_for_log + ", " + user_name + ") failed: " + e.what();
    return;
  }

  try {
    main_sid_ = -100;
    if (sessions_ != nullptr) sessions_->SetMainSid(main_sid_);
    ReadMainSid();
    ServerReady = true;
  } catch (const std::exception& e) {
    LogMessage(std::string("Ошибка при чтении SID основной сессии : ") + e.what(), '?');
    startup_failed_ = true;
    startup_fault_ = std::string("reading the main session's SID failed: ") + e.what();
    try {
      MainOracleSession.LogOff();
    } catch (const std::exception&) {
      // The close below logs the session off again if it can.
    }
    Shutdown();
    loop_.Quit();
    return;
  }
  loop_.EnableTimer(true);
}

void TNotVisiHost::NotifyTick() {
  try {
    if (users_ != nullptr) {
      int dropped = users_->DropDeadUsers();
      users_->IncrementTicks();
      if (dropped > 0) UpdateTrayHint();
    }
  } catch (const std::exception& e) {
    LogMessage(std::string("Ошибка при DropDeadUsers() : ") + e.what(), '?');
  }
  for (const auto& [name, step] : tick_steps_) {
    try {
      step();
    } catch (const std::exception& e) {
      LogMessage("Ошибка при " + name + " : " + e.what(), '?');
    }
  }

  try {
    switch (MainOracleSession.CheckConnection(true)) {
      case db::ccError:
        SetTrayIcon(false);
        LogMessage("Нет связи с Oracle", '!');
        break;
      case db::ccReconnected:
        SetTrayIcon(true);
        LogMessage("Восстановлено соединение с " + DatabaseVersion(MainOracleSession), 'O');
        // A new backend: without its labels the server list and the user lists miss this
        // server, and registrations would write the old SID.
        LabelMainSession();
        ReadMainSid();
        break;
      case db::ccOK:
        break;
    }
    ForgetEndedLabels();
  } catch (const std::exception& e) {
    SetTrayIcon(false);
    try {
      MainOracleSession.LogOff();
    } catch (const std::exception&) {
      // Disconnected either way; the next tick logs on again.
    }
    LogMessage(std::string("Ошибка при проверке соединения с Oracle : ") + e.what(), '?');
  }
}

void TNotVisiHost::ForgetEndedLabels() {
  const auto now = std::chrono::steady_clock::now();
  if (!MainOracleSession.Connected() || now - labels_forgotten_ < kLabelSweepPeriod) return;
  labels_forgotten_ = now;
  db::Query q(&MainOracleSession);
  kHost.Define(q, "ForgetEndedLabels");
  q.SetVariable("KEY", MainOracleSession.LogOnKey());
  q.Execute();
  MainOracleSession.Commit();
}

void TNotVisiHost::LabelMainSession() {
  LabelSession(MainOracleSession, "QOR",
               std::filesystem::path(LogFile().FileName()).filename().string(),
               "MASTER/Ядро системы");
}

void TNotVisiHost::ReadMainSid() {
  if (const std::optional<int> sid = ReadSid(MainOracleSession)) main_sid_ = *sid;
  if (sessions_ != nullptr) sessions_->SetMainSid(main_sid_);
}

void TNotVisiHost::AddTickStep(std::string name, std::function<void()> step) {
  tick_steps_.emplace_back(std::move(name), std::move(step));
}

bool TNotVisiHost::CloseQuery(int signal) {
  const int clients = users_ != nullptr ? users_->GetCount() : 0;
  LogMessageFmt("Получен сигнал %s: завершение работы сервера %s. Подключенных клиентов : %d",
                {SignalName(signal), kServerName, clients}, clients > 0 ? '!' : ' ');
  return true;
}

void TNotVisiHost::PostAnsweredClose(std::string asker) {
  loop_.Post([this, asker = std::move(asker)] {
    if (closed_) return;
    const int clients = users_ != nullptr ? users_->GetCount() : 0;
    LogMessageFmt("Завершение работы сервера %s по запросу %s. Подключенных клиентов : %d",
                  {kServerName, asker, clients}, clients > 0 ? '!' : ' ');
    Shutdown();
    loop_.Quit();
  });
}

void TNotVisiHost::StopBanner::WriteOnce() {
  std::lock_guard lock(mutex);
  if (written) return;
  written = true;
  LogMessageFmt("ОСТАНОВ сервера %s", {kServerName});
  LogMessage(kStars);
}

void TNotVisiHost::BoundShutdown(std::chrono::milliseconds bound) { shutdown_bound_ = bound; }

void TNotVisiHost::Shutdown() {
  if (closed_) return;
  closed_ = true;
  if (shutdown_bound_.count() > 0) {
    StartShutdownWatchdog(shutdown_bound_, startup_failed_ ? 1 : 0,
                          [bound = shutdown_bound_, banner = stop_banner_] {
                            LogMessageFmt(
                                "Клиенты задерживают завершение работы сервера %s дольше %d мс: "
                                "процесс завершается, не дожидаясь их",
                                {kServerName, static_cast<int>(bound.count())}, '!');
                            banner->WriteOnce();
                          });
  }
  try {
    loop_.EnableTimer(false);
    if (MainOracleSession.Connected()) MainOracleSession.LogOff();
    SetTrayIcon(false);
    if (sessions_ != nullptr) sessions_->FreeAll();
    stop_banner_->WriteOnce();
  } catch (const std::exception& e) {
    LogMessage(std::string("Ошибка при выполнении завершающих действий : ") + e.what(), '?');
  }
}

void TNotVisiHost::UpdateTrayHint() {
  const int clients = users_ != nullptr ? users_->GetCount() : 0;
  std::lock_guard lock(tray_mutex_);
  tray_hint_ = text::Format("Сервер %s. Подключений : %d", {kServerName, clients});
}

void TNotVisiHost::SetTrayIcon(bool connected) {
  std::lock_guard lock(tray_mutex_);
  tray_connected_ = connected;
}

std::string TNotVisiHost::TrayHint() const {
  std::lock_guard lock(tray_mutex_);
  return tray_hint_;
}

bool TNotVisiHost::TrayConnected() const {
  std::lock_guard lock(tray_mutex_);
  return tray_connected_;
}

}  // namespace talvex::core
