#include "server/core/sessions/backend_watch.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/backends_past_bounds.h"
#include "server/core/sessions/process_memory.h"
#include "server/core/sessions/stuck_backend.h"
#include "server/core/settings/settings.h"

namespace talvex::core {
namespace {

const db::StatementSet kBackendWatch("backend watch", {
    // Whether the connection reaches the cluster through a Unix socket, and its backend's
    // process id: with the process a "postgres:" one here, the cluster's backends are this
    // machine's processes.
    {"Local",
     "select case when inet_server_addr() is null then 1 else 0 end as socket, pg_backend_pid() as pid from dual"},
    {"Workers", "select pid, leader_pid from parallel_workers$()"},
    {"TempDisk", "select backend_id, pid, bytes from temp_disk_held$()"},
});

constexpr long long kMiB = 1LL << 20;

std::string Megabytes(long long bytes) { return std::to_string((bytes + kMiB - 1) / kMiB); }

long long Find(const std::unordered_map<int, long long>& held, int key) {
  const auto found = held.find(key);
  return found == held.end() ? 0 : found->second;
}

// What the texts say of each kind of what is held.
struct Kind {
  int code;
  const char* head;          // the Oracle error's own text
  const char* session;       // who held, when one session did
  const char* session_unit;  // what it held
  const char* what;          // what its user's or all clients' sessions held
  const char* who;           // the log's subsystem
  const char* on_disk;       // the log's words for where
  const char* settings[3];   // the settings of the bounds: a session's, a contact's part, all's
};
constexpr Kind kMemory{4036, "ORA-04036: PGA memory used by the instance exceeds PGA_AGGREGATE_LIMIT: ",
                       "the session's backend held ", " MB of private memory", " MB of private memory", "Память", "",
                       {"MaxBackendMB", "ContactBackendPercent", "BackendMemoryMB"}};
constexpr Kind kDisk{1652, "ORA-01652: unable to extend temp segment: ", "the session's temporary tables and files held ",
                     " MB on disk", " MB in temporary tables and files on disk", "Временные данные", " на диске",
                     {"MaxSessionTempMB", "ContactBackendPercent", "ClientTempMB"}};

constexpr char kCancelled[] = "; its statement was cancelled";
constexpr char kEndedIdle[] =
    "; its session was ended, and its temporary tables, cursors and package state with it; the next call opens a new "
    "one";

}  // namespace

BackendBounds ReadBackendBounds() {
  return {ReadMaxBackendMB() * kMiB, ReadBackendMemoryMB() * kMiB, ReadMaxSessionTempMB() * kMiB,
          ReadClientTempMB() * kMiB, ReadContactBackendPercent()};
}

// One client backend as a look counts it.
struct BackendWatch::Counted {
  const ClientBackend* backend;
  int backend_id = 0;  // its session's, when the session is still on that backend
  long long memory = 0;
  long long disk = 0;
  bool acted = false;  // this look acted on it: it counts no more
};

// Why a backend is stopped: its user's error text, and the log line's head.
struct BackendWatch::Reason {
  const Kind& kind;
  std::string text;
  std::string logged;  // what follows "<who> : сессия <name>": " занимала N МБ (<bound>): "
};

struct BackendWatch::Read {
  std::unordered_map<int, std::vector<int>> workers;  // by their leader's process id
  std::unordered_map<int, long long> relations;       // temporary relations' bytes by backend id
  std::unordered_map<int, long long> files;           // temporary files' bytes by process id
};

BackendWatch::BackendWatch(TOSCM& oscm, const UserBackends& others, BackendBounds bounds,
                           std::chrono::milliseconds period)
    : oscm_(oscm), others_(others), bounds_(bounds), thread_(period, [this] { Round(); }) {}

BackendWatch::~BackendWatch() { Stop(); }

void BackendWatch::Stop() {
  thread_.Stop();
  services_.clear();  // each logs off
}

void BackendWatch::Round() {
  for (auto& [conn_id, backends] : ClientBackendsByService(oscm_, others_)) Watch(conn_id, backends);
}

void BackendWatch::ReadLocal(Service& service, db::Session& guard, const TSConnect& found) {
  db::Query local(&guard);
  kBackendWatch.Define(local, "Local");
  local.Execute();
  const int pid = static_cast<int>(local.Field("PID").AsInteger());
  service.local = local.Field("SOCKET").AsInteger() == 1 && IsPostgresProcess(pid) && PrivateBytes(pid).has_value();
  if (!service.local && !service.said_remote) {
    LogMessage("Память сессий (" + found.Descr +
                   ") : база данных работает не на этой машине (или её процессы не видны отсюда): границы "
                   "MaxBackendMB, ContactBackendPercent и BackendMemoryMB не действуют",
               '!');
    service.said_remote = true;
  }
}

void BackendWatch::ReadWorkers(db::Session& guard, Read& read) {
  db::Query workers(&guard);
  kBackendWatch.Define(workers, "Workers");
  workers.Execute();
  for (; !workers.Eof(); workers.Next()) {
    read.workers[static_cast<int>(workers.Field("LEADER_PID").AsInteger())].push_back(
        static_cast<int>(workers.Field("PID").AsInteger()));
  }
}

void BackendWatch::ReadTempDisk(db::Session& guard, Read& read) {
  db::Query disk(&guard);
  kBackendWatch.Define(disk, "TempDisk");
  disk.Execute();
  for (; !disk.Eof(); disk.Next()) {
    const long long bytes = disk.Field("BYTES").AsInteger();
    if (disk.Field("PID").IsNull()) {
      read.relations[static_cast<int>(disk.Field("BACKEND_ID").AsInteger())] += bytes;
    } else {
      read.files[static_cast<int>(disk.Field("PID").AsInteger())] += bytes;
    }
  }
}

template <typename StillPast>
void BackendWatch::Act(int conn_id, db::Session& guard, Counted& c, const Reason& why, const StillPast& still_past) {
  c.acted = true;
  const std::shared_ptr<db::Session> session = c.backend->session.lock();
  const int sid = c.backend->sid;
  // Gone, or on another backend since it was listed: what was counted went with the old one.
  if (session == nullptr || session->Sid() != sid || !still_past(sid)) return;
  const std::string logged = UserOf(*c.backend) + why.kind.who + " : сессия " + session->Name() + why.logged;
  if (session->EndIdleBackend(db::OracleError(why.kind.code, why.text + kEndedIdle), still_past)) {
    LogMessage(logged + "сессия завершена", '!');
    cancels_.Forget(conn_id, sid);
    return;
  }
  if (!cancels_.WentOn(conn_id, sid)) {
    // Again while it is on its way: a cancel that reaches the backend between two commands of a
    // round trip is dropped there.
    const bool sent = cancels_.Pending(conn_id, sid);
    if (session->CancelStatement(db::OracleError(why.kind.code, why.text + kCancelled)) && !sent) {
      cancels_.Sent(conn_id, sid);
      LogMessage(logged + "оператор прерван", '!');
    }
    return;
  }
  // Still past its bound with a statement running, looks after the cancel: the statement caught
  // the cancel and went on.
  session->CancelStatement(db::OracleError(why.kind.code, why.text + kWentOnAfterCancel));
  LogMessage(logged + "оператор продолжался после отмены", '!');
  EndStuckBackendThrough(&guard, sid, why.kind.who);
  cancels_.Forget(conn_id, sid);
}

void BackendWatch::Watch(int conn_id, std::vector<ClientBackend>& backends) {
  Service& service = services_[conn_id];
  db::Session* guard = service.guard.Ready(
      oscm_.FindService(conn_id),
      [&](db::Session& logged_on, const TSConnect& found) { ReadLocal(service, logged_on, found); });
  if (guard == nullptr) return;
  Read read;
  try {
    if (service.local) ReadWorkers(*guard, read);
    ReadTempDisk(*guard, read);
    service.guard.Succeeded();
  } catch (const std::exception& e) {
    service.guard.Fail(e);
    return;
  }

  // A backend's private memory now, its parallel workers' with it.
  const auto memory_now = [&](int pid) {
    long long now = PrivateBytes(pid).value_or(0);
    if (const auto workers = read.workers.find(pid); workers != read.workers.end()) {
      for (const int worker : workers->second) now += PrivateBytes(worker).value_or(0);
    }
    return now;
  };
  std::vector<Counted> counted;
  counted.reserve(backends.size());
  for (const ClientBackend& backend : backends) {
    Counted c{&backend};
    if (const std::shared_ptr<db::Session> session = backend.session.lock(); session && session->Sid() == backend.sid) {
      c.backend_id = session->BackendId();
    }
    c.disk = Find(read.relations, c.backend_id) + Find(read.files, backend.sid);
    if (const auto workers = read.workers.find(backend.sid); workers != read.workers.end()) {
      for (const int worker : workers->second) c.disk += Find(read.files, worker);
    }
    if (service.local) c.memory = memory_now(backend.sid);
    counted.push_back(c);
  }

  // A cancel counts while its backend stays past a bound, one look more each time.
  cancels_.Look(conn_id);
  std::set<int> past;  // the backends past a bound at this look

  const auto judge = [&](const Kind& kind, long long Counted::*amount, long long per_session, long long all,
                         const auto& now) {
    const long long per_contact = all * bounds_.contact_percent / 100;
    std::vector<HeldAmount> held;
    held.reserve(counted.size());
    for (const Counted& c : counted) held.push_back({c.acted ? 0 : c.*amount, ContactKey(*c.backend)});
    for (const PastBound& verdict : BackendsPastBounds(held, {per_session, per_contact, all})) {
      Counted& c = counted[verdict.index];
      const long long own = held[verdict.index].amount;
      past.insert(c.backend->sid);
      std::string text = kind.head;
      std::string logged = std::string(" занимала") + kind.on_disk + " " + Megabytes(own) + " МБ";
      const std::string more = ", more than the " + Megabytes(verdict.limit) + " MB";
      switch (verdict.bound) {
        case BoundPassed::kSession:
          text += kind.session + Megabytes(own) + kind.session_unit + more + " one session may hold";
          logged += " (" + std::string(kind.settings[0]) + " = " + Megabytes(verdict.limit) + "): ";
          break;
        case BoundPassed::kContact:
          text += "the sessions of its user held " + Megabytes(verdict.group_held) + kind.what + more +
                  " one user's sessions may hold together, this one " + Megabytes(own) + " MB";
          logged += ", сессии пользователя вместе " + Megabytes(verdict.group_held) + " МБ (" + kind.settings[1] +
                    " = " + std::to_string(bounds_.contact_percent) + ": " + Megabytes(verdict.limit) + " МБ): ";
          break;
        case BoundPassed::kAll:
          text += "the clients' sessions held " + Megabytes(verdict.group_held) + kind.what + more +
                  " all clients' sessions may hold together, this one " + Megabytes(own) + " MB";
          logged += ", сессии всех клиентов вместе " + Megabytes(verdict.group_held) + " МБ (" + kind.settings[2] +
                    " = " + Megabytes(verdict.limit) + "): ";
          break;
      }
      // Asked again before it is stopped: the rest of its group as counted, and what it holds now.
      const long long rest = verdict.group_held - own, limit = verdict.limit;
      const int backend_id = c.backend_id;
      Act(conn_id, *guard, c, Reason{kind, std::move(text), std::move(logged)},
          [&, rest, limit, backend_id](int pid) { return rest + now(pid, backend_id) > limit; });
    }
  };
  if (service.local) {
    judge(kMemory, &Counted::memory, bounds_.session_memory, bounds_.all_memory,
          [&](int pid, int) { return memory_now(pid); });
  }
  judge(kDisk, &Counted::disk, bounds_.session_disk, bounds_.all_disk, [&](int pid, int backend_id) {
    Read again;
    try {
      ReadTempDisk(*guard, again);
    } catch (const std::exception&) {
      return 0LL;  // the next look reads it again
    }
    return Find(again.relations, backend_id) + Find(again.files, pid);
  });

  cancels_.KeepOnly(conn_id, [&](int pid, std::uint64_t) { return past.contains(pid); });
}

}  // namespace talvex::core

