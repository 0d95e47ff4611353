#pragma once
// A test fixture for database suites: a fresh database of the suite's own and one session on
// it, both made once per suite. A suite that needs rows of its own defines SetUpTestSuite,
// calls SessionSuite::SetUpTestSuite() first and then Prepare.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"

namespace talvex::testing {

class SessionSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As the server's: every session takes the schema's registration key at log-on.
    db::Session::SetLogOnKeyStatement("select compat.registration_key()");
    database_ = std::make_unique<TestDatabase>();
    database_->LetRoleCreateInPublic();
    session_ = std::make_unique<db::Session>();
    session_->LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
  }
  static void TearDownTestSuite() {
    session_.reset();
    database_.reset();
  }

  // Runs the statements (no variables) on the suite's session and commits.
  static void Prepare(std::initializer_list<std::string> statements) {
    db::Query q(session_.get());
    for (const std::string& sql : statements) {
      q.SetSQL(sql);
      q.Execute();
    }
    session_->Commit();
  }

  static inline std::unique_ptr<TestDatabase> database_;
  static inline std::unique_ptr<db::Session> session_;
};

}  // namespace talvex::testing
