#include "platform/db/label_monitor.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/connect.h"
#include "platform/db/error_map.h"
#include "platform/db/own_backends.h"
#include "platform/db/role_settings.h"

namespace talvex::db::internal {
namespace {

// Monitor connections per database and account: logins label their sessions at once, and
// one connection made every login wait for the others' writes.
constexpr std::size_t kMaxMonitorConnections = 8;

struct ConnDeleter {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

std::string StatementName(std::size_t count) { return "talvex_label_" + std::to_string(count); }

// One statement for all the changes of a write: the last value of each field, each written
// by its own call in the select list.
std::string LabelStatement(std::size_t count) {
  std::string sql = "select ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) sql += ", ";
    sql += "compat.set_session_label($1::int, $2::timestamptz, $" + std::to_string(2 * i + 4) + ", $" +
           std::to_string(2 * i + 5) + ", $3)";
  }
  return sql;
}

}  // namespace

struct MonitorConn;

// A write sent: what it sends (kept for a second try on a fresh connection), the connection
// that owes its answer until someone reads it, and the answer. The monitor's mutex guards
// `on`, `answered` and `failure`.
struct PendingLabelWrite::State {
  LogonParams logon;
  std::string sid, started;
  std::vector<std::string> fields;
  std::vector<std::string> values;  // empty means NULL
  bool retried = false;
  MonitorConn* on = nullptr;
  bool answered = false;
  std::optional<OracleError> failure;
};

namespace {

using Write = PendingLabelWrite::State;

}  // namespace

// A monitor connection with the log-on key it took (LogOnKeyStatement): each write hands the
// key over, so that the database takes labels from the layer's monitors alone, never from SQL
// sent on a session. The label statements prepared on it (by their number of fields) make a
// write one prepared statement, not one parsed and planned each time. A write sent on it
// whose answer nobody has read yet is `owed`: whoever takes the connection next reads it
// first.
struct MonitorConn {
  OwnBackend backend;  // one of the process's own (own_backends.h); forgotten after `conn` goes
  ConnPtr conn;
  std::string key;
  std::set<std::size_t> prepared;
  std::shared_ptr<Write> owed;
  bool busy = false;  // taken by a thread
};

namespace {

class Monitor {
 public:
  std::shared_ptr<Write> Send(const LogonParams& logon, int sid, const std::string& started,
                              const std::vector<LabelChange>& changes) {
    std::map<std::string, const std::string*> last;  // field -> value; a later change wins
    for (const LabelChange& change : changes) last[change.field] = &change.value;
    if (last.empty()) return nullptr;
    auto write = std::make_shared<Write>();
    write->logon = logon;
    write->sid = std::to_string(sid);
    write->started = started;
    for (const auto& [field, value] : last) {
      write->fields.push_back(field);
      write->values.push_back(*value);
    }
    const std::string pool = logon.Key();
    MonitorConn& monitor = Acquire(pool);
    try {
      Settle(monitor);
      Dispatch(monitor, *write);
    } catch (...) {
      Release(pool, monitor);
      throw;
    }
    {
      std::lock_guard lock(mutex_);
      monitor.owed = write;
      write->on = &monitor;
    }
    Release(pool, monitor);
    return write;
  }

  // Waits until the write's answer is read (reading it when its connection is free) and
  // throws its failure.
  void Collect(Write& write) {
    const std::string pool = write.logon.Key();
    std::unique_lock lock(mutex_);
    while (!write.answered) {
      MonitorConn& monitor = *write.on;
      if (monitor.busy) {
        released_.wait(lock);
        continue;
      }
      monitor.busy = true;
      lock.unlock();
      Settle(monitor);
      Release(pool, monitor);
      lock.lock();
    }
    if (write.failure) throw *write.failure;
  }

 private:
  struct Pool {
    std::vector<std::unique_ptr<MonitorConn>> connections;  // idle and in use
  };

  // Reads the answer the connection owes, if any, into its write: a connection the server
  // dropped gets that write once more over a fresh one.
  void Settle(MonitorConn& monitor) {
    const std::shared_ptr<Write> write = monitor.owed;
    if (write == nullptr) return;
    std::optional<OracleError> failure;
    for (;;) {
      PGconn* c = monitor.conn.get();
      PGresult* result = PQgetResult(c);
      while (PGresult* more = PQgetResult(c)) PQclear(more);
      const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
      if (!ok && PQstatus(c) != CONNECTION_OK && !write->retried) {
        PQclear(result);
        write->retried = true;
        try {
          Dispatch(monitor, *write);
          continue;
        } catch (const OracleError& e) {
          failure = e;
          break;
        }
      }
      if (!ok) failure = StatementError(result, c);
      PQclear(result);
      break;
    }
    std::lock_guard lock(mutex_);
    write->failure = std::move(failure);
    write->answered = true;
    write->on = nullptr;
    monitor.owed = nullptr;
  }

  // Sends the write on the connection (made first when it has none or lost it), preparing the
  // statement there once; one more try over a fresh connection when the send finds it dropped.
  void Dispatch(MonitorConn& monitor, Write& write) {
    const std::size_t count = write.fields.size();
    const std::string name = StatementName(count);
    for (;;) {
      if (monitor.conn != nullptr && PQstatus(monitor.conn.get()) != CONNECTION_OK) {
        monitor.conn.reset();
        monitor.backend.Forget();
      }
      if (monitor.conn == nullptr) {
        monitor.conn.reset(ConnectWithoutRoleSettings(write.logon, "talvex monitor"));
        monitor.backend.Note(monitor.conn.get(), false);
        monitor.key = TakeLogOnKey(monitor.conn.get());
        monitor.prepared.clear();
      }
      PGconn* c = monitor.conn.get();
      PGresult* failed = nullptr;
      if (!monitor.prepared.count(count)) {
        PGresult* prepared = PQprepare(c, name.c_str(), LabelStatement(count).c_str(), 0, nullptr);
        if (PQresultStatus(prepared) == PGRES_COMMAND_OK) {
          monitor.prepared.insert(count);
          PQclear(prepared);
        } else {
          failed = prepared;
        }
      }
      if (failed == nullptr) {
        // The parameters in the statement's order (null for NULL).
        std::vector<const char*> values{write.sid.c_str(), write.started.c_str(),
                                        monitor.key.empty() ? nullptr : monitor.key.c_str()};
        for (std::size_t i = 0; i < count; ++i) {
          values.push_back(write.fields[i].c_str());
          values.push_back(write.values[i].empty() ? nullptr : write.values[i].c_str());
        }
        if (PQsendQueryPrepared(c, name.c_str(), static_cast<int>(values.size()), values.data(),
                                nullptr, nullptr, 0)) {
          return;
        }
      }
      if (PQstatus(c) != CONNECTION_OK && !write.retried) {
        PQclear(failed);
        write.retried = true;
        continue;
      }
      OracleError error = StatementError(failed, c);
      PQclear(failed);
      throw error;
    }
  }

  // A free connection of the pool, or a new place (its connection made by the first write)
  // while fewer than the allowed number exist; waits while every one is in use.
  MonitorConn& Acquire(const std::string& key) {
    std::unique_lock lock(mutex_);
    Pool& pool = pools_[key];
    for (;;) {
      for (const std::unique_ptr<MonitorConn>& monitor : pool.connections) {
        if (!monitor->busy) {
          monitor->busy = true;
          return *monitor;
        }
      }
      if (pool.connections.size() < kMaxMonitorConnections) {
        pool.connections.push_back(std::make_unique<MonitorConn>());
        pool.connections.back()->busy = true;
        return *pool.connections.back();
      }
      released_.wait(lock);
    }
  }
  // Gives the connection back; one that could not be made (and owes nothing) gives back its
  // place.
  void Release(const std::string& key, MonitorConn& monitor) {
    {
      std::lock_guard lock(mutex_);
      monitor.busy = false;
      if (monitor.conn == nullptr && monitor.owed == nullptr) {
        std::vector<std::unique_ptr<MonitorConn>>& connections = pools_[key].connections;
        std::erase_if(connections, [&](const std::unique_ptr<MonitorConn>& m) { return m.get() == &monitor; });
      }
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, Pool> pools_;
};

Monitor& TheMonitor() {
  static Monitor monitor;
  return monitor;
}

}  // namespace

PendingLabelWrite::PendingLabelWrite() = default;
PendingLabelWrite::PendingLabelWrite(std::shared_ptr<State> state) : state_(std::move(state)) {}

void PendingLabelWrite::Collect() {
  if (state_ == nullptr) return;
  const std::shared_ptr<State> write = std::move(state_);
  TheMonitor().Collect(*write);
}

PendingLabelWrite SendLabels(const LogonParams& logon, int sid, const std::string& started,
                             const std::vector<LabelChange>& changes) {
  return PendingLabelWrite(TheMonitor().Send(logon, sid, started, changes));
}

void WriteLabels(const LogonParams& logon, int sid, const std::string& started,
                 const std::vector<LabelChange>& changes) {
  SendLabels(logon, sid, started, changes).Collect();
}

}  // namespace talvex::db::internal
