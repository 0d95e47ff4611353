#include "platform/testing/test_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace talvex::testing {
namespace {

std::string RequiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("database tests need ") + name +
                             ": run them through scripts/test, or eval \"$(scripts/db env)\" "
                             "after scripts/db up");
  }
  return value;
}

// One connection as the superuser, to the cluster's "postgres" database (CREATE/DROP DATABASE
// and the like) or to a suite's. pg_catalog comes first in its search path, so that no function
// the role made runs with the superuser's rights.
class AdminConnection {
 public:
  explicit AdminConnection(const std::string& database = "postgres")
      : conn_(PQconnectdb((TestDatabase::ConninfoOf(database) +
                           " user=postgres options='-c search_path=pg_catalog,public,oracle'")
                              .c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string error = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw std::runtime_error("cannot reach the test cluster: " + error);
    }
  }
  ~AdminConnection() { PQfinish(conn_); }

  std::string Run(const std::string& sql) {
    PGresult* res = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    std::string error = ok ? "" : PQresultErrorMessage(res);
    std::string value = status == PGRES_TUPLES_OK && PQntuples(res) > 0 ? PQgetvalue(res, 0, 0) : "";
    PQclear(res);
    if (!ok) throw std::runtime_error("test cluster: " + sql + ": " + error);
    return value;
  }

 private:
  PGconn* conn_;
};

}  // namespace

std::string TestDatabase::ConninfoOf(const std::string& database) {
  return RequiredEnv("TALVEX_TEST_PG") + " dbname=" + database;
}

std::string TestDatabase::RunOnCluster(const std::string& sql) { return AdminConnection().Run(sql); }

std::string TestDatabase::RunAsSuperuser(const std::string& sql) const {
  return AdminConnection(name_).Run(sql);
}

void TestDatabase::CreateSchema(const std::string& name) const {
  RunAsSuperuser("CREATE SCHEMA " + name + " AUTHORIZATION " + ServerRole());
}

void TestDatabase::LetRoleCreateInPublic() const {
  RunAsSuperuser("GRANT CREATE ON SCHEMA public TO " + ServerRole());
}

std::string ServerRole() { return RequiredEnv("TALVEX_ROLE"); }

std::string GuardRole() { return RequiredEnv("TALVEX_GUARD"); }

std::string SchemaOwner() { return RequiredEnv("TALVEX_OWNER"); }

std::string ScriptRole() { return RequiredEnv("TALVEX_SCRIPTS"); }

TestDatabase::TestDatabase() {
  static std::atomic<int> counter{0};
  const std::string templ = RequiredEnv("TALVEX_TEST_TEMPLATE");
  name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  conninfo_ = ConninfoOf(name_);

  AdminConnection admin;
  admin.Run("SET client_min_messages = warning");
  admin.Run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  admin.Run("CREATE DATABASE " + name_ + " TEMPLATE " + templ);
}

TestDatabase::~TestDatabase() {
  try {
    AdminConnection().Run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
    // A leftover database is dropped by the next run's scripts/db reset of the cluster.
  }
}

}  // namespace talvex::testing
