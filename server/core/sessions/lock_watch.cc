#include "server/core/sessions/lock_watch.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/own_backends.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/lock_look.h"
#include "server/core/settings/settings.h"

namespace talvex::core {
namespace {

const db::StatementSet kLockWatch("lock watch", {
    // The shared lock table's entries.
    {"TableEntries",
     "select current_setting('max_locks_per_transaction')::integer"
     " * (current_setting('max_connections')::integer"
     " + current_setting('max_prepared_transactions')::integer) as entries from dual"},
});

}  // namespace

void LockWatch::Monitor::Fail(const std::string& line) {
  if (!failing) LogMessage(line, '?');
  failing = true;
  try {
    session.LogOff();
  } catch (const std::exception&) {
    // Closed all the same.
  }
}

// One client backend as a look counts it (its session's transaction mark read before).
struct LockWatch::Counted {
  const ClientBackend* backend;
  long long entries = 0;
  bool ended = false;  // its transaction ended by this look: its entries go
};

void LockWatch::End(int conn_id, Counted& c, const Ending& why) {
  c.ended = true;
  const std::shared_ptr<db::Session> session = c.backend->session.lock();
  if (session == nullptr) return;  // gone with its transaction
  const std::string text = "ORA-01013: user requested cancel of current operation: " + why.reason;
  const std::string user = c.backend->user_num >= 0 ? "[" + std::to_string(c.backend->user_num) + "] " : "";
  const std::string held = user + "Блокировки : сессия " + session->Name() + " " + why.what + ": ";
  const auto sent = cancels_.find({conn_id, c.backend->sid});
  if (sent != cancels_.end()) {
    if (why.idle_since || sent->second.looks < kCancelRounds) return;  // the cancel is on its way
    // Its statement caught the cancel and went on: only its backend's end lets the locks go.
    session->AbandonTransaction(
        db::OracleError(1013, text + "; its statement went on after it was cancelled, and its session was ended"),
        c.backend->transaction);
    LogMessage(held + "оператор продолжался после отмены", '!');
    oscm_.EndStuckBackend(conn_id, c.backend->sid);
    cancels_.erase(sent);
    return;
  }
  const db::Session::Abandoned done = session->AbandonTransaction(
      db::OracleError(1013, text + "; its transaction was rolled back"), c.backend->transaction, why.idle_since);
  if (done == db::Session::Abandoned::kNothing) return;
  if (done == db::Session::Abandoned::kCancelled) cancels_[{conn_id, c.backend->sid}] = {c.backend->transaction};
  LogMessage(held + (done == db::Session::Abandoned::kCancelled ? "оператор прерван, " : "") + "транзакция отменена",
             '!');
}

template <typename Reason>
void LockWatch::EndLargest(int conn_id, std::vector<Counted*> group, long long bound, const Reason& reason,
                           const std::string& setting) {
  long long held = 0;
  for (const Counted* c : group) held += c->ended ? 0 : c->entries;
  if (held <= bound) return;
  std::sort(group.begin(), group.end(), [](const Counted* a, const Counted* b) { return a->entries > b->entries; });
  for (Counted* c : group) {
    if (held <= bound) break;
    if (c->ended || c->entries == 0) continue;
    End(conn_id, *c, {reason(held, *c), Holding(c->entries, setting)});
    held -= c->entries;
  }
}

LockBounds ReadLockBounds() {
  return {ReadMaxSessionLocks(), ReadMaxContactLocks(), ReadClientLockTablePercent(), ReadMaxIdleBlockerSeconds()};
}

LockWatch::LockWatch(TOSCM& oscm, const UserBackends& others, LockBounds bounds, std::chrono::milliseconds period)
    : oscm_(oscm), others_(others), bounds_(bounds), period_(period), thread_([this] { Run(); }) {}

LockWatch::~LockWatch() { Stop(); }

void LockWatch::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LockWatch::Run() {
  std::unique_lock lock(mutex_);
  std::chrono::milliseconds rest = period_;
  while (!stop_.wait_for(lock, rest, [this] { return stopping_; })) {
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    Round(start);
    // A look takes a quarter of the time between two at most: the reads of the lock table hold
    // its partitions while they copy it, and every backend's next lock waits meanwhile.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    rest = std::max(period_, 4 * took) - took;
    lock.lock();
  }
  lock.unlock();
  monitors_.clear();  // each logs off
}

void LockWatch::Round(std::chrono::steady_clock::time_point now) {
  std::vector<ClientBackend> all = oscm_.ClientBackends();
  for (ClientBackend& other : others_.List()) all.push_back(std::move(other));
  std::map<int, std::vector<ClientBackend>> by_service;
  for (ClientBackend& backend : all) by_service[backend.conn_id].push_back(std::move(backend));
  for (auto& [conn_id, backends] : by_service) Watch(conn_id, backends, now);
  // What the services without clients had tracked is gone with their clients.
  std::erase_if(idle_blockers_, [&](const auto& entry) { return !by_service.contains(entry.first.first); });
}

LockWatch::Monitor* LockWatch::MonitorOf(int conn_id) {
  std::unique_ptr<Monitor>& monitor = monitors_[conn_id];
  if (monitor == nullptr) monitor = std::make_unique<Monitor>();
  if (monitor->session.Connected()) return monitor.get();
  const TSConnect* service = nullptr;
  for (const TSConnect& s : oscm_.Services()) {
    if (s.Index == conn_id) service = &s;
  }
  if (service == nullptr) return nullptr;
  try {
    monitor->session.LogOn(service->UserName, service->Password, service->ServiceName);
    db::Query table(&monitor->session);
    kLockWatch.Define(table, "TableEntries");
    table.Execute();
    monitor->table = table.Field("ENTRIES").AsInteger();
    return monitor.get();
  } catch (const std::exception& e) {
    monitor->Fail("Блокировки (" + service->Descr + ") : " + e.what());
    return nullptr;
  }
}

void LockWatch::Watch(int conn_id, std::vector<ClientBackend>& backends, std::chrono::steady_clock::time_point now) {
  Monitor* monitor = MonitorOf(conn_id);
  if (monitor == nullptr) return;
  // The transaction marks came before the look: a transaction whose mark moves after it may
  // have ended, and what the look saw with it.
  std::vector<Counted> counted;
  std::unordered_map<int, Counted*> by_pid;
  counted.reserve(backends.size());
  for (const ClientBackend& backend : backends) counted.push_back({&backend});
  for (Counted& c : counted) by_pid[c.backend->sid] = &c;
  // The server's own backends as the access layer opened them, never a client's.
  std::unordered_set<int> own;
  for (const int pid : db::OwnBackendsBeside(monitor->session)) {
    if (!by_pid.contains(pid)) own.insert(pid);
  }
  // A cancel counts while its transaction lasts.
  for (auto sent = cancels_.lower_bound({conn_id, 0}); sent != cancels_.end() && sent->first.first == conn_id;) {
    const auto c = by_pid.find(sent->first.second);
    if (c == by_pid.end() || c->second->backend->transaction != sent->second.transaction) {
      sent = cancels_.erase(sent);
    } else {
      ++sent->second.looks;
      ++sent;
    }
  }
  LockLook look;
  try {
    look = ReadLockLook(monitor->session);
    monitor->failing = false;
  } catch (const std::exception& e) {
    monitor->Fail(std::string("Блокировки : ") + e.what());
    return;
  }
  for (const auto& [pid, entries] : look.entries) {
    if (const auto c = by_pid.find(pid); c != by_pid.end()) c->second->entries = entries;
  }
  EndPastEntryBounds(conn_id, monitor->table, counted);
  EndExclusiveLocks(conn_id, look.exclusive, by_pid);
  const BackendTest is_client = [&](int pid) { return by_pid.contains(pid); };
  const BackendTest is_own = [&](int pid) { return own.contains(pid); };
  for (const auto& [pid, held_up] : ClientsHoldingUpOwn(look.waits, is_client, is_own, kOwnWaitSeconds)) {
    Counted& c = *by_pid.at(pid);
    if (c.ended) continue;
    const std::string seconds = std::to_string(static_cast<long long>(held_up.seconds));
    End(conn_id, c,
        {"its transaction held a lock that one of the server's own sessions (logins, keep-alives, the server's "
         "bookkeeping) waited on for " + seconds + " s",
         "задерживала сессию сервера " + std::to_string(held_up.waiter) + " на " + seconds + " с"});
  }
  EndIdleBlockers(conn_id, ClientsBlockingClients(look.waits, is_client), by_pid, now);
}

std::string LockWatch::Holding(long long entries, const std::string& setting) {
  return "держала " + std::to_string(entries) + " блокировок (" + setting + ")";
}

void LockWatch::EndPastEntryBounds(int conn_id, long long table, std::vector<Counted>& counted) {
  const long long per_session = bounds_.per_session;
  for (Counted& c : counted) {
    if (c.entries > per_session) {
      End(conn_id, c,
          {"the session held " + std::to_string(c.entries) + " locks in the database, more than the " +
               std::to_string(per_session) + " one session may hold",
           Holding(c.entries, "MaxSessionLocks = " + std::to_string(per_session))});
    }
  }

  std::map<long long, std::vector<Counted*>> by_contact;
  for (Counted& c : counted) {
    const ClientBackend& b = *c.backend;
    by_contact[b.contact_id >= 0 ? b.contact_id : -2LL - b.user_num].push_back(&c);
  }
  const long long per_contact = bounds_.per_contact;
  for (auto& [contact, group] : by_contact) {
    EndLargest(
        conn_id, group, per_contact,
        [&](long long held, const Counted& c) {
          return "the sessions of its user held " + std::to_string(held) + " locks in the database, more than the " +
                 std::to_string(per_contact) + " one user's sessions may hold together, this one " +
                 std::to_string(c.entries);
        },
        "MaxContactLocks = " + std::to_string(per_contact));
  }

  const long long all = table * bounds_.table_percent / 100;
  std::vector<Counted*> everyone;
  for (Counted& c : counted) everyone.push_back(&c);
  EndLargest(
      conn_id, everyone, all,
      [&](long long held, const Counted& c) {
        return "the clients' sessions held " + std::to_string(held) + " locks in the database, more than the " +
               std::to_string(all) + " all clients may hold together, this one " + std::to_string(c.entries);
      },
      "ClientLockTablePercent = " + std::to_string(bounds_.table_percent) + ", " + std::to_string(all));
}

void LockWatch::EndExclusiveLocks(int conn_id, const std::vector<std::pair<int, std::string>>& exclusive,
                                  const std::unordered_map<int, Counted*>& by_pid) {
  for (const auto& [pid, relation] : exclusive) {
    const auto c = by_pid.find(pid);
    if (c == by_pid.end() || c->second->ended) continue;
    End(conn_id, *c->second,
        {"the session held an exclusive lock on " + relation + ", which stops every other session's reads of it",
         "держала исключительную блокировку " + relation});
  }
}

void LockWatch::EndIdleBlockers(int conn_id, const std::map<int, HeldUp>& blockers,
                                const std::unordered_map<int, Counted*>& by_pid,
                                std::chrono::steady_clock::time_point now) {
  const auto bound = std::chrono::seconds(bounds_.idle_blocker_seconds);
  // Tracked from the first look that found the blocker idle and blocking, for as long as it
  // stays so: the same transaction, and no call on its session since.
  std::erase_if(idle_blockers_, [&](const auto& entry) {
    return entry.first.first == conn_id && !blockers.contains(entry.first.second);
  });
  for (const auto& [pid, held_up] : blockers) {
    Counted& c = *by_pid.at(pid);
    const std::shared_ptr<db::Session> session = c.backend->session.lock();
    const std::uint64_t use = session != nullptr ? session->LastUse() : 0;
    if (c.ended || session == nullptr || !session->IdleSince(use)) {
      idle_blockers_.erase({conn_id, pid});
      continue;
    }
    const auto [tracked, first] = idle_blockers_.try_emplace({conn_id, pid}, IdleBlocker{c.backend->transaction, use, now});
    if (!first && (tracked->second.transaction != c.backend->transaction || tracked->second.use != use)) {
      tracked->second = {c.backend->transaction, use, now};
      continue;
    }
    if (now - tracked->second.since < bound) continue;
    const std::string seconds = std::to_string(bounds_.idle_blocker_seconds);
    End(conn_id, c,
        {"the session stayed idle in a transaction holding a lock that another user's statement waited on, for more "
         "than the " + seconds + " s a session may (MaxIdleBlockerSeconds)",
         "простаивала, задерживая оператор сессии " + std::to_string(held_up.waiter) +
             " (MaxIdleBlockerSeconds = " + seconds + ")",
         use});
    idle_blockers_.erase(tracked);
  }
}

}  // namespace talvex::core
