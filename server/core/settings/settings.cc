#include "server/core/settings/settings.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/registry/registry.h"
#include "server/core/log/log_file.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/settings/value_names.h"

namespace talvex::core {
namespace {

using Settings = std::shared_ptr<const registry::Registry>;

// Which version of the file a parse came from: a change of any of these (a rewrite, a rename
// into place, an edit) makes the next read parse the file again.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileVersion Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
  // A file changed so recently that another write of the same size could still leave the same
  // modification time (the kernel stamps files from a coarse clock, a few milliseconds a tick):
  // its parse is not kept, as git keeps no "racy" index entry. `seen`: when it was looked at.
  bool SettledAt(const timespec& seen) const {
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return ns(seen) - ns(modified) > 50'000'000;
  }
  bool operator==(const FileVersion& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

std::mutex file_mutex;
std::filesystem::path settings_file;  // GUARDED_BY(file_mutex)
// The last parse, the file version it came from, and its refusal when it did not parse (then
// `parsed` is null).
std::filesystem::path parsed_file;    // GUARDED_BY(file_mutex)
FileVersion parsed_version;           // GUARDED_BY(file_mutex)
Settings parsed;                      // GUARDED_BY(file_mutex)
std::string parse_error;              // GUARDED_BY(file_mutex)
// The last fault logged, with the file version it was met in: each stands once per version.
std::filesystem::path reported_file;  // GUARDED_BY(file_mutex)
FileVersion reported_version;         // GUARDED_BY(file_mutex)
std::string reported_error;           // GUARDED_BY(file_mutex)
// Set until the start-up reports the settings (MainKeyFault): until then faults are not logged.
std::atomic<bool> reports_deferred{false};

// The settings file as it is now: its parse, or why it has none.
struct Loaded {
  std::filesystem::path file;
  FileVersion version;
  Settings settings;      // null when the file is missing, unreadable or refused
  std::string error;      // the refusal, naming the file; empty when the file is missing
  int missing_errno = 0;  // why the file could not be looked at, when it could not
};

Loaded LoadFile() {
  Loaded loaded;
  loaded.file = SettingsFile();
  timespec seen{};
  clock_gettime(CLOCK_REALTIME, &seen);
  struct stat st;
  if (loaded.file.empty() || stat(loaded.file.c_str(), &st) != 0) {
    loaded.missing_errno = loaded.file.empty() ? ENOENT : errno;
    return loaded;
  }
  loaded.version = FileVersion::Of(st);
  {
    std::lock_guard lock(file_mutex);
    if ((parsed != nullptr || !parse_error.empty()) && parsed_file == loaded.file &&
        parsed_version == loaded.version) {
      loaded.settings = parsed;
      loaded.error = parse_error;
      return loaded;
    }
  }
  try {
    loaded.settings = std::make_shared<const registry::Registry>(registry::Registry::Load(loaded.file));
  } catch (const registry::RegistryError& e) {
    loaded.error = e.what();
  }
  if (loaded.version.SettledAt(seen)) {
    std::lock_guard lock(file_mutex);
    parsed_file = loaded.file;
    parsed_version = loaded.version;
    parsed = loaded.settings;
    parse_error = loaded.error;
  }
  return loaded;
}

// Whether `error`, met in this version of the file, is news: then it counts as reported.
bool FirstReport(const Loaded& loaded, const std::string& error) {
  std::lock_guard lock(file_mutex);
  if (reported_file == loaded.file && reported_version == loaded.version && reported_error == error) {
    return false;
  }
  reported_file = loaded.file;
  reported_version = loaded.version;
  reported_error = error;
  return true;
}

// Logs ('?') a fault of the settings met in this version of the file, once.
void Report(const Loaded& loaded, const std::string& error) {
  if (!reports_deferred && FirstReport(loaded, error)) LogMessage("Settings : " + error, '?');
}

// The settings as the file holds them now: parsed again only when the file changed since the
// last parse (a greeting reads them on every login, and the start reads them several times).
// No settings when there is no file or it does not parse: a file that does not parse is read
// once, like one that does, and its refusal logged once unless quiet.
Loaded LoadSettings(bool quiet = false) {
  Loaded loaded = LoadFile();
  if (loaded.settings == nullptr && !loaded.error.empty() && !quiet) Report(loaded, loaded.error);
  return loaded;
}

// The server's key: only one the file names itself counts (see registry::Key::Declared).
const registry::Key* MainKey(const Settings& settings) {
  const registry::Key* key = settings ? settings->OpenKeyReadOnly(kSettingsKey) : nullptr;
  return key != nullptr && key->Declared() ? key : nullptr;
}

void ReadIfExists(const registry::Key& key, std::string_view name, std::string& out) {
  if (std::optional<std::string> value = key.ReadString(name)) out = std::move(*value);
}

// Runs read(main key, settings) when the main key opens; false when it does not, or when a
// value turns out not to be text.
template <typename Read>
bool WithMainKey(Read read) {
  const Loaded loaded = LoadSettings();
  const registry::Key* key = MainKey(loaded.settings);
  if (key == nullptr) return false;
  try {
    return read(*key);
  } catch (const registry::RegistryError& e) {
    Report(loaded, e.what());
    return false;
  }
}

using ConninfoOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// The options of a libpq connection string; null for a plain service name.
ConninfoOptions ParseConninfo(const std::string& service_name) {
  char* error = nullptr;
  ConninfoOptions options(PQconninfoParse(service_name.c_str(), &error), &PQconninfoFree);
  PQfreemem(error);
  return options;
}

bool HasPassword(const ConninfoOptions& options) {
  for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0')
      return true;
  }
  return false;
}

bool KeyHoldsPassword(const registry::Key& key) {
  const auto text = [&](std::string_view name) {
    const registry::Value* v = key.FindValue(name);
    return v != nullptr && (v->type == registry::kString || v->type == registry::kExpandString)
               ? v->text
               : "";
  };
  return !text("Password").empty() || !text("GuardPassword").empty() ||
         HasPassword(ParseConninfo(text("ServiceName")));
}

}  // namespace

void DeferSettingsReports() { reports_deferred = true; }

SettingsFault MainKeyFault() {
  const Loaded loaded = LoadFile();
  const std::string file = loaded.file.string();
  SettingsFault fault;
  if (loaded.missing_errno != 0) {
    const std::string why = std::strerror(loaded.missing_errno);
    fault = {"файл настроек " + file + " не прочитан: " + why,
             "the settings file " + file + " cannot be read: " + why};
  } else if (loaded.settings == nullptr) {
    // The reader's reason begins with the file and, where it applies, the line.
    fault = {"файл настроек не принят: " + loaded.error, "the settings file is refused: " + loaded.error};
  } else if (MainKey(loaded.settings) == nullptr) {
    fault = {"в файле настроек " + file + " нет ключа " + kSettingsKey,
             "the settings file " + file + " lacks the key [" + kSettingsKey + "]"};
  }
  // The caller logs it: the readers do not repeat a refusal it names.
  if (!loaded.error.empty()) FirstReport(loaded, loaded.error);
  reports_deferred = false;
  return fault;
}

void SetSettingsFile(const std::filesystem::path& file) {
  std::lock_guard lock(file_mutex);
  settings_file = file;
}

std::filesystem::path SettingsFile() {
  std::lock_guard lock(file_mutex);
  return settings_file;
}

bool ReadMainLogon(std::string& service_name, std::string& user_name, std::string& password) {
  return WithMainKey([&](const registry::Key& key) {
    ReadIfExists(key, "ServiceName", service_name);
    ReadIfExists(key, "UserName", user_name);
    ReadIfExists(key, "Password", password);
    return true;
  });
}

bool ReadServiceList(std::vector<TSConnect>& list) {
  list.clear();
  const Loaded loaded = LoadSettings();
  const Settings& settings = loaded.settings;
  if (!settings) return false;
  try {
    std::string default_descr, oracle_dir, oracle_home, client_exe_name;
    std::string guard_user = kDefaultGuardUserName, guard_password;
    if (const registry::Key* main = MainKey(settings)) {
      ReadIfExists(*main, "Descr", default_descr);
      ReadIfExists(*main, "GuardUserName", guard_user);
      ReadIfExists(*main, "GuardPassword", guard_password);
      ReadIfExists(*main, "OracleDir", oracle_dir);
      ReadIfExists(*main, "OracleHome", oracle_home);
      ReadIfExists(*main, "ClentExeName", client_exe_name);
    }
    const registry::Key* services =
        settings->OpenKeyReadOnly(std::string(kSettingsKey) + "\\SERVICES");
    if (services == nullptr) return false;
    int index = 0;
    for (const std::string& name : services->GetKeyNames()) {
      const registry::Key* key = services->OpenKey(name);
      TSConnect service;
      service.Index = index++;
      service.ClientExeName = client_exe_name;
      service.OracleDir = oracle_dir;
      service.GuardUserName = guard_user;
      service.GuardPassword = guard_password;
      ReadIfExists(*key, "GuardUserName", service.GuardUserName);
      ReadIfExists(*key, "GuardPassword", service.GuardPassword);
      ReadIfExists(*key, "ServiceName", service.ServiceName);
      ReadIfExists(*key, "OracleHome", oracle_home);  // not reset: carried over to the next subkey
      ReadIfExists(*key, "UserName", service.UserName);
      ReadIfExists(*key, "Password", service.Password);
      ReadIfExists(*key, "Descr", service.Descr);
      service.IsDefault = !default_descr.empty() && service.Descr == default_descr;
      service.OracleHome = oracle_home;
      list.push_back(std::move(service));
    }
    return true;
  } catch (const registry::RegistryError& e) {
    Report(loaded, e.what());
    list.clear();
    return false;
  }
}

bool ReadClientExe(std::string& oracle_dir, std::string& client_exe_name) {
  return WithMainKey([&](const registry::Key& key) {
    ReadIfExists(key, "OracleDir", oracle_dir);
    ReadIfExists(key, "ClentExeName", client_exe_name);
    return true;
  });
}

bool ReadPlugin(std::string& oracle_dir, std::string& plugin_name) {
  return WithMainKey([&](const registry::Key& key) {
    ReadIfExists(key, "OracleDir", oracle_dir);
    ReadIfExists(key, "PluginName", plugin_name);
    return true;
  });
}

bool ReadPluginVersion(std::string& plugin_version, std::string& plugin_name) {
  return WithMainKey([&](const registry::Key& key) {
    const bool has_version = key.ValueExists("PluginVersion");
    const bool has_name = key.ValueExists("PluginName");
    ReadIfExists(key, "PluginVersion", plugin_version);
    ReadIfExists(key, "PluginName", plugin_name);
    return has_version && has_name;
  });
}

bool ReadHandshakeKey(std::string& key) {
  return WithMainKey([&](const registry::Key& main) {
    ReadIfExists(main, "HandshakeKey", key);
    return true;
  });
}

bool ReadWindowsLogonAllowed() {
  std::string allowed;
  return WithMainKey([&](const registry::Key& main) {
    ReadIfExists(main, "WindowsLogon", allowed);
    return allowed == "1";
  });
}

bool ReadDirectoryFolder(const std::string& name, std::filesystem::path& folder) {
  return WithMainKey([&](const registry::Key& main) {
    const registry::Key* directories = main.OpenKey("DIRECTORIES");
    if (directories == nullptr || name.empty()) return false;
    std::optional<std::string> path = directories->ReadString(name);
    if (!path) return false;
    folder = *path;
    return true;
  });
}

bool ReadReportCommand(const std::string& name, std::string& command_line) {
  return WithMainKey([&](const registry::Key& main) {
    const registry::Key* commands = main.OpenKey("ReportCommands");
    if (commands == nullptr || name.empty()) return false;
    std::optional<std::string> line = commands->ReadString(name);
    if (!line) return false;
    command_line = *line;
    return true;
  });
}

int ReadReportCommandSeconds() { return ReadMainDword("ReportCommandSeconds", 60, 86400); }

bool ReadOrbEndPoint(std::string& end_point) {
  return WithMainKey([&](const registry::Key& main) {
    ReadIfExists(main, "ORBendPoint", end_point);
    return true;
  });
}

int ReadMainDword(const char* name, int fallback, int most) {
  uint32_t value = static_cast<uint32_t>(fallback);
  WithMainKey([&](const registry::Key& main) {
    value = main.ReadInteger(name).value_or(value);
    return true;
  });
  return static_cast<int>(std::min<uint32_t>(value, static_cast<uint32_t>(most)));
}

int ReadObjectGraceSeconds() { return ReadMainDword("ObjectGraceSeconds", 300, 86400); }

int ReadUnregisteredGraceSeconds() { return ReadMainDword("UnregisteredGraceSeconds", 30, 86400); }

int ReadMaxUnregisteredObjects() { return ReadMainDword("MaxUnregisteredObjects", 64, 1000000); }

int ReadMaxUnregisteredCalls() { return ReadMainDword("MaxUnregisteredCalls", 16, 1000000); }

int ReadMaxContactCalls() { return ReadMainDword("MaxContactCalls", 16, 1000000); }

int ReadMaxHostConnections() { return ReadMainDword("MaxHostConnections", 64, 1000000); }

int ReadHalfSentSeconds() { return ReadMainDword("HalfSentSeconds", 10, 3600); }

int ReadHalfSentPoolPercent() { return ReadMainDword("HalfSentPoolPercent", 50, 100); }

int ReadMaxContactObjects() { return ReadMainDword("MaxContactObjects", 1024, 1000000); }

int ReadShutdownSeconds() { return ReadMainDword("ShutdownSeconds", 10, 3600); }

int ReadMaxNumberedSessions() { return ReadMainDword("MaxNumberedSessions", 32, 10000); }

int ReadMaxContactSessions() { return ReadMainDword("MaxContactSessions", 64, kMaxContactSessionsMost); }

int ReadMaxMediaFilterBytes() {
  return ReadMainDword("MaxMediaFilterBytes", 64 << 20, static_cast<int>(kMaxUnpackedSize));
}

int ReadMaxAccessTemplateBytes() { return ReadMainDword("MaxAccessTemplateBytes", 64 << 20, 128 << 20); }

int ReadReportJobSeconds() { return ReadMainDword("ReportJobSeconds", 600, 86400); }

int ReadReportJobWorkers() { return std::max(1, ReadMainDword("ReportJobWorkers", 2, 64)); }

int ReadMaxResultBytes() {
  return std::max(1, ReadMainDword("MaxResultBytes", (128 << 20) - (64 << 10), INT_MAX));
}

int ReadResultMemoryBytes() {
  return std::max(1, ReadMainDword("ResultMemoryBytes", 1 << 30, INT_MAX));
}

int ReadContactMemoryPercent() { return std::clamp(ReadMainDword("ContactMemoryPercent", 25, 100), 1, 100); }

int ReadClientStatementSeconds() { return ReadMainDword("ClientStatementSeconds", 600, 86400); }

int ReadMaxSessionLocks() { return std::max(1, ReadMainDword("MaxSessionLocks", 4000, 100000000)); }

int ReadMaxContactLocks() { return std::max(1, ReadMainDword("MaxContactLocks", 16000, 100000000)); }

int ReadClientLockTablePercent() { return std::clamp(ReadMainDword("ClientLockTablePercent", 50, 100), 1, 100); }

int ReadMaxBackendMB() { return std::max(1, ReadMainDword("MaxBackendMB", 640, 1 << 24)); }

int ReadBackendMemoryMB() {
  // Half of the machine's memory: the shared buffers take a quarter (scripts/db), and the
  // server, the system and its page cache the rest.
  const long long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  const long long half = pages > 0 && page > 0 ? std::min<long long>(pages / 2 * page >> 20, 1 << 24) : 4096;
  return std::max(1, ReadMainDword("BackendMemoryMB", static_cast<int>(half), 1 << 24));
}

int ReadMaxSessionTempMB() { return std::max(1, ReadMainDword("MaxSessionTempMB", 1024, 1 << 24)); }

int ReadClientTempMB() { return std::max(1, ReadMainDword("ClientTempMB", 16384, 1 << 24)); }

int ReadContactBackendPercent() { return std::clamp(ReadMainDword("ContactBackendPercent", 25, 100), 1, 100); }

int ReadMaxIdleBlockerSeconds() { return std::max(1, ReadMainDword("MaxIdleBlockerSeconds", 30, 86400)); }

int ReadConnectTimeoutSeconds() { return ReadMainDword("ConnectTimeoutSeconds", 10, 3600); }

int ReadLoginFailures() { return std::max(1, ReadMainDword("LoginFailures", 5, 1000)); }

int ReadLoginFailureSeconds() { return std::max(1, ReadMainDword("LoginFailureSeconds", 60, 86400)); }

int ReadAddressLoginFailures() {
  return std::max(1, ReadMainDword("AddressLoginFailures", 20, 100000));
}

int ReadLoginDelaySeconds() { return std::max(1, ReadMainDword("LoginDelaySeconds", 1, 86400)); }

int ReadMaxLoginDelaySeconds() { return std::max(1, ReadMainDword("MaxLoginDelaySeconds", 60, 86400)); }

int ReadKnownLoginDays() { return ReadMainDword("KnownLoginDays", 30, 3650); }

std::filesystem::path ReadLogFolder() {
  // Quiet: it runs before the log has its folder; the next reader logs what is wrong.
  const Settings settings = LoadSettings(true).settings;
  const registry::Key* key = MainKey(settings);
  const registry::Value* value = key != nullptr ? key->FindValue("LogFolder") : nullptr;
  return value != nullptr && value->type == registry::kString ? value->text : "";
}

std::vector<UnknownValues> UnknownValueNames() {
  std::vector<UnknownValues> unknown;
  const auto check = [&](const registry::Key& key, const std::string& path, ValueKey kind) {
    UnknownValues values{.key = path, .names = {}};
    for (std::string& name : key.GetValueNames()) {
      // The default value ("@") names nothing that could be misspelt.
      if (!name.empty() && !KnownValueName(name, kind)) values.names.push_back(std::move(name));
    }
    if (!values.names.empty()) unknown.push_back(std::move(values));
  };
  const Settings settings = LoadSettings(true).settings;
  const registry::Key* main = MainKey(settings);
  if (main == nullptr) return unknown;
  check(*main, kSettingsKey, kInMainKey);
  if (const registry::Key* services = main->OpenKey("SERVICES")) {
    for (const std::string& name : services->GetKeyNames()) {
      check(*services->OpenKey(name), std::string(kSettingsKey) + "\\SERVICES\\" + name, kInServiceKey);
    }
  }
  return unknown;
}

void WarnIfSettingsExposed() {
  const std::filesystem::path file = SettingsFile();
  struct stat st;
  if (file.empty() || stat(file.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0) return;
  const Settings settings = LoadSettings().settings;
  const registry::Key* main = MainKey(settings);
  if (main == nullptr) return;
  bool exposed = KeyHoldsPassword(*main);
  if (const registry::Key* services = main->OpenKey("SERVICES")) {
    for (const std::string& name : services->GetKeyNames())
      exposed = exposed || KeyHoldsPassword(*services->OpenKey(name));
  }
  if (exposed) {
    LogMessage(
        "Файл настроек " + file.string() +
            " хранит пароли и доступен для чтения всем пользователям; закройте его: chmod o-r",
        '!');
  }
}

std::string ServiceNameForLog(const std::string& service_name) {
  ConninfoOptions options = ParseConninfo(service_name);
  if (!HasPassword(options)) return service_name;
  std::string masked;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    std::string value = std::string_view(o->keyword) == "password" ? "*****" : o->val;
    if (!masked.empty()) masked += ' ';
    masked += std::string(o->keyword) + "=";
    if (value.empty() || value.find_first_of(" '\\") != std::string::npos) {
      masked += '\'';
      for (char c : value)
        masked += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
      masked += '\'';
    } else {
      masked += value;
    }
  }
  return masked;
}

}  // namespace talvex::core
