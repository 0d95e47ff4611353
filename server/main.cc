// talvex-server: the application server. Runs in the foreground until SIGINT or SIGTERM.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/allocator.h"
#include "platform/host/event_loop.h"
#include "platform/host/file_limit.h"
#include "platform/orb/broker.h"
#include "server/core/admin/admin_page.h"
#include "server/core/log/log_file.h"
#include "server/core/login_throttle/login_throttle.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/sessions/backend_watch.h"
#include "server/core/sessions/lock_watch.h"
#include "server/core/sessions/role_settings_log.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/settings.h"
#include "server/core/users/contact_memory.h"
#include "server/core/users/users_registry.h"
#include "server/directory/directory_factories.h"
#include "server/immediate_reports/report_call_folder.h"
#include "server/docformz/docformz_factory.h"
#include "server/kernel/kernel_factory.h"
#include "server/kernel/login_warm_up.h"
#include "server/remote/registration.h"
#include "server/remote/variant_caps.h"
#include "server/report_jobs/job_worker.h"
#include "server/reports/report_xls_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "Usage: talvex-server [options]\n"
    "\n"
    "The application server. Runs in the foreground until SIGINT (Ctrl-C) or SIGTERM.\n"
    "\n"
    "Options:\n"
    "  --settings FILE   settings file: a registry export (.reg) holding the key\n"
    "                    HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\n"
    "                    (default: talvex.reg beside the program)\n"
    "  --log-dir DIR     folder of the server log (default: the settings' LogFolder value,\n"
    "                    else LOG/talvex-server beside the program)\n"
    "  --admin-url-file FILE\n"
    "                    where the admin page's address with its access key is written\n"
    "                    (default: admin-page-PORT.url beside the program, PORT being the\n"
    "                    page's); never inside the log folder, which clients read protocol\n"
    "                    files from, nor over a running server's file (this one then runs\n"
    "                    without its page)\n"
    "  --echo            also write the log's lines to standard error\n"
    "  --help            show this text\n"
    "  -ORBname VALUE    an option of the broker (omniORB); -ORBendPoint giop:tcp:HOST:PORT\n"
    "                    says where clients reach the server (default: the settings'\n"
    "                    ORBendPoint value, else giop:tcp:127.0.0.1:2809)\n"
    "\n"
    "Clients reach the kernel at corbaloc::HOST:PORT/KernelFactory.\n";

// Loopback only unless told otherwise.
constexpr char kDefaultEndPoint[] = "giop:tcp:127.0.0.1:2809";

struct Options {
  fs::path settings;
  fs::path log_dir;
  fs::path admin_url_file;  // empty: DefaultAdminAddressFile
  bool echo = false;
  std::vector<std::string> orb_args;  // -ORB options with their values, in order
  std::string end_point;              // the command line's -ORBendPoint, if any
};

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : program.parent_path();
}

// nullopt after printing the usage (exit status in `status`).
std::optional<Options> ParseOptions(int argc, char** argv, int& status) {
  Options options;
  options.settings = ProgramFolder() / "talvex.reg";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      status = 0;
      return std::nullopt;
    } else if (arg == "--settings" || arg == "--log-dir" || arg == "--admin-url-file") {
      const char* v = value();
      if (v == nullptr || *v == '\0') {
        std::cerr << "talvex-server: " << arg << " needs a value\n\n" << kUsage;
        status = 2;
        return std::nullopt;
      }
      (arg == "--settings"  ? options.settings
       : arg == "--log-dir" ? options.log_dir
                            : options.admin_url_file) = v;
    } else if (arg == "--echo") {
      options.echo = true;
    } else if (arg.starts_with("-ORB")) {
      const char* v = value();
      if (v == nullptr) {
        std::cerr << "talvex-server: " << arg << " needs a value\n\n" << kUsage;
        status = 2;
        return std::nullopt;
      }
      options.orb_args.insert(options.orb_args.end(), {std::string(arg), v});
      if (arg == "-ORBendPoint") options.end_point = v;
    } else {
      std::cerr << "talvex-server: unknown option " << arg << "\n\n" << kUsage;
      status = 2;
      return std::nullopt;
    }
  }
  return options;
}

// "corbaloc::HOST:PORT/KernelFactory" for an end point "giop:tcp:HOST:PORT".
std::string KernelAddress(const std::string& end_point) {
  const std::string prefix = "giop:tcp:";
  const std::string where = end_point.starts_with(prefix) ? end_point.substr(prefix.size()) : "";
  if (where.empty() || where.ends_with(":")) return "";
  return "corbaloc::" + where + "/KernelFactory";
}

// One line on standard error about a failure, with where this start's log is: every start
// writes a log file of its own beside the earlier ones, which stay. A line break in `text` (a
// database's error ends with one) becomes a blank.
void SayFailure(std::string text) {
  text.erase(text.find_last_not_of(" \r\n") + 1);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::cerr << "talvex-server: " << text << "; this start's log: "
            << talvex::core::LogFile().FileName() << "\n";
}

// Names the settings' value names that the server does not read (a misspelt one is otherwise
// passed over in silence), one line per key in the log and on standard error; the start goes on.
void SayUnknownValueNames() {
  for (const talvex::core::UnknownValues& unknown : talvex::core::UnknownValueNames()) {
    std::string names;
    for (const std::string& name : unknown.names) names += (names.empty() ? "" : ", ") + name;
    talvex::core::LogMessage("Неизвестные имена значений в ключе " + unknown.key + ": " + names +
                                 ". Сервер их не читает",
                             '!');
    SayFailure("unknown value names in [" + unknown.key + "]: " + names +
               "; the server reads none of them (etc/talvex.reg's comment lists those it reads)");
  }
}

// Puts the server log in `folder` and starts its first file there, before the server opens
// anything else: a server without a log would keep no trace of its start-up, nor its users'
// protocol files, which live in the same folder. When no file can be written there, says so
// in one line on standard error, naming the folder and the reason, and answers false: the
// server ends.
bool StartLog(const fs::path& folder) {
  talvex::core::SetLogFolder(folder);
  const std::string fault = talvex::core::LogFile().Fault();
  if (fault.empty()) return true;
  std::cerr << "talvex-server: the log cannot be written in " << folder.string() << ": " << fault
            << "; this start ends without a log (--log-dir DIR, or LogFolder in the settings,"
               " names its folder)\n";
  return false;
}

// Whether `file` lies inside `folder` (both as they will be once made, links resolved).
bool InsideFolder(const fs::path& file, const fs::path& folder) {
  const fs::path relative =
      fs::weakly_canonical(file).lexically_relative(fs::weakly_canonical(folder));
  return !relative.empty() && *relative.begin() != "..";
}

// The tray's menu and dialogs as a loopback web page when the settings' AdminPagePort asks for
// one; the page's failure to start (its port or its address file another running server's)
// leaves the server without it, said in one line, and touches no file of another server. Its
// key's file must lie outside the log folder (`log_dir`, absolute): clients read files there.
std::unique_ptr<talvex::core::AdminPage> StartAdminPage(talvex::core::TNotVisiHost& host,
                                                        talvex::core::TUsers& users,
                                                        const fs::path& log_dir,
                                                        const fs::path& address_file) {
  const int port = talvex::core::ReadMainDword("AdminPagePort", 0, 65535);
  if (port == 0) return nullptr;
  try {
    const fs::path file =
        fs::absolute(address_file.empty()
                         ? talvex::core::DefaultAdminAddressFile(ProgramFolder(), port)
                         : address_file);
    if (InsideFolder(file, log_dir)) {
      throw std::runtime_error("файл адреса с ключом доступа " + file.string() +
                               " лежит в папке протоколов " + log_dir.string() +
                               ", которую читают клиенты");
    }
    auto page = std::make_unique<talvex::core::AdminPage>(host, users, port, file);
    // The token stays out of the log: it is in the file alone.
    talvex::core::LogMessage("Страница администратора: " + page->Address() +
                             " (адрес с ключом доступа в " + file.string() + ")");
    std::cerr << "talvex-server: admin page " << page->Address() << ", address with its key in "
              << file.string() << "\n";
    return page;
  } catch (const std::exception& e) {
    talvex::core::LogMessage(
        std::string("Ошибка при запуске страницы администратора : ") + e.what(), '?');
    SayFailure(std::string("no admin page: ") + e.what() +
               "; this server runs without it (AdminPagePort in the settings names the port)");
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  std::optional<Options> options = ParseOptions(argc, argv, status);
  if (!options) return status;
  bool log_started = false;

  try {
    talvex::host::TuneAllocator();
    talvex::host::RaiseOpenFileLimit();
    // Whatever the server makes (log folders, the log, protocol files, report files) is its
    // account's and its group's alone: they hold clients' logins, addresses and data.
    ::umask(027);
    talvex::core::SetSettingsFile(fs::absolute(options->settings));
    // What is wrong with the settings file is said once, by the start-up: the readers before
    // it (the session manager, the broker's options) read it quietly.
    talvex::core::DeferSettingsReports();
    fs::path log_dir = options->log_dir;
    if (log_dir.empty()) log_dir = talvex::core::ReadLogFolder();
    if (log_dir.empty()) log_dir = talvex::core::DefaultLogFolder();
    log_dir = fs::absolute(log_dir);
    if (!StartLog(log_dir)) return 1;
    if (options->echo) talvex::core::LogFile().MirrorTo(stderr);
    std::cerr << "talvex-server: log " << talvex::core::LogFile().FileName() << "\n";
    log_started = true;

    // Before any thread exists, so that the stop signals wait for the loop.
    talvex::host::EventLoop loop;
    // Before the first log-on: every session takes its registration key as it logs on.
    talvex::core::TakeRegistrationKeysAtLogOn();
    talvex::core::LogClearedRoleSettings();

    // The session manager first (it reads the main logon and the services), then the users
    // registry, whose protocol files live beside the server log. The registry goes last: the
    // host's shut-down logs the managed sessions off, and broker threads may still ask it.
    talvex::core::TOSCM oscm;
    talvex::core::TUsers users(log_dir / "USERLOG", &oscm);
    oscm.SetUsers(&users);
    talvex::core::SetOSCM(&oscm);
    talvex::core::SetUsrMgr(&users);
    // Clients' "Kernel" sessions from a stock kept logged on and warmed (WarmSessions, dword:
    // how many per service; 0 turns it off), refilled by a few threads of its own.
    constexpr int kWarmSessionThreads = 4;
    if (const int warm = talvex::core::ReadMainDword("WarmSessions", 20, 200); warm > 0) {
      oscm.KeepWarmSessions(static_cast<std::size_t>(warm), kWarmSessionThreads,
                            talvex::kernel::WarmUpLoginSession);
    }

    talvex::core::TNotVisiHost host(loop, &users, &oscm);

    // The broker starts before the host, with the -ORB options; its objects go before the
    // registries they use.
    std::vector<std::string> orb_args = options->orb_args;
    std::string end_point = options->end_point;
    if (end_point.empty()) {
      talvex::core::ReadOrbEndPoint(end_point);
      if (end_point.empty()) end_point = kDefaultEndPoint;
      orb_args.insert(orb_args.end(), {"-ORBendPoint", end_point});
    }
    std::vector<char*> orb_argv{argv[0]};
    for (std::string& arg : orb_args) orb_argv.push_back(arg.data());
    orb_argv.push_back(nullptr);
    int orb_argc = static_cast<int>(orb_argv.size()) - 1;
    std::unique_ptr<talvex::orb::Broker> broker;
    try {
      broker = std::make_unique<talvex::orb::Broker>(orb_argc, orb_argv.data());
    } catch (const std::exception& e) {
      // Mostly a second server on the same address (scripts/run twice): say the way out, here
      // and in this start's log.
      talvex::core::LogMessage(std::string(e.what()) + " (" + end_point +
                                   "): адрес занят другим сервером? Другой адрес задаёт -ORBendPoint",
                               '?');
      SayFailure(std::string(e.what()) + " on " + end_point +
                 ": another server may be listening there; -ORBendPoint giop:tcp:HOST:PORT gives"
                 " this one another address");
      return 1;
    }
    broker->SetErrorLog([](const std::string& text) { talvex::core::LogMessage(text, '?'); });
    broker->SetRefusalLog([](const std::string& text) { talvex::core::LogMessage(text, '!'); });
    if (const int limit = talvex::orb::SystemListenLimit(); limit >= 0 && limit < talvex::orb::kListenBacklog) {
      talvex::core::LogMessage("Очередь подключений к брокеру ограничена системой: net.core.somaxconn = " +
                                   std::to_string(limit) + " (нужно " +
                                   std::to_string(talvex::orb::kListenBacklog) + ")",
                               '!');
    }
    broker->SetUnregisteredObjectLimit(
        static_cast<std::size_t>(talvex::core::ReadMaxUnregisteredObjects()));
    broker->SetUnregisteredRequestLimit(talvex::remote::caps::kUnregisteredRequestOctets);
    broker->SetUnregisteredCallLimit(talvex::core::ReadMaxUnregisteredCalls());
    broker->SetContactCallLimit(talvex::core::ReadMaxContactCalls());
    broker->SetHostConnectionLimit(talvex::core::ReadMaxHostConnections());
    broker->SetHalfSentSeconds(talvex::core::ReadHalfSentSeconds());
    broker->SetHalfSentPoolPercent(talvex::core::ReadHalfSentPoolPercent());
    talvex::core::SetContactObjectLimit(talvex::core::ReadMaxContactObjects());
    talvex::remote::RegisterInterfaces();
    talvex::kernel::RegisterKernelFactory();
    talvex::directory::RegisterDirectoryFactories();
    talvex::docformz::RegisterDocFormzFactory();
    talvex::reports::RegisterReportXlsFactory();
    broker->ActivateFactories();
    const std::string address = KernelAddress(end_point);
    std::cerr << "talvex-server: clients reach "
              << (address.empty() ? broker->FactoryIor("KernelFactory") : address) << "\n";

    // Objects whose client's registration has ended go once their client's host holds no
    // connection, or else after a grace time without calls; objects that no client ever
    // registered through, after a shorter one.
    const talvex::orb::GraceReleasePolicy release(
        std::chrono::seconds(talvex::core::ReadObjectGraceSeconds()),
        std::chrono::seconds(talvex::core::ReadUnregisteredGraceSeconds()));
    host.AddTickStep("ReleaseIdleObjects()", [&] { broker->ReleaseIdleObjects(release); });
    // Connections past their address's bound that sent nothing (the broker has not looked at
    // them yet) go, and those of no registered client whose message is late or past the
    // half-sent part.
    host.AddTickStep("ShutExcessConnections()", [&] { broker->ShutExcessConnections(); });
    // The refusals of logins whose delay is over reach the log even if nobody tries again, and
    // so do the counts of calls refused since the broker's last line about them.
    host.AddTickStep("LoginThrottles.Sweep()", [] { talvex::core::ServerLoginThrottles().Sweep(); });
    host.AddTickStep("FlushRefusalLog()", [&] { broker->FlushRefusalLog(); });
    // What a burst of large results or a crowd of clients left free goes back to the system
    // once no call (keep-alives included) has come for a few seconds, and again every 20
    // seconds while none comes. Not while calls come: the trim walks each arena under its
    // lock, and with a thousand clients calling it ran for seconds and held their calls.
    // Nor while a crowd is connected, silent as it may be: its next calls would wait out the
    // walk (114 ms with a thousand clients), and what is free is what it reuses.
    constexpr int kQuietTicks = 3, kQuietTrimTicks = 20;
    constexpr std::size_t kTrimMostObjects = 100;
    std::uint64_t calls_seen = 0;
    int quiet_ticks = 0, trim_tick = kQuietTicks;
    host.AddTickStep("ReturnFreeMemory()", [&] {
      const std::uint64_t calls = talvex::orb::CallsDispatched();
      quiet_ticks = calls == calls_seen ? quiet_ticks + 1 : 0;
      calls_seen = calls;
      if (quiet_ticks == 0) trim_tick = kQuietTicks;
      if (quiet_ticks >= trim_tick && broker->ObjectCount() <= kTrimMostObjects) {
        talvex::host::ReturnFreeMemory();
        trim_tick = quiet_ticks + kQuietTrimTicks;
      }
    });

    // Whatever clients do (a half-sent request holds the broker's shut-down for ever), the
    // process ends within the bound once the shut-down begins.
    host.BoundShutdown(std::chrono::seconds(talvex::core::ReadShutdownSeconds()));
    host.Startup();
    SayUnknownValueNames();
    if (host.StartupFailed()) {
      SayFailure("start-up failed: " + host.StartupFault());
    } else if (!host.ServerReady) {
      // The server stays up in Starting, as the log says in Russian; the terminal hears it too.
      SayFailure("not ready: " + host.StartupFault() +
                 "; it stays up refusing logins and retries nothing: mend that and start it again");
    }
    // Report jobs run in the server: a few threads per service, on sessions of their own, each
    // statement of a job bounded. They stop before the session manager and the registries go.
    // A server that did not become ready runs none: it retries nothing.
    talvex::report_jobs::WorkerOptions job_options;
    job_options.threads_per_service = talvex::core::ReadReportJobWorkers();
    job_options.statement_seconds = std::chrono::seconds(talvex::core::ReadReportJobSeconds());
    talvex::report_jobs::JobWorker report_jobs(
        host.ServerReady ? oscm.Services() : std::vector<talvex::core::TSConnect>{}, job_options);
    // Report call folders that servers sharing REPORTS left when they ended during a call.
    if (fs::path reports; host.ServerReady &&
                          talvex::core::ReadDirectoryFolder(talvex::immediate_reports::kReportsDirectory, reports)) {
      talvex::immediate_reports::RemoveLeftCallFolders(reports);
    }
    // The database's shared lock table: no client's transaction holds more of it than its
    // bounds, nor a report job's (counted with its user's). It reads the session manager's
    // sessions and the ones the report jobs register: it stops first.
    std::unique_ptr<talvex::core::LockWatch> lock_watch;
    if (host.ServerReady) {
      lock_watch = std::make_unique<talvex::core::LockWatch>(oscm, talvex::core::ProcessUserBackends(),
                                                             talvex::core::ReadLockBounds());
    }
    // What the clients' backends hold of the database's machine (their private memory, their
    // temporary disk), within its bounds likewise; it reads the same sessions: it stops first too.
    std::unique_ptr<talvex::core::BackendWatch> backend_watch;
    if (host.ServerReady) {
      backend_watch = std::make_unique<talvex::core::BackendWatch>(oscm, talvex::core::ProcessUserBackends(),
                                                                   talvex::core::ReadBackendBounds());
    }
    std::unique_ptr<talvex::core::AdminPage> admin_page =
        StartAdminPage(host, users, log_dir, options->admin_url_file);
    // The log's connection line comes a step before logins are taken; this line comes after.
    if (host.ServerReady) std::cerr << "talvex-server: ready, clients reach it at " << end_point << "\n";
    loop.Run();
    backend_watch.reset();
    lock_watch.reset();
    // A running job is cancelled and queued again for the next start.
    report_jobs.Stop();
    // The page reads the host and the registries: it stops first.
    admin_page.reset();
    broker->Shutdown();
    broker.reset();
    talvex::core::SetOSCM(nullptr);
    talvex::core::SetUsrMgr(nullptr);
    return host.StartupFailed() ? 1 : 0;
  } catch (const std::exception& e) {
    if (log_started) {
      SayFailure(e.what());
    } else {
      std::cerr << "talvex-server: " << e.what() << "\n";
    }
    return 1;
  }
}
