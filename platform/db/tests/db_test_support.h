#pragma once
// Shared by the database suites: one fresh database per suite and small helpers to reach it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"

namespace talvex::db::testing {

class DbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As the server's: every session takes the schema's registration key at log-on.
    Session::SetLogOnKeyStatement("select compat.registration_key()");
    database_ = std::make_unique<talvex::testing::TestDatabase>();
    database_->LetRoleCreateInPublic();
  }
  static void TearDownTestSuite() { database_.reset(); }

  static const std::string& Conninfo() { return database_->conninfo(); }

  static std::unique_ptr<Session> Connect() {
    auto session = std::make_unique<Session>();
    session->LogOn(talvex::testing::ServerRole(), "", Conninfo());
    return session;
  }

  // Runs a statement that needs no variables; returns the first field of the first row (NULL
  // when there is none).
  static Value One(Session& session, const std::string& sql) {
    Query q(&session);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() || q.FieldCount() == 0 ? Value() : q.Field(0);
  }

  static void Run(Session& session, const std::string& sql) {
    Query q(&session);
    q.SetSQL(sql);
    q.Execute();
  }

  static inline std::unique_ptr<talvex::testing::TestDatabase> database_;
};

}  // namespace talvex::db::testing
