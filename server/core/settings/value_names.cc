/*
 * Holds the fixed list of value names the server reads, with the kinds of key each may appear in.
 * Each entry carries a bit mask of ValueKey flags, and KnownValueName looks a name up against the
 * entries whose mask includes the requested key. Names common to the main key and the SERVICES
 * subkeys carry both bits; the rest carry only the main-key bit.
 */
#include "server/core/settings/value_names.h"

#include "platform/registry/registry.h"

namespace talvex::core {
namespace {

// One known value: its name and the OR of the ValueKey bits where it is read.
struct KnownValue {
  std::string_view name;
  unsigned keys;
};

// With kInMainKey = 1 and kInServiceKey = 2, this is 3, so the entry matches a lookup of either
// kind.
constexpr unsigned kInBoth = kInMainKey | kInServiceKey;

// Every value the server reads, one a line: a new setting gets its line here beside its reader
// in settings.h and its words in etc/talvex.reg's comment (a test checks that every name the
// comment gives is here).
constexpr KnownValue kKnownValues[] = {
    {"ServiceName", kInBoth},
    {"UserName", kInBoth},
    {"Password", kInBoth},
    {"Descr", kInBoth},
    {"OracleHome", kInBoth},
    {"GuardUserName", kInBoth},
    {"GuardPassword", kInBoth},
    {"OracleDir", kInMainKey},
    {"ClentExeName", kInMainKey},
    {"PluginName", kInMainKey},
    {"PluginVersion", kInMainKey},
    {"ORBendPoint", kInMainKey},
    {"HandshakeKey", kInMainKey},
    {"WindowsLogon", kInMainKey},
    {"LogFolder", kInMainKey},
    {"AdminPagePort", kInMainKey},
    {"WarmSessions", kInMainKey},
    {"ObjectGraceSeconds", kInMainKey},
    {"UnregisteredGraceSeconds", kInMainKey},
    {"MaxUnregisteredObjects", kInMainKey},
    {"MaxUnregisteredCalls", kInMainKey},
    {"MaxContactCalls", kInMainKey},
    {"MaxHostConnections", kInMainKey},
    {"HalfSentSeconds", kInMainKey},
    {"HalfSentPoolPercent", kInMainKey},
    {"MaxContactObjects", kInMainKey},
    {"ShutdownSeconds", kInMainKey},
    {"ConnectTimeoutSeconds", kInMainKey},
    {"LoginFailures", kInMainKey},
    {"LoginFailureSeconds", kInMainKey},
    {"LoginDelaySeconds", kInMainKey},
    {"MaxLoginDelaySeconds", kInMainKey},
    {"AddressLoginFailures", kInMainKey},
    {"KnownLoginDays", kInMainKey},
    {"MaxResultBytes", kInMainKey},
    {"ResultMemoryBytes", kInMainKey},
    {"ContactMemoryPercent", kInMainKey},
    {"ClientStatementSeconds", kInMainKey},
    {"MaxNumberedSessions", kInMainKey},
    {"MaxContactSessions", kInMainKey},
    {"MaxSessionLocks", kInMainKey},
    {"MaxContactLocks", kInMainKey},
    {"ClientLockTablePercent", kInMainKey},
    {"MaxIdleBlockerSeconds", kInMainKey},
    {"MaxBackendMB", kInMainKey},
    {"ContactBackendPercent", kInMainKey},
    {"BackendMemoryMB", kInMainKey},
    {"MaxSessionTempMB", kInMainKey},
    {"ClientTempMB", kInMainKey},
    {"MaxMediaFilterBytes", kInMainKey},
    {"MaxAccessTemplateBytes", kInMainKey},
    {"ReportJobSeconds", kInMainKey},
    {"ReportJobWorkers", kInMainKey},
    {"ReportCommandSeconds", kInMainKey},
};

}  // namespace

// A linear scan of the table. An entry matches when its mask shares a bit with key and its name
// compares equal through registry::SameName. For example, "OracleDir" has mask 1, so a lookup with
// kInServiceKey (2) gives 1 & 2 = 0 and returns false. "ServiceName" has mask 3, so the same
// lookup gives 3 & 2 = 2 and returns true.
bool KnownValueName(std::string_view name, ValueKey key) {
  for (const KnownValue& known : kKnownValues) {
    if ((known.keys & key) != 0 && registry::SameName(known.name, name)) return true;
  }
  return false;
}

}  // namespace talvex::core
