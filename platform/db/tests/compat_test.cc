#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class CompatTest : public DbTest {
 protected:
  // The labels of session `sid` as another session sees them in v$session.
  static std::string LabelsOf(Session& viewer, int sid) {
    Query q(&viewer);
    q.SetSQL("select module, action, client_info from v$session where sid = :sid");
    q.DeclareVariable("sid", otInteger);
    q.SetVariable("sid", sid);
    q.Execute();
    if (q.Eof()) return "no session";
    return q.Field("MODULE").AsString() + "|" + q.Field("ACTION").AsString() + "|" + q.Field("CLIENT_INFO").AsString();
  }
};

TEST_F(CompatTest, DictionaryViewsDescribeTheSession) {
  auto s = Connect();
  EXPECT_EQ(One(*s, "SELECT SID FROM V$MYSTAT").AsInteger(), s->Sid());
  EXPECT_EQ(One(*s, "select banner from v$version").AsString().substr(0, 10), "PostgreSQL");

  Query q(s.get());
  q.SetSQL("select sid, logon_time, machine, status, lockwait from v$session where sid = " + std::to_string(s->Sid()));
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldType(q.FieldIndex("logon_time")), otDate);
  EXPECT_GT(q.Field("LOGON_TIME").AsDate().serial, 40000);
  EXPECT_EQ(q.Field("STATUS").AsString(), "ACTIVE");
  EXPECT_TRUE(q.FieldIsNull("LOCKWAIT"));
  EXPECT_FALSE(q.Field("MACHINE").AsString().empty());
}

TEST_F(CompatTest, LabelsAreSeenByOthersAtOnceAndSurviveARollback) {
  auto labelled = Connect();
  auto viewer = Connect();
  EXPECT_EQ(LabelsOf(*viewer, labelled->Sid()), "||");

  Query set(labelled.get());
  set.SetSQL("select dbms_application_info.set_module(:MODULE_NAME, :ACTION_NAME), "
             "dbms_application_info.set_client_info(:USER_NAME) from dual");
  for (const char* name : {"MODULE_NAME", "ACTION_NAME", "USER_NAME"}) set.DeclareVariable(name, otString);
  set.SetVariable("MODULE_NAME", "QOR");
  set.SetVariable("ACTION_NAME", "Kernel");
  set.SetVariable("USER_NAME", "MASTER/Ядро системы");
  set.Execute();
  EXPECT_EQ(LabelsOf(*viewer, labelled->Sid()), "QOR|Kernel|MASTER/Ядро системы");

  labelled->Rollback();
  Run(*labelled, "select dbms_application_info.set_action('12345') from dual");
  labelled->Rollback();
  EXPECT_EQ(LabelsOf(*viewer, labelled->Sid()), "QOR|12345|MASTER/Ядро системы");

  // The same straight from the layer, with no statement on the session: inside a transaction
  // that then rolls back, and an empty value as NULL.
  Run(*labelled, "create temporary table labelled_work (n integer)");
  labelled->SetLabels({{"module", "QOR"}, {"action", "67890: Документ прочитан"}});
  EXPECT_EQ(LabelsOf(*viewer, labelled->Sid()), "QOR|67890: Документ прочитан|MASTER/Ядро системы");
  labelled->Rollback();
  labelled->SetLabels({{"client_info", ""}});
  EXPECT_EQ(LabelsOf(*viewer, labelled->Sid()), "QOR|67890: Документ прочитан|");
  Session unconnected;
  EXPECT_THROW(unconnected.SetLabels({{"action", "x"}}), DbError);

  // A new session that happens to get a process id of an ended one starts unlabelled; an ended
  // session leaves v$session.
  const int sid = labelled->Sid();
  labelled->LogOff();
  for (int i = 0; i < 200 && LabelsOf(*viewer, sid) != "no session"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the server process takes a moment to end
  }
  EXPECT_EQ(LabelsOf(*viewer, sid), "no session");
  auto fresh = Connect();
  EXPECT_EQ(LabelsOf(*viewer, fresh->Sid()), "||");
}

// Labels sent without waiting: each session's writes land in their order, a failure is
// thrown by the session's next label write, and no sender holds a monitor connection while its
// answer waits (more senders than the monitor has connections, none collecting).
TEST_F(CompatTest, SentLabelsLandInOrderAndTheNextWriteHearsAFailure) {
  auto viewer = Connect();
  std::vector<std::unique_ptr<Session>> senders;
  for (int i = 0; i < 12; ++i) {
    senders.push_back(Connect());
    senders.back()->SendLabels({{"module", "QOR"}, {"action", "first " + std::to_string(i)}});
    senders.back()->SendLabels({{"action", "second " + std::to_string(i)}});
  }
  viewer->SetLabels({{"action", "viewer"}});
  for (int i = 0; i < 12; ++i) {
    senders[i]->CollectLabels();
    EXPECT_EQ(LabelsOf(*viewer, senders[i]->Sid()), "QOR|second " + std::to_string(i) + "|");
  }

  Session& s = *senders.front();
  s.SendLabels({{"no such label", "x"}});
  EXPECT_THROW(s.SendLabels({{"action", "after a failure"}}), OracleError);
  s.SendLabels({{"no such label", "x"}});
  EXPECT_THROW(s.CollectLabels(), OracleError);
  s.SetLabels({{"module", "QOR"}, {"action", "again"}});
  EXPECT_EQ(LabelsOf(*viewer, s.Sid()), "QOR|again|");

  // A label the layer set is not written again unchanged; one that a statement changed since,
  // or one of a new connection, is.
  Run(s, "select dbms_application_info.set_module('SQL', 'client') from dual");
  s.SetLabels({{"module", "QOR"}, {"action", "again"}});
  EXPECT_EQ(LabelsOf(*viewer, s.Sid()), "QOR|again|");
  s.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  s.SetLabels({{"module", "QOR"}, {"action", "again"}});
  EXPECT_EQ(LabelsOf(*viewer, s.Sid()), "QOR|again|");
}

// Labels are keyed by process id and the session's start: an ended session's row is not shown
// and the host's sweep forgets it; a late write of an older session changes nothing.
TEST_F(CompatTest, LabelsOfEndedSessionsAreNotShownAndAreForgotten) {
  auto live = Connect();
  auto viewer = Connect();
  Run(*live, "select dbms_application_info.set_module('QOR', 'live') from dual");
  const std::string sid = std::to_string(live->Sid());
  // Labels are written with the writing connection's own registration key: SQL that has none
  // labels no session.
  const std::string key = "'" + viewer->LogOnKey() + "'";
  for (const std::string& forged : {std::string("null"), std::string("'0'")}) {
    EXPECT_THROW(Run(*viewer, "select compat.set_session_label(" + sid +
                                  ", clock_timestamp(), 'action', 'forged', " + forged + ")"),
                 OracleError);
    viewer->Rollback();
  }
  EXPECT_THROW(Run(*viewer, "delete from compat.session_labels"), OracleError);
  viewer->Rollback();
  Run(*viewer, "select compat.set_session_label(" + sid + ", timestamptz '2000-01-01', 'action', 'stale', " + key + ")");
  EXPECT_EQ(LabelsOf(*viewer, live->Sid()), "QOR|live|");

  const std::string ghost = "2147483000";  // no process has this id
  Run(*viewer, "select compat.set_session_label(" + ghost + ", clock_timestamp(), 'module', 'ghost', " + key + ")");
  const std::string rows = "select count(*) from compat.session_labels where sid in (" + sid + ", " + ghost + ")";
  EXPECT_EQ(One(*viewer, rows).AsInteger(), 2);
  // Swept by the server's own session alone: its delete holds the rows until its transaction
  // ends, which a client's SQL would keep open.
  EXPECT_THROW(Run(*viewer, "select compat.forget_ended_labels('0')"), OracleError);
  viewer->Rollback();
  EXPECT_GE(One(*viewer, "select compat.forget_ended_labels(" + key + ")").AsInteger(), 1);
  EXPECT_EQ(One(*viewer, rows).AsInteger(), 1);
  EXPECT_EQ(LabelsOf(*viewer, live->Sid()), "QOR|live|");
}

TEST_F(CompatTest, PackageStateSurvivesRollbackUntilReinitialised) {
  auto s = Connect();
  auto other = Connect();
  Run(*s, "select compat.package_state_set('DOCUMENTS', 'user_id', '42') from dual");
  s->Rollback();
  EXPECT_EQ(One(*s, "select compat.package_state_get('documents', 'USER_ID') from dual").AsString(), "42");
  EXPECT_TRUE(One(*other, "select compat.package_state_get('documents', 'user_id') from dual").IsNull());

  Run(*s, "select dbms_session.modify_package_state(dbms_session.reinitialize) from dual");
  EXPECT_TRUE(One(*s, "select compat.package_state_get('documents', 'user_id') from dual").IsNull());
  EXPECT_THROW(Run(*s, "select dbms_session.modify_package_state(3) from dual"), OracleError);
}

}  // namespace
}  // namespace talvex::db::testing

namespace talvex::db::testing {
namespace {

// dbms_lock over advisory locks.
class UserLockTest : public CompatTest {
 protected:
  // The result of request(id, exclusive, timeout 0, release_on_commit).
  static int64_t Request(Session& s, int id, bool release_on_commit = true) {
    return One(s, "select dbms_lock.request(" + std::to_string(id) + ", 6, 0, " +
                      (release_on_commit ? "true" : "false") + ")")
        .AsInteger();
  }
  static int64_t Release(Session& s, int id) {
    return One(s, "select dbms_lock.release(" + std::to_string(id) + ")").AsInteger();
  }
};

TEST_F(UserLockTest, UserLocksAnswerOraclesResultCodes) {
  auto a = Connect();
  auto b = Connect();
  EXPECT_EQ(Request(*a, 7), 0);
  EXPECT_EQ(Request(*a, 7), 4);  // already own
  EXPECT_EQ(Request(*b, 7), 1);  // timeout 0: at once
  EXPECT_EQ(One(*b, "select dbms_lock.request(-1, 6, 0, true)").AsInteger(), 3);
  EXPECT_EQ(One(*b, "select dbms_lock.request(8, 9, 0, true)").AsInteger(), 3);
  EXPECT_EQ(Release(*b, 7), 4);  // not own
  EXPECT_EQ(Release(*a, 7), 0);
  EXPECT_EQ(Request(*b, 7), 0);
  b->Rollback();
}

TEST_F(UserLockTest, ReleaseOnCommitLocksEndWithTheTransactionOthersOutliveIt) {
  auto holder = Connect();
  auto other = Connect();
  struct Case {
    const char* end;
    bool release_on_commit;
    int64_t other_gets;
  };
  for (const Case& c : {Case{"commit", true, 0}, Case{"rollback", true, 0},
                        Case{"commit", false, 1}}) {
    ASSERT_EQ(Request(*holder, 20, c.release_on_commit), 0);
    if (std::string(c.end) == "commit") holder->Commit(); else holder->Rollback();
    EXPECT_EQ(Request(*other, 20, false), c.other_gets) << c.end << c.release_on_commit;
    if (c.other_gets == 0) {
      EXPECT_EQ(Release(*other, 20), 0);
    }
    Release(*holder, 20);
    other->Commit();
    holder->Commit();
  }
  // Released at once and taken again without release_on_commit: a commit keeps it.
  ASSERT_EQ(Request(*holder, 21), 0);
  ASSERT_EQ(Release(*holder, 21), 0);
  ASSERT_EQ(Request(*holder, 21, false), 0);
  holder->Commit();
  EXPECT_EQ(Request(*other, 21), 1);
  // Locks go with the session, once its backend has ended (a moment after the log-off).
  holder.reset();
  int64_t result = -1;
  for (int i = 0; i < 100 && result != 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    result = Request(*other, 21);
  }
  EXPECT_EQ(result, 0);
}

// The server's role takes advisory locks through the package alone, at most 100 a session; its
// release at commit goes through the package too. The same role makes at most 500 temporary
// relations a session.
TEST_F(UserLockTest, ASessionTakesAtMostItsBoundOfLocksAndTemporaryRelations) {
  auto s = Connect();
  for (const char* direct : {"select pg_advisory_lock(424242, 1)", "select pg_try_advisory_xact_lock(7206, 1)",
                             "select pg_advisory_unlock_all()", "select pg_advisory_lock_shared(1413762123, 9)"}) {
    try {
      One(*s, direct);
      ADD_FAILURE() << direct;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1031) << direct << ": " << e.what();
    }
  }
  EXPECT_EQ(One(*s, "select count(dbms_lock.request(j, 6, 0, true)) from generate_series(1, 100) j").AsInteger(), 100);
  try {
    Request(*s, 101);
    ADD_FAILURE() << "a 101st lock";
  } catch (const OracleError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ORA-00052: maximum number of enqueue resources (100) exceeded", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(Release(*s, 1), 0);
  EXPECT_EQ(Request(*s, 101), 0);
  // The commit releases every release-on-commit lock through the package.
  s->Commit();
  EXPECT_EQ(One(*s, "select count(*) from dbms_lock.held$()").AsInteger(), 0);

  Run(*s, "create temp table lt_parent (a integer)");
  Run(*s,
      "do $$ begin for i in 1..499 loop execute format('create temp table lt_%s () inherits (lt_parent)', i);"
      " end loop; end $$");
  s->Commit();
  try {
    Run(*s, "create temp table lt_past (a integer)");
    ADD_FAILURE() << "a 501st temporary relation";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 55) << e.what();
  }
  EXPECT_EQ(One(*s, "select count(*) from pg_class where relnamespace = pg_my_temp_schema()").AsInteger(), 500);
  Run(*s, "drop table lt_1");
  Run(*s, "create temp table lt_past (a integer)");
  s->Rollback();
}

}  // namespace
}  // namespace talvex::db::testing
