#include "platform/db/label_monitor.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/db/connect.h"
#include "platform/db/error_map.h"

namespace talvex::db::internal {
namespace {

// Monitor connections per database and account: logins label their sessions at once, and
// one connection made every login wait for the others' writes.
constexpr std::size_t kMaxMonitorConnections = 8;

struct ConnDeleter {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

// A monitor connection with the log-on key it took (LogOnKeyStatement): each write hands the
// key over, so that the database takes labels from the layer's monitors alone, never from SQL
// sent on a session. The label statements prepared on it (by their number of fields) make a
// write one prepared statement, not one parsed and planned each time.
struct MonitorConn {
  ConnPtr conn;
  std::string key;
  std::set<std::size_t> prepared;
};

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

class Monitor {
 public:
  void Write(const LogonParams& logon, int sid, const std::string& started,
             const std::vector<LabelChange>& changes) {
    std::map<std::string, const std::string*> last;  // field -> value; a later change wins
    for (const LabelChange& change : changes) last[change.field] = &change.value;
    if (last.empty()) return;
    const std::string sid_text = std::to_string(sid);
    std::vector<const char*> values{sid_text.c_str(), started.c_str(), nullptr};
    for (const auto& [field, value] : last) {
      values.push_back(field.c_str());
      values.push_back(value->empty() ? nullptr : value->c_str());
    }
    const std::size_t count = last.size();
    const std::string name = StatementName(count);

    const std::string key = logon.Key();
    MonitorConn monitor = Acquire(key);
    // One retry over a fresh connection: the old one may have been dropped by the server.
    for (int attempt = 0;; ++attempt) {
      if (monitor.conn != nullptr && PQstatus(monitor.conn.get()) != CONNECTION_OK) monitor.conn.reset();
      if (monitor.conn == nullptr) {
        try {
          monitor.conn.reset(Connect(logon, "talvex monitor"));
          monitor.key = TakeLogOnKey(monitor.conn.get());
          monitor.prepared.clear();
        } catch (...) {
          Release(key, MonitorConn{});
          throw;
        }
      }
      values[2] = monitor.key.empty() ? nullptr : monitor.key.c_str();
      PGconn* c = monitor.conn.get();
      PGresult* result = nullptr;
      if (!monitor.prepared.count(count)) {
        result = PQprepare(c, name.c_str(), LabelStatement(count).c_str(), 0, nullptr);
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
          monitor.prepared.insert(count);
          PQclear(result);
          result = nullptr;
        }
      }
      if (result == nullptr) {
        result = PQexecPrepared(c, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                nullptr, 0);
      }
      const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
      if (!ok && PQstatus(c) != CONNECTION_OK && attempt == 0) {
        PQclear(result);
        continue;
      }
      if (!ok) {
        OracleError error = StatementError(result, c);
        PQclear(result);
        Release(key, std::move(monitor));
        throw error;
      }
      PQclear(result);
      Release(key, std::move(monitor));
      return;
    }
  }

 private:
  struct Pool {
    std::vector<MonitorConn> idle;
    std::size_t count = 0;  // idle and in use
  };

  // An idle connection of the key, or nullptr when the caller may make a new one (the count
  // already includes it); waits while every allowed connection is in use.
  MonitorConn Acquire(const std::string& key) {
    std::unique_lock lock(mutex_);
    Pool& pool = pools_[key];
    released_.wait(lock, [&] { return !pool.idle.empty() || pool.count < kMaxMonitorConnections; });
    if (pool.idle.empty()) {
      ++pool.count;
      return MonitorConn{};
    }
    MonitorConn monitor = std::move(pool.idle.back());
    pool.idle.pop_back();
    return monitor;
  }
  // Gives the connection back; one without a connection gives back its place.
  void Release(const std::string& key, MonitorConn monitor) {
    {
      std::lock_guard lock(mutex_);
      Pool& pool = pools_[key];
      if (monitor.conn != nullptr) {
        pool.idle.push_back(std::move(monitor));
      } else {
        --pool.count;
      }
    }
    released_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, Pool> pools_;
};

}  // namespace

void WriteLabels(const LogonParams& logon, int sid, const std::string& started,
                 const std::vector<LabelChange>& changes) {
  static Monitor monitor;
  monitor.Write(logon, sid, started, changes);
}

}  // namespace talvex::db::internal
