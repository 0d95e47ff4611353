#pragma once
// A fresh database of its own for one test suite, cloned from the loaded reference schema
// (the template database that scripts/db keeps) and dropped when the object goes.
//
// The cluster is found through TALVEX_TEST_PG (a libpq connection string without dbname or
// user) and TALVEX_TEST_TEMPLATE; the server's role through TALVEX_ROLE, whose password libpq
// reads from PGPASSFILE. scripts/test sets them ("eval $(scripts/db env)" does it by hand).
// Without them the constructor throws with a message that says so: a database test never
// passes by skipping itself.
//
// The server's code runs on the role in every suite, as it does in production; the database
// is made, dropped and otherwise administered by the superuser.
#include <string>

namespace talvex::testing {

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // libpq connection string of this suite's database (no user: log on as ServerRole()).
  const std::string& conninfo() const { return conninfo_; }
  const std::string& name() const { return name_; }
  // libpq connection string of another database of the same cluster.
  static std::string ConninfoOf(const std::string& database);
  // Runs sql on the cluster's "postgres" database as the superuser, committed at once: for
  // what a database cannot do to itself (closing it to new connections, ending its backends),
  // or to read what only a superuser may. The first field of the first row ("" for none).
  static std::string RunOnCluster(const std::string& sql);
  // Runs sql on this suite's database as the superuser, committed at once: for fixtures that
  // need more than the role may do. The first field of the first row ("" for none).
  std::string RunAsSuperuser(const std::string& sql) const;
  // A schema of the server's role in this suite's database, for a suite's own test packages:
  // the role owns what it makes there, but may not make schemas itself.
  void CreateSchema(const std::string& name) const;
  // Lets the server's role create in this suite's public schema, for suites of the access
  // layer that make tables of their own; never the case in a database the server runs on.
  void LetRoleCreateInPublic() const;

 private:
  std::string name_;
  std::string conninfo_;
};

// The server's database role, as the server's settings name it.
std::string ServerRole();
// The role of the server's guard connections (TALVEX_GUARD), which alone take the privileged
// steps (user_log's rows among them); it logs on as the server's role does.
std::string GuardRole();
// The role that owns the schema's objects and cannot log on (TALVEX_OWNER); a superuser's
// session takes it with SET ROLE.
std::string SchemaOwner();
// The role that owns the routines the script editor may replace and cannot log on
// (TALVEX_SCRIPTS); the guard's role takes it for a save.
std::string ScriptRole();

}  // namespace talvex::testing
