#pragma once
// A fresh database of its own for one test suite, cloned from the loaded reference schema
// (the template database that scripts/db keeps) and dropped when the object goes.
//
// The cluster is found through TALVEX_TEST_PG (a libpq connection string without dbname) and
// TALVEX_TEST_TEMPLATE, which scripts/test sets ("eval $(scripts/db env)" does it by hand).
// Without them the constructor throws with a message that says so: a database test never
// passes by skipping itself.
#include <string>

namespace talvex::testing {

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // libpq connection string of this suite's database.
  const std::string& conninfo() const { return conninfo_; }
  const std::string& name() const { return name_; }
  // libpq connection string of another database of the same cluster.
  static std::string ConninfoOf(const std::string& database);
  // Runs sql on the cluster's "postgres" database, committed at once: for what a database
  // cannot do to itself (closing it to new connections, ending its backends).
  static void RunOnCluster(const std::string& sql);

 private:
  std::string name_;
  std::string conninfo_;
};

}  // namespace talvex::testing
