#include "server/core/known_login_store/known_login_store.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/known_login_store/renewal_gate.h"
#include "server/core/log/log_file.h"
#include "server/core/login_throttle/login_throttle.h"
#include "server/core/sessions/guard_step.h"

namespace talvex::core {
namespace {

using db::otInteger;
using db::otString;
using Clock = std::chrono::steady_clock;

// On guard sessions alone (rights/040_guard_role.sql), whose search path looks in public
// first: the functions are named with their schema, so that none made there stands in for
// them. A renewal (the common case: a user logging in again from where it did) changes no
// count and runs one statement; a new pair makes room.
const db::StatementSet kKnownLogins("known logins", {
    {"Renew",
     "update known_logins set last_success = pg_catalog.now()"
     " where ct_item_id = :CT_ITEM_ID and address = :ADDRESS",
     {{"CT_ITEM_ID", otInteger}, {"ADDRESS", otString}}},
    {"Add",
     "insert into known_logins (ct_item_id, address, last_success)"
     " values (:CT_ITEM_ID, :ADDRESS, pg_catalog.now())"
     " on conflict (ct_item_id, address) do update set last_success = excluded.last_success",
     {{"CT_ITEM_ID", otInteger}, {"ADDRESS", otString}}},
    {"ForgetContactsOldest",
     "delete from known_logins where ct_item_id = :CT_ITEM_ID and address in"
     " (select address from known_logins where ct_item_id = :CT_ITEM_ID"
     " order by last_success desc offset :PER_LOGIN)",
     {{"CT_ITEM_ID", otInteger}, {"PER_LOGIN", otInteger}}},
    {"ForgetOldest",
     "delete from known_logins"
     " where last_success <= pg_catalog.now() - pg_catalog.make_interval(secs => :KEEP_SECONDS)"
     " or (ct_item_id, address) in (select ct_item_id, address from known_logins"
     " order by last_success desc offset :CAPACITY)",
     {{"KEEP_SECONDS", otInteger}, {"CAPACITY", otInteger}}},
    {"Read",
     "select ct_item_id, address,"
     " cast(extract(epoch from pg_catalog.now() - last_success) as integer) as ago"
     " from known_logins"
     " where last_success > pg_catalog.now() - pg_catalog.make_interval(secs => :KEEP_SECONDS)"
     " order by last_success desc limit :CAPACITY",
     {{"KEEP_SECONDS", otInteger}, {"CAPACITY", otInteger}}},
});

// A failed read is tried again this long after, at the next attempt; a failed write is logged
// at most this often.
constexpr auto kQuietAfterFault = std::chrono::minutes(1);

// A pair is written again at most this often (renewal_gate.h): a client logging in again and
// again wrote its one row at each login, each write waiting for the last one's commit to the
// disk, on the road of a crowd's logins on one account. A restart may take as much off the
// pair's KnownLoginDays.
constexpr auto kRenewEvery = std::chrono::minutes(1);

RenewalGate& Renewals() {
  static RenewalGate gate(kRenewEvery, KnownLogins::kDefaultCapacity);
  return gate;
}

// What the server knows of one service's store.
struct ServiceStore {
  std::mutex load_mutex;                   // held while the service's pairs are read
  bool loaded = false;                     // GUARDED_BY(load_mutex)
  Clock::time_point load_again{};          // GUARDED_BY(load_mutex)
  std::mutex write_mutex;
  Clock::time_point write_fault_quiet{};   // GUARDED_BY(write_mutex)
};

ServiceStore& StoreOf(int conn_id) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<ServiceStore>> stores;  // GUARDED_BY(mutex)
  std::lock_guard lock(mutex);
  std::unique_ptr<ServiceStore>& store = stores[conn_id];
  if (store == nullptr) store = std::make_unique<ServiceStore>();
  return *store;
}

int KeepSeconds(std::chrono::seconds keep) {
  return static_cast<int>(std::min<std::chrono::seconds::rep>(keep.count(), INT32_MAX));
}

int Count(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT32_MAX)); }

}  // namespace

std::string ContactLoginKey(int conn_id, int32_t contact) {
  return "contact:" + std::to_string(conn_id) + ":" + std::to_string(contact);
}

void WriteKnownLogin(db::Session& guard, int32_t contact, const std::string& address,
                     std::chrono::seconds keep, std::size_t capacity) {
  const std::string where = address.substr(0, KnownLogins::kMaxKeyBytes);
  db::Query q(&guard);
  kKnownLogins.Define(q, "Renew");
  q.SetVariable("CT_ITEM_ID", contact);
  q.SetVariable("ADDRESS", where);
  q.Execute();
  if (q.RowsProcessed() > 0) return;
  kKnownLogins.Define(q, "Add");
  q.SetVariable("CT_ITEM_ID", contact);
  q.SetVariable("ADDRESS", where);
  q.Execute();
  kKnownLogins.Define(q, "ForgetContactsOldest");
  q.SetVariable("CT_ITEM_ID", contact);
  q.SetVariable("PER_LOGIN", Count(KnownLogins::kAddressesPerLogin));
  q.Execute();
  kKnownLogins.Define(q, "ForgetOldest");
  q.SetVariable("KEEP_SECONDS", KeepSeconds(keep));
  q.SetVariable("CAPACITY", Count(capacity));
  q.Execute();
}

std::vector<StoredKnownLogin> ReadKnownLogins(db::Session& guard, std::chrono::seconds keep,
                                              std::size_t capacity) {
  db::Query q(&guard);
  kKnownLogins.Define(q, "Read");
  q.SetVariable("KEEP_SECONDS", KeepSeconds(keep));
  q.SetVariable("CAPACITY", Count(capacity));
  std::vector<StoredKnownLogin> pairs;
  for (q.Execute(); !q.Eof(); q.Next()) {
    pairs.push_back(StoredKnownLogin{.contact = static_cast<int32_t>(q.Field("CT_ITEM_ID").AsInteger()),
                                     .address = q.Field("ADDRESS").AsString(),
                                     .ago = std::chrono::seconds(q.Field("AGO").AsInteger())});
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

void LoadKnownLogins(TOSCM& sessions, int conn_id) {
  const std::chrono::seconds keep = ReadKnownLoginTime();
  if (keep <= std::chrono::seconds::zero() || conn_id < 0) return;
  ServiceStore& store = StoreOf(conn_id);
  std::optional<std::string> fault;
  {
    // Attempts of the service's contacts wait for the read: the first of a known login after
    // a restart is exempt already.
    std::lock_guard lock(store.load_mutex);
    if (store.loaded || Clock::now() < store.load_again) return;
    try {
      const std::vector<StoredKnownLogin> pairs = OnGuardSession(
          sessions, conn_id, [&](db::Session& guard) { return ReadKnownLogins(guard, keep); });
      LoginThrottles& throttles = ServerLoginThrottles();
      for (const StoredKnownLogin& pair : pairs) {
        throttles.RestoreKnown(ContactLoginKey(conn_id, pair.contact), pair.address, pair.ago);
      }
      store.loaded = true;
    } catch (const std::exception& e) {
      store.load_again = Clock::now() + kQuietAfterFault;
      fault = e.what();
    }
  }
  if (fault) {
    LogMessage("Известные адреса входа пользователей (сервис " + std::to_string(conn_id) +
                   ") не прочитаны из базы: " + *fault +
                   ". До следующей попытки, через минуту, известны лишь входы с запуска сервера",
               '?');
  }
}

void StoreKnownLogin(TOSCM& sessions, int conn_id, int32_t contact, const std::string& address) {
  const std::chrono::seconds keep = ReadKnownLoginTime();
  if (keep <= std::chrono::seconds::zero() || conn_id < 0) return;
  const std::string pair = ContactLoginKey(conn_id, contact) + '\n' + address.substr(0, KnownLogins::kMaxKeyBytes);
  if (!Renewals().Claim(pair)) return;
  try {
    OnGuardSession(sessions, conn_id,
                   [&](db::Session& guard) { WriteKnownLogin(guard, contact, address, keep); });
  } catch (const std::exception& e) {
    Renewals().Failed(pair);
    ServiceStore& store = StoreOf(conn_id);
    {
      std::lock_guard lock(store.write_mutex);
      if (Clock::now() < store.write_fault_quiet) return;
      store.write_fault_quiet = Clock::now() + kQuietAfterFault;
    }
    LogMessage("Известный адрес входа пользователя " + std::to_string(contact) + " (сервис " +
                   std::to_string(conn_id) + ") не записан в базу: " + e.what(),
               '?');
  }
}

}  // namespace talvex::core
