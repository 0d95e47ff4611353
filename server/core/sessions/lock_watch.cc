#include "server/core/sessions/lock_watch.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/settings/settings.h"

namespace talvex::core {
namespace {

using db::otString;

const db::StatementSet kLockWatch("lock watch", {
    // The shared lock table's entries.
    {"TableEntries",
     "select current_setting('max_locks_per_transaction')::integer"
     " * (current_setting('max_connections')::integer"
     " + current_setting('max_prepared_transactions')::integer) as entries from dual"},
    // The entries each of the backends PIDS ("pid,pid,...") holds: not the fast-path locks,
    // which take none, nor the user locks of dbms_lock's key space, which it bounds itself.
    {"Entries",
     "select l.pid, count(*) as entries from pg_catalog.pg_locks l"
     " where not l.fastpath and l.pid = any (string_to_array(:PIDS, ',')::integer[])"
     "   and not (l.locktype = 'advisory' and l.classid = 1413762123::oid)"
     " group by l.pid",
     {{"PIDS", otString}}},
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

void LockWatch::End(int conn_id, Counted& c, const std::string& reason, const std::string& bound) {
  c.ended = true;
  const std::shared_ptr<db::Session> session = c.backend->session.lock();
  if (session == nullptr) return;  // gone with its transaction
  const std::string text = "ORA-01013: user requested cancel of current operation: " + reason;
  const std::string user = c.backend->user_num >= 0 ? "[" + std::to_string(c.backend->user_num) + "] " : "";
  const std::string held = user + "Блокировки : сессия " + session->Name() + " держала " + std::to_string(c.entries) +
                           " блокировок (" + bound + "): ";
  const auto sent = cancels_.find({conn_id, c.backend->sid});
  if (sent != cancels_.end()) {
    if (sent->second.looks < kCancelRounds) return;  // the cancel is on its way
    // Its statement caught the cancel and went on: only its backend's end lets the locks go.
    session->AbandonTransaction(
        db::OracleError(1013, text + "; its statement went on after it was cancelled, and its session was ended"),
        c.backend->transaction);
    LogMessage(held + "оператор продолжался после отмены", '!');
    oscm_.EndStuckBackend(conn_id, c.backend->sid);
    cancels_.erase(sent);
    return;
  }
  const db::Session::Abandoned done =
      session->AbandonTransaction(db::OracleError(1013, text + "; its transaction was rolled back"), c.backend->transaction);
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
    End(conn_id, *c, reason(held, *c), setting);
    held -= c->entries;
  }
}

LockBounds ReadLockBounds() {
  return {ReadMaxSessionLocks(), ReadMaxContactLocks(), ReadClientLockTablePercent()};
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
  while (!stop_.wait_for(lock, period_, [this] { return stopping_; })) {
    lock.unlock();
    Round();
    lock.lock();
  }
  lock.unlock();
  monitors_.clear();  // each logs off
}

void LockWatch::Round() {
  std::vector<ClientBackend> all = oscm_.ClientBackends();
  for (ClientBackend& other : others_.List()) all.push_back(std::move(other));
  std::map<int, std::vector<ClientBackend>> by_service;
  for (ClientBackend& backend : all) by_service[backend.conn_id].push_back(std::move(backend));
  for (auto& [conn_id, backends] : by_service) Watch(conn_id, backends);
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

void LockWatch::Watch(int conn_id, std::vector<ClientBackend>& backends) {
  Monitor* monitor = MonitorOf(conn_id);
  if (monitor == nullptr) return;
  // The transaction marks came before the count: a transaction whose mark moves after it may
  // have ended, and what was counted with it.
  std::vector<Counted> counted;
  std::unordered_map<int, Counted*> by_pid;
  std::string pids;
  counted.reserve(backends.size());
  for (const ClientBackend& backend : backends) {
    counted.push_back({&backend});
    pids += (pids.empty() ? "" : ",") + std::to_string(backend.sid);
  }
  for (Counted& c : counted) by_pid[c.backend->sid] = &c;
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
  try {
    db::Query entries(&monitor->session);
    kLockWatch.Define(entries, "Entries");
    entries.SetVariable("PIDS", pids);
    entries.Execute();
    for (; !entries.Eof(); entries.Next()) {
      const auto c = by_pid.find(static_cast<int>(entries.Field("PID").AsInteger()));
      if (c != by_pid.end()) c->second->entries = entries.Field("ENTRIES").AsInteger();
    }
    monitor->failing = false;
  } catch (const std::exception& e) {
    monitor->Fail(std::string("Блокировки : ") + e.what());
    return;
  }

  const long long per_session = bounds_.per_session;
  for (Counted& c : counted) {
    if (c.entries > per_session) {
      End(conn_id, c,
          "the session held " + std::to_string(c.entries) + " locks in the database, more than the " +
              std::to_string(per_session) + " one session may hold",
          "MaxSessionLocks = " + std::to_string(per_session));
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

  const long long all = monitor->table * bounds_.table_percent / 100;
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

}  // namespace talvex::core
