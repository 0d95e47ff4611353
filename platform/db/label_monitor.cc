#include "platform/db/label_monitor.h"

#include <libpq-fe.h>

#include <map>
#include <mutex>

#include "platform/db/error_map.h"

namespace talvex::db::internal {
namespace {

class Monitor {
 public:
  ~Monitor() {
    for (auto& [key, conn] : connections_) PQfinish(conn);
  }

  void Write(const LogonParams& logon, int sid, const std::vector<LabelChange>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    PGconn*& conn = connections_[logon.Key()];
    // One retry over a fresh connection: the old one may have been dropped by the server.
    for (int attempt = 0;; ++attempt) {
      if (conn != nullptr && PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        conn = nullptr;
      }
      if (conn == nullptr) conn = Connect(logon, "talvex monitor");
      const std::string sid_text = std::to_string(sid);
      bool broken = false;
      for (const LabelChange& change : changes) {
        const char* values[] = {sid_text.c_str(), change.field.c_str(),
                                change.value.empty() ? nullptr : change.value.c_str()};
        PGresult* result = PQexecParams(conn, "select compat.set_session_label($1::int, $2, $3)", 3, nullptr,
                                        values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok && PQstatus(conn) != CONNECTION_OK && attempt == 0) {
          PQclear(result);
          broken = true;
          break;
        }
        if (!ok) {
          OracleError error = StatementError(result, conn);
          PQclear(result);
          throw error;
        }
        PQclear(result);
      }
      if (!broken) return;
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, PGconn*> connections_;
};

}  // namespace

void WriteLabels(const LogonParams& logon, int sid, const std::vector<LabelChange>& changes) {
  static Monitor monitor;
  monitor.Write(logon, sid, changes);
}

}  // namespace talvex::db::internal
