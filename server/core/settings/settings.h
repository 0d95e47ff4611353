#pragma once
// The server's settings, read (never written) from the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\TALVEX\TALVEX and its SERVICES subkeys, as held in the settings
// file (a registry export, platform/registry).
//
// All values are text. A missing value reads as empty text and leaves its out argument alone;
// no value has another default. The readers never throw: a key that does not open answers
// false; the server's key opens only where the file names it in a line of its own (a
// misspelt one that is only the parent of its subkeys does not). A settings file that does
// not parse, or a value of another type than text, reads as a key that does not open and is
// logged ('?') once per version of the file; a file larger than 1 MiB does not parse. Every
// reader sees the file as it is now, as the registry would be, so an administrator's edit
// counts from the next read on; a version of the file (device, inode, size, modification
// time) is parsed once, whether it parses or not.
#include <filesystem>
#include <string>
#include <vector>

namespace talvex::core {

// The registry key of the settings, inside the file.
inline constexpr const char* kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";

// The settings file of this process; set by the program before its threads start.
void SetSettingsFile(const std::filesystem::path& file);
std::filesystem::path SettingsFile();

// From now until MainKeyFault the readers log no fault of the settings: the start-up reports
// the file's state in one message. REQUIRES: called before the program's threads start.
void DeferSettingsReports();
// Why the server's key cannot be read, naming the file: the file is missing or cannot be
// looked at, is refused (the reader's reason, with the line where it applies), or does not
// name the key (the key it looked for is named); in the log's words and in those of the
// operator's terminal. Both empty when the key reads.
struct SettingsFault {
  std::string logged;  // for the server log (its texts are Russian)
  std::string said;    // for standard error
};
// The server's key's fault now. Ends the deferral; the refusal it names counts as logged, so
// that the readers do not repeat it.
SettingsFault MainKeyFault();

// One configured database service (a SERVICES subkey).
struct TSConnect {
  int Index = 0;  // position of its subkey in enumeration order: the connection id
  std::string UserName;
  std::string Password;
  std::string ServiceName;  // the logon database: a libpq connection string or service name
  // The guard's logon on the same database: the role of the server's privileged connections,
  // which alone may check a password, write a card, replace a routine or end a session (the
  // subkey's GuardUserName and GuardPassword, else the main key's, else kDefaultGuardUserName
  // with an empty password, which libpq then reads from its password file).
  std::string GuardUserName;
  std::string GuardPassword;
  std::string Descr;        // description; the name the service is listed and asked for under
  bool IsDefault = false;   // the main key's Descr is not empty and equals Descr exactly
  std::string ClientExeName;
  std::string OracleDir;
  std::string OracleHome;  // a subkey without one takes the previous subkey's
};

// The guard's role when the settings name none: the one scripts/db makes.
inline constexpr char kDefaultGuardUserName[] = "talvex_guard";

// ServiceName, UserName, Password of the main key; true when the key opens.
bool ReadMainLogon(std::string& service_name, std::string& user_name, std::string& password);
// The services in enumeration order (duplicate descriptions kept); the list is cleared first.
// True when the SERVICES key opens.
bool ReadServiceList(std::vector<TSConnect>& list);
// OracleDir and ClentExeName of the main key; true when the key opens.
bool ReadClientExe(std::string& oracle_dir, std::string& client_exe_name);
// OracleDir and PluginName of the main key; true when the key opens.
bool ReadPlugin(std::string& oracle_dir, std::string& plugin_name);
// PluginVersion and PluginName; true only when both exist. The version is delivered whenever
// it exists, even when the answer is false.
bool ReadPluginVersion(std::string& plugin_version, std::string& plugin_name);
// HandshakeKey of the main key: the text put in front of every login challenge, which the
// clients share. Left alone when the value is missing; true when the key opens. A secret:
// never log it.
bool ReadHandshakeKey(std::string& key);
// Whether the main key's WindowsLogon value is "1": only then may a client's Windows account
// stand in for its password (the server cannot verify such an account itself).
bool ReadWindowsLogonAllowed();
// The folder that the value `name` of the DIRECTORIES subkey names (value names ignore case,
// as directory names do): the only folders whose files the server hands to clients. False,
// leaving `folder` alone, when the key does not open or holds no such value.
bool ReadDirectoryFolder(const std::string& name, std::filesystem::path& folder);
// The command line that the value `name` of the ReportCommands subkey holds (value names
// ignore case): the only commands a report may run after it. False, leaving `command_line`
// alone, when the key does not open or holds no such value.
bool ReadReportCommand(const std::string& name, std::string& command_line);
// ReportCommandSeconds (dword): how long a report's command may run before it is ended. 60
// when missing.
int ReadReportCommandSeconds();
// ORBendPoint of the main key: where the broker listens when the command line does not say
// ("giop:tcp:HOST:PORT"). Left alone when missing; true when the key opens.
bool ReadOrbEndPoint(std::string& end_point);
// A dword of the main key: `fallback` when it (or the key) is missing, at most `most`.
int ReadMainDword(const char* name, int fallback, int most);
// ObjectGraceSeconds (dword): how long a remote object whose client's registration has ended
// may stay without calls before it is released while its client's host still holds a
// connection (once none is left, it goes at once). 300 when missing.
int ReadObjectGraceSeconds();
// UnregisteredGraceSeconds (dword): how long an object that no client ever registered may stay
// without calls. 30 when missing.
int ReadUnregisteredGraceSeconds();
// MaxUnregisteredObjects (dword): how many objects never registered one peer address may hold
// at once; CreateInstance refuses more. 64 when missing.
int ReadMaxUnregisteredObjects();
// MaxUnregisteredCalls (dword): how many requests one peer address may have in flight to the
// factories and to objects that no client registered through (greetings, logins); the broker
// refuses more (TRANSIENT). 16 when missing; 0 for no bound.
int ReadMaxUnregisteredCalls();
// MaxContactCalls (dword): how many calls the clients of one contact may have in flight at
// once over all its logins and objects, and as many keep-alives and disconnections counted
// apart; the broker refuses more (NO_RESOURCES). 16 when missing; 0 for no bound.
int ReadMaxContactCalls();
// MaxHostConnections (dword): how many connections one peer address may hold to the broker;
// more are closed as the broker first looks at them, before anything of them is read. 64 when
// missing (a quarter of the broker's pool of threads); 0 for no bound.
int ReadMaxHostConnections();
// HalfSentSeconds (dword): how long each message of a connection that no registered client's
// request came on yet (greetings, logins) may take to arrive whole; past it the broker closes
// the connection. 10 when missing; 0 for no bound.
int ReadHalfSentSeconds();
// HalfSentPoolPercent (dword): the part of the broker's pool of threads, in percent, that the
// half-sent messages of such connections may hold together, over every address; past it the
// one that has waited longest is closed. 50 when missing (128 of 256 threads); 0 for no bound.
int ReadHalfSentPoolPercent();
// MaxContactObjects (dword): how many registered remote objects the clients of one contact may
// hold at once over all their logins, until each is released; a registration past it is
// refused. 1024 when missing; 0 for no bound.
int ReadMaxContactObjects();
// ShutdownSeconds (dword): how long the shut-down may wait for clients before the process
// ends all the same. 10 when missing; 0 waits for ever.
int ReadShutdownSeconds();
// MaxNumberedSessions (dword): how many numbered sessions ("DocFormz" + N) one client may hold
// at once, over all its remote objects; the session manager opens no more. 32 when missing.
int ReadMaxNumberedSessions();
// MaxContactSessions (dword): how many database sessions the clients of one contact may hold at
// once, over all its registrations and their objects; the session manager opens no more. 64
// when missing, at most kMaxContactSessionsMost.
inline constexpr int kMaxContactSessionsMost = 1000000;
int ReadMaxContactSessions();
// MaxMediaFilterBytes (dword): the most bytes a stored content may inflate to when a report
// reads it (a report template's media filter): past it the report's call fails. 64 MiB when
// missing, at most 1 GiB.
int ReadMaxMediaFilterBytes();
// MaxAccessTemplateBytes (dword): the most bytes an Access report's template may unpack to;
// past it the report fails as its unpacking passes them. 64 MiB when missing, at most 128 MiB
// (a filled file goes back in one reply).
int ReadMaxAccessTemplateBytes();
// ReportJobSeconds (dword): how long one statement of a report job may run before the server
// cancels it (and ends its session when it goes on) and the job fails. 600 when missing; 0
// waits for ever.
int ReadReportJobSeconds();
// ReportJobWorkers (dword): how many report jobs run at once per database service, each on a
// session of its own (one user's jobs still run one at a time). 2 when missing, at least 1.
int ReadReportJobWorkers();
// MaxResultBytes (dword): the most bytes the rows of one statement's result may hold in the
// server's memory as they are read (client SQL, stored SQL, reports); past it the statement is
// cancelled and its call fails. 128 MiB less 64 KiB (what a reply carries) when missing.
int ReadMaxResultBytes();
// ResultMemoryBytes (dword): the most bytes the clients' calls and report jobs may hold at once
// (the rows being read or kept, the database connections' buffers while they read them, the
// values of requests); a call that would pass it fails at once. 1 GiB when missing.
int ReadResultMemoryBytes();
// ContactMemoryPercent (dword): the part of ResultMemoryBytes that the calls and report jobs of
// one contact (over all its logins) may hold at once, so that one user's calls never refuse
// another's. 25 when missing, 1 to 100.
int ReadContactMemoryPercent();
// ClientStatementSeconds (dword): how long one statement of a registered client's call (client
// SQL, stored texts, searches) may run before the server cancels it and the call fails with
// ORA-01013. 600 when missing; 0 waits for ever.
int ReadClientStatementSeconds();
// MaxSessionLocks (dword): how many entries of the database's shared lock table one client
// session, or a running report job's, may hold (its transaction's locks; dbms_lock's user locks
// apart, at most 100 a session); past it the server ends its transaction (lock_watch.h). 4000
// when missing.
int ReadMaxSessionLocks();
// MaxContactLocks (dword): the same for all the sessions of one contact together, over all its
// logins and its running report job. 16000 when missing.
int ReadMaxContactLocks();
// ClientLockTablePercent (dword): the part of the lock table, in percent, that all clients'
// sessions may hold together; the rest stays for the server's own sessions and new logins. 50
// when missing, 1 to 100.
int ReadClientLockTablePercent();
// The bounds of what the clients' database backends hold (backend_watch.h), in MiB:
// MaxBackendMB (dword): one backend's private memory, its parallel workers' with it; 640 when
// missing, above the ~510 MiB that the server's own largest statement costs its backend (a
// 128 MiB file read as bytea: 505 MiB measured for 127 MiB). BackendMemoryMB (dword): all clients' backends together; half
// of the machine's memory when missing. MaxSessionTempMB (dword): one session's temporary
// relations and files on disk; 1024 when missing. ClientTempMB (dword): all clients' sessions
// together; 16384 when missing. ContactBackendPercent (dword): the part, in percent, of
// BackendMemoryMB and of ClientTempMB that the sessions of one contact may hold together; 25
// when missing, 1 to 100. Each at least 1.
int ReadMaxBackendMB();
int ReadBackendMemoryMB();
int ReadMaxSessionTempMB();
int ReadClientTempMB();
int ReadContactBackendPercent();

// MaxIdleBlockerSeconds (dword): how long a client session may stay idle in a transaction while
// it holds a lock another client's statement waits on; past it the server rolls that
// transaction back (lock_watch.h). 30 when missing, at least 1.
int ReadMaxIdleBlockerSeconds();
// ConnectTimeoutSeconds (dword): the connect timeout of every database log-on whose connection
// text names none. 10 when missing; 0 waits for ever (libpq counts at least 2).
int ReadConnectTimeoutSeconds();
// LoginFailures (dword): wrong passwords for one login from one peer address within
// LoginFailureSeconds (dword) after which that login's attempts from there are refused without
// a check for a delay: 5 and 60 when missing, at least 1.
int ReadLoginFailures();
int ReadLoginFailureSeconds();
// AddressLoginFailures (dword): wrong passwords from one peer address, whatever the logins,
// within LoginFailureSeconds after which every attempt from there is delayed alike: 20 when
// missing, at least 1.
int ReadAddressLoginFailures();
// LoginDelaySeconds (dword): the first such delay, doubled by each further wrong password up
// to MaxLoginDelaySeconds (dword): 1 and 60 when missing, at least 1.
int ReadLoginDelaySeconds();
int ReadMaxLoginDelaySeconds();
// KnownLoginDays (dword): how long a login that gave its right password from a peer address is
// not held back there by other logins' wrong passwords from that address: 30 when missing, 0
// for never.
int ReadKnownLoginDays();
// The log folder named by the main key's LogFolder value; empty when there is none. Logs
// nothing (it is read to find the log).
std::filesystem::path ReadLogFolder();

// The value names of the main key and of each SERVICES subkey that the server does not read
// (value_names.h): one entry per key that holds any, its path and those names as the file
// spells them, in the registry's order. None when the key does not open.
struct UnknownValues {
  std::string key;
  std::vector<std::string> names;
};
std::vector<UnknownValues> UnknownValueNames();

// Logs a warning when the settings file holds a password (a Password value, or one inside a
// connection string) and every user of the machine may read it.
void WarnIfSettingsExposed();

// A service name fit for the log: a connection string's password is masked.
std::string ServiceNameForLog(const std::string& service_name);

}  // namespace talvex::core
