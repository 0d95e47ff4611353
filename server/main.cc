// talvex-server: the application server. Runs in the foreground until SIGINT or SIGTERM.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/event_loop.h"
#include "server/core/log_file.h"
#include "server/core/notvisi_host.h"
#include "server/core/session_manager.h"
#include "server/core/settings.h"
#include "server/core/users_registry.h"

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
    "  --echo            also write the log's lines to standard error\n"
    "  --help            show this text\n";

struct Options {
  fs::path settings;
  fs::path log_dir;
  bool echo = false;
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
    } else if (arg == "--settings" || arg == "--log-dir") {
      const char* v = value();
      if (v == nullptr || *v == '\0') {
        std::cerr << "talvex-server: " << arg << " needs a value\n\n" << kUsage;
        status = 2;
        return std::nullopt;
      }
      (arg == "--settings" ? options.settings : options.log_dir) = v;
    } else if (arg == "--echo") {
      options.echo = true;
    } else {
      std::cerr << "talvex-server: unknown option " << arg << "\n\n" << kUsage;
      status = 2;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  std::optional<Options> options = ParseOptions(argc, argv, status);
  if (!options) return status;

  try {
    // First, before any thread exists, so that the stop signals wait for the loop.
    talvex::host::EventLoop loop;

    talvex::core::SetSettingsFile(fs::absolute(options->settings));
    fs::path log_dir = options->log_dir;
    if (log_dir.empty()) log_dir = talvex::core::ReadLogFolder();
    if (log_dir.empty()) log_dir = talvex::core::DefaultLogFolder();
    talvex::core::SetLogFolder(fs::absolute(log_dir));
    if (options->echo) talvex::core::LogFile().MirrorTo(stderr);
    std::cerr << "talvex-server: log " << talvex::core::LogFile().FileName() << "\n";

    // The session manager first (it reads the main logon and the services), then the users
    // registry, whose protocol files live beside the server log. The registry goes last: the
    // host's shut-down logs the managed sessions off, and broker threads may still ask it.
    talvex::core::TOSCM oscm;
    talvex::core::TUsers users(fs::absolute(log_dir) / "USERLOG", &oscm);
    oscm.SetUsers(&users);
    talvex::core::SetOSCM(&oscm);
    talvex::core::SetUsrMgr(&users);

    talvex::core::TNotVisiHost host(loop, &users, &oscm);
    host.Startup();
    loop.Run();
    talvex::core::SetOSCM(nullptr);
    talvex::core::SetUsrMgr(nullptr);
    return host.StartupFailed() ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "talvex-server: " << e.what() << "\n";
    return 1;
  }
}
