#pragma once
// The server's main object, in place of a hidden main window: start-up, the one-second tick
// and shut-down, all on the main thread's event loop (platform/host).
//
// Start-up logs the banner, hands the settings' connect timeout to the access layer (for every
// log-on of the process), logs the main session on with the settings' main logon, labels it,
// logs the database's version, reads its SID and marks the server ready, then starts the
// timer. Without settings or without a first log-on the server stays up, not ready and
// without its timer. Each tick sweeps dead clients and checks the main session, reconnecting
// it (labelled again, its new SID read). SIGINT and SIGTERM run the shut-down and end the loop.
//
// Threads: Startup, NotifyTick, CloseQuery and Shutdown run on the loop's thread. The broker's
// threads may read ServerReady, call UpdateTrayHint and set LastClientTime at any time, and
// use MainOracleSession (thread-safe: the access layer serialises its calls); any thread may
// read the tray's state and post an answered close.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/session.h"
#include "platform/host/event_loop.h"
#include "platform/text/datetime.h"
#include "server/core/host/host_interfaces.h"

namespace talvex::core {

// The name the server goes by in its banners and tray hint.
inline constexpr char kServerName[] = "TServer";

class TNotVisiHost {
 public:
  // Binds the timer (one second) and the stop signals of `loop` to this host. The users
  // registry and the session manager may be missing; their steps are then skipped.
  TNotVisiHost(host::EventLoop& loop, HostUsers* users, HostSessions* sessions);
  ~TNotVisiHost();
  TNotVisiHost(const TNotVisiHost&) = delete;
  TNotVisiHost& operator=(const TNotVisiHost&) = delete;

  // The host of this process, nullptr when none exists.
  static TNotVisiHost* Instance();

  // Start-up; never throws (every failure is logged). A failure after the first log-on closes
  // the server (Shutdown, and the loop ends).
  void Startup();
  // One timer tick: the dead-client sweep, the added tick steps, then the main session's
  // check. Never throws.
  void NotifyTick();
  // Adds housekeeping that runs on every tick after the sweep (the broker's release of the
  // objects whose clients have gone); a step that throws is logged and the tick goes on.
  // REQUIRES: called before Startup.
  void AddTickStep(std::string name, std::function<void()> step);
  // Whether the server may close. On a stop signal there is nobody to ask: the number of
  // connected clients is logged and the answer is yes.
  bool CloseQuery(int signal);
  // The close of a question answered elsewhere (the admin page's "Завершение работы"): on the
  // loop's thread, logs who asked and the number of connected clients, then runs Shutdown
  // and ends the loop. Nothing once the server is closed. Safe from any thread (posted).
  void PostAnsweredClose(std::string asker);
  // Shut-down: timer off, main session logged off, client sessions freed, stop banner.
  // Runs once; never throws. With a bound set, it first starts the watchdog.
  void Shutdown();
  // From the shut-down on, the process ends within `bound` whatever clients do: past it a
  // watchdog logs that clients held the shut-down, writes the stop banner unless it is written
  // already, and ends the process with the exit status the program would give (1 after a
  // failed start-up, else 0). See shutdown_watchdog.h. Off by default: for the program, not
  // for a host that shares a test's process. REQUIRES: called before Startup.
  void BoundShutdown(std::chrono::milliseconds bound);

  // The tray hint, "Сервер TServer. Подключений : <active clients>". Safe from any thread.
  void UpdateTrayHint();
  // Whether the main session is connected, as the tray icon showed it.
  void SetTrayIcon(bool connected);
  std::string TrayHint() const;
  bool TrayConnected() const;

  // Does nothing; the user lists read StatCounter after calling it.
  void RefreshStatCounter() {}
  // The main session's SID, -100 until read (or when it could not be).
  int MainSid() const { return main_sid_; }
  // True once Startup failed after the log-on and closed the server.
  bool StartupFailed() const { return startup_failed_; }
  // Why Startup left the server not ready (its settings, the first log-on, or the failure
  // after it), in a few English words for the operator's terminal; empty when it did not.
  const std::string& StartupFault() const { return startup_fault_; }

  std::atomic<bool> ServerReady{false};
  const int StatCounter = 0;
  std::atomic<text::TDateTime> LastClientTime{0};
  db::Session MainOracleSession;

 private:
  // The main session's labels (module "QOR", action the server log's file name, client info
  // "MASTER/Ядро системы"), and its SID read into main_sid_ and the session manager. Throw.
  void LabelMainSession();
  void ReadMainSid();
  // At most once a minute, on the main session: the labels of ended sessions go. Throws.
  void ForgetEndedLabels();

  host::EventLoop& loop_;
  HostUsers* users_;
  HostSessions* sessions_;
  std::vector<std::pair<std::string, std::function<void()>>> tick_steps_;
  std::atomic<int> main_sid_{-100};
  std::chrono::steady_clock::time_point labels_forgotten_{};  // the last sweep of labels
  bool startup_failed_ = false;
  std::string startup_fault_;
  bool closed_ = false;
  std::chrono::milliseconds shutdown_bound_{0};  // 0: no watchdog
  // Whether the stop banner is written, shared with the watchdog (which may outlive the host).
  struct StopBanner {
    std::mutex mutex;
    bool written = false;
    void WriteOnce();
  };
  std::shared_ptr<StopBanner> stop_banner_ = std::make_shared<StopBanner>();
  mutable std::mutex tray_mutex_;
  std::string tray_hint_;
  bool tray_connected_ = false;
};

// The database's version text: the first row of v$version, cut before its first line break
// or " -". Throws db::OracleError.
std::string DatabaseVersion(db::Session& session);

}  // namespace talvex::core
