// Settings a role stores for itself (ALTER ROLE ... SET), which PostgreSQL applies to every
// later backend of the role, never reach a session the layer logs on: the log-on clears them
// and connects anew. On a role of the test's own, so that no other suite's sessions meet them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/role_settings.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

using talvex::testing::TestDatabase;

constexpr char kSuperusersSetting[] = "log_min_duration_statement=5000";

class RoleSettingsTest : public DbTest {
 protected:
  void SetUp() override {
    role_ = "settings_probe_" + database_->name();
    TestDatabase::RunOnCluster("create role " + role_ + " login password 'probe-1'");
    // The probe role may not take the schema's registration key.
    Session::SetLogOnKeyStatement("");
    Session::SetRoleSettingsReport(
        [this](const std::string& role, const std::string& settings) { reports_.emplace_back(role, settings); });
  }
  void TearDown() override {
    internal::SetBeforeRoleSettingsCheck(nullptr);
    Session::SetRoleSettingsReport(nullptr);
    Session::SetLogOnKeyStatement("select compat.registration_key()");
    TestDatabase::RunOnCluster("drop role if exists " + role_);
  }

  std::string Stored() const {
    return TestDatabase::RunOnCluster(
        "select coalesce(string_agg(array_to_string(setconfig, ','), ';' order by setdatabase), '')"
        " from pg_db_role_setting where setrole = '" + role_ + "'::regrole");
  }

  std::string role_;
  std::vector<std::pair<std::string, std::string>> reports_;
};

TEST_F(RoleSettingsTest, StoredSettingsAreClearedReportedOnceAndNeverApplied) {
  TestDatabase::RunOnCluster("alter role " + role_ + " set exit_on_error = on");
  // A role it may take, which would make the session another role's from its start.
  TestDatabase::RunOnCluster("grant pg_read_all_stats to " + role_);
  TestDatabase::RunOnCluster("alter role " + role_ + " set role = pg_read_all_stats");
  TestDatabase::RunOnCluster("alter role " + role_ + " in database " + database_->name() +
                             " set work_mem = '64kB'");
  // A superuser's setting, which the role could not have made nor can clear: it stays, and
  // the log-on goes ahead.
  TestDatabase::RunOnCluster("alter role " + role_ + " set " + kSuperusersSetting);

  Session s;
  s.LogOn(role_, "probe-1", Conninfo());
  EXPECT_EQ(One(s, "select current_setting('exit_on_error')").AsString(), "off");
  EXPECT_EQ(One(s, "select current_user::text").AsString(), role_);
  EXPECT_NE(One(s, "select current_setting('work_mem')").AsString(), "64kB");
  const int sid = s.Sid();
  EXPECT_THROW(One(s, "select 1 / 0"), OracleError);
  EXPECT_EQ(One(s, "select pg_backend_pid()").AsInteger(), sid);  // the error ended no backend
  EXPECT_EQ(Stored(), kSuperusersSetting);

  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].first, role_);
  EXPECT_NE(reports_[0].second.find("*: exit_on_error=on"), std::string::npos) << reports_[0].second;
  EXPECT_NE(reports_[0].second.find(database_->name() + ": work_mem=64kB"), std::string::npos)
      << reports_[0].second;

  // What the role stores again is cleared at the next log-on; nothing stored, nothing said.
  Run(s, "alter role current_user set lock_timeout = '1ms'");
  s.Commit();
  Session again;
  again.LogOn(role_, "probe-1", Conninfo());
  EXPECT_EQ(One(again, "select current_setting('lock_timeout')").AsString(), "0");
  EXPECT_EQ(reports_.size(), 2u);
  again.LogOn(role_, "probe-1", Conninfo());
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(Stored(), kSuperusersSetting);
}

// What a superuser stores for the role (temp_file_limit, which only a superuser may set: the
// disk one backend may fill with temporary files) is no setting of the role's own: the log-on
// keeps it, clearing what the role stored beside it, and every backend runs within it; the role
// can neither change nor clear it.
TEST_F(RoleSettingsTest, ABoundTheSuperuserStoresForTheRoleStaysAndHolds) {
  TestDatabase::RunOnCluster("alter role " + role_ + " set temp_file_limit = '1MB'");
  {
    Session s;
    s.LogOn(role_, "probe-1", Conninfo());
    Run(s, "alter role current_user set work_mem = '64kB'");
    s.Commit();
    for (const char* sql : {"set temp_file_limit = '1GB'", "alter role current_user set temp_file_limit = '1GB'",
                            "alter role current_user reset temp_file_limit"}) {
      SCOPED_TRACE(sql);
      try {
        Run(s, sql);
        ADD_FAILURE() << "ran";
      } catch (const OracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 1031) << e.what();
      }
    }
  }
  EXPECT_EQ(Stored(), "temp_file_limit=1MB,work_mem=64kB");

  Session s;
  s.LogOn(role_, "probe-1", Conninfo());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].second, "*: work_mem=64kB");  // the role's own alone
  EXPECT_EQ(Stored(), "temp_file_limit=1MB");
  EXPECT_EQ(One(s, "select current_setting('temp_file_limit')").AsString(), "1MB");
  // A sort that spills past it fails; the session goes on.
  try {
    One(s, "select count(*) from (select g from generate_series(1, 500000) g order by g desc) s");
    ADD_FAILURE() << "sorted";
  } catch (const OracleError& e) {
    EXPECT_NE(std::string(e.what()).find("temporary file size exceeds temp_file_limit"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(One(s, "select 1").AsInteger(), 1);
  // Another log-on finds nothing of the role's own to clear.
  Session again;
  again.LogOn(role_, "probe-1", Conninfo());
  EXPECT_EQ(reports_.size(), 1u);
}

// Another session resets what the role stored after a backend started with it and before the
// log-on's check reads the catalog (the hook orders the steps): the backend runs with it all
// the same, and the check sees it there.
TEST_F(RoleSettingsTest, ASettingResetBetweenTheBackendsStartAndItsCheckIsStillCaught) {
  TestDatabase::RunOnCluster("grant pg_read_all_stats to " + role_);
  struct Case {
    std::string setting;   // as ALTER ROLE ... SET takes it
    std::string reported;  // as the report shows it
    std::string probe;     // a query whose answer the setting would change
    std::string clean;     // its answer without the setting
  };
  const Case cases[] = {
      {"set exit_on_error = on", "*: exit_on_error=on", "select current_setting('exit_on_error')", "off"},
      {"in database " + database_->name() + " set random_page_cost = 7",
       database_->name() + ": random_page_cost=7", "select (current_setting('random_page_cost') <> '7')::text",
       "true"},
      {"set role = pg_read_all_stats", "*: role=pg_read_all_stats", "select current_user::text", role_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    reports_.clear();
    TestDatabase::RunOnCluster("alter role " + role_ + " " + c.setting);
    bool reset = false;
    internal::SetBeforeRoleSettingsCheck([&] {
      if (std::exchange(reset, true)) return;
      TestDatabase::RunOnCluster("alter role " + role_ + " reset all; alter role " + role_ +
                                 " in database " + database_->name() + " reset all");
    });
    Session s;
    s.LogOn(role_, "probe-1", Conninfo());
    internal::SetBeforeRoleSettingsCheck(nullptr);
    EXPECT_TRUE(reset);
    EXPECT_EQ(One(s, c.probe).AsString(), c.clean);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].second, c.reported);
  }
  EXPECT_EQ(Stored(), "");
}

}  // namespace
}  // namespace talvex::db::testing
