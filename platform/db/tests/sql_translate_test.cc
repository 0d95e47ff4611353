/*
 * Tests for Translate, which turns Oracle-dialect SQL text into PostgreSQL text and returns a
 * Translation holding the rewritten sql, the bind names in placeholder order, the statement kind,
 * the RETURNING INTO targets and a lock wait in seconds. Each test feeds fixed input and compares
 * those fields exactly, or checks the error type, code and message thrown for refused or malformed
 * text. Only the substitution test supplies a lookup; all others go through Plain.
 */
#include "platform/db/sql_translate.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/db/errors.h"

namespace talvex::db::internal {
namespace {

// Passes no lookup, so the text is translated as written with no substitution step.
Translation Plain(const std::string& sql) { return Translate(sql, nullptr); }

TEST(Translate, RewritesOracleFormsOutsideLiteralsAndComments) {
  struct Case {
    const char* oracle;
    const char* postgres;
  };
  // Each row pairs an input with its exact expected output. Bare sequence references become
  // nextval/currval calls with a lowercased name, while calls that already have parentheses or
  // arguments stay as written. Quoted identifiers are lowercased only when they hold no lowercase
  // letters, unquoted names containing # get quoted, DELETE gains FROM, a leading sys. is dropped
  // only at the head of a name chain, and bare sysdate and dbms_session.reinitialize gain ().
  const Case cases[] = {
      {"select seq_doc.nextval from dual", "select nextval('seq_doc') from dual"},
      {"select DOCS.Seq_Doc.CURRVAL x", "select currval('docs.seq_doc') x"},
      {"select \"SEQ\".nextval", "select nextval('\"seq\"')"},
      {"select nextval('s'), t.nextval(1)", "select nextval('s'), t.nextval(1)"},
      {"select sysdate, SYSDATE() from dual", "select sysdate(), SYSDATE() from dual"},
      {"select t.sysdate from t", "select t.sysdate from t"},
      {"select \"DOCUMENTS\".\"GET_ROLE_ID\" from dual", "select \"documents\".\"get_role_id\" from dual"},
      {"select \"MixedCase\", \"X1_$\" from t", "select \"MixedCase\", \"x1_$\" from t"},
      {"select doc_prop_value#multi_0 from t", "select \"doc_prop_value#multi_0\" from t"},
      {"delete documents_tree where id = 1", "delete FROM documents_tree where id = 1"},
      {"DELETE FROM t WHERE a = 1", "DELETE FROM t WHERE a = 1"},
      {"create table t (a int references u on delete cascade)",
       "create table t (a int references u on delete cascade)"},
      {"select sys.diutil.int_to_bool(1), x.sys.a.b, sys.t.c", "select diutil.int_to_bool(1), x.sys.a.b, t.c"},
      {"select dbms_session.modify_package_state(dbms_session.reinitialize)",
       "select dbms_session.modify_package_state(dbms_session.reinitialize())"},
      // Nothing changes inside literals, comments and quoted identifiers, nor in casts.
      {"select 'sysdate :x s.nextval' -- sysdate :y\n from t /* :z */",
       "select 'sysdate :x s.nextval' -- sysdate :y\n from t /* :z */"},
      {"select $$ :x $$, $tag$ ' $tag$, E'\\' :y', a::int from t", "select $$ :x $$, $tag$ ' $tag$, E'\\' :y', a::int from t"},
      {"select \"a#b\" from t /* nested /* :x */ still */", "select \"a#b\" from t /* nested /* :x */ still */"},
  };
  for (const Case& c : cases) {
    // Prints the Oracle input on failure, so the failing row of the table can be told apart.
    SCOPED_TRACE(c.oracle);
    EXPECT_EQ(Plain(c.oracle).sql, c.postgres);
  }
}

TEST(Translate, NumbersBindsByNameOncePerName) {
  // Bind names are compared uppercased and numbered by first appearance: :a is $1, :DOC$ID#2 is
  // $2, :A reuses $1 and :b is $3. x:=1 is an assignment, not a bind.
  const Translation t = Plain("select :a, :DOC$ID#2, :A, x:=1, :b from t where y = :doc$id#2");
  EXPECT_EQ(t.sql, "select $1, $2, $1, x:=1, $3 from t where y = $2");
  EXPECT_EQ(t.binds, (std::vector<std::string>{"A", "DOC$ID#2", "B"}));
}

TEST(Translate, TurnsReturningIntoIntoOutBinds) {
  const Translation t =
      Plain("insert into t (a, b) values (:a, f(:b, 1)) returning a, b into :ra, :RB");
  EXPECT_EQ(t.kind, StatementKind::kDml);
  // The outer CASE yields the kTooManyReturnedRows text only when the CTE produced more than one
  // row. With at most one row it is NULL, so the IS NULL filter passes that row through.
  const std::string check = std::string("\n) SELECT * FROM talvex_into WHERE (CASE WHEN (SELECT count(*) FROM "
                                        "talvex_into) > 1 THEN '") + kTooManyReturnedRows + "' END)::integer IS NULL";
  // The INTO list is cut from the statement. Its targets go to returning_into, never to binds,
  // which hold only the inputs $1 and $2.
  EXPECT_EQ(t.sql, "WITH talvex_into AS (insert into t (a, b) values ($1, f($2, 1)) returning a, b " + check);
  EXPECT_EQ(t.binds, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.returning_into, (std::vector<std::string>{"RA", "RB"}));
  // A final semicolon would stand inside the parentheses, a final comment hide the closing one.
  EXPECT_EQ(Plain("delete from t returning a into :a ; -- done").sql,
            "WITH talvex_into AS (delete from t returning a   -- done" + check);
  // Without binds after INTO the clause is the database's business.
  const Translation plain = Plain("update t set a = (select 1) returning a into x");
  // With a plain name after INTO the text is left untouched and no out binds are recorded.
  EXPECT_TRUE(plain.returning_into.empty());
  EXPECT_EQ(plain.sql, "update t set a = (select 1) returning a into x");
}

TEST(Translate, SubstitutesBeforeEverythingElse) {
  std::map<std::string, std::string> subst{{"SUBST", "and level = :lvl"}, {"END_SQL", "order by sysdate"}, {"E", ""}};
  // Returns nullopt for unknown names, so only the three keys are replaced. The keys are uppercase
  // while the text uses lowercase, which shows that names are looked up uppercased.
  auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = subst.find(name);
    return it == subst.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const Translation t = Translate("select 1 from v where 1=1 :SUBST &end_sql:e ':subst'", lookup);
  // Substituted text is translated afterwards: :lvl inside SUBST becomes $1 and sysdate from
  // END_SQL gains (). :e expands to nothing, and ':subst' stays put because it sits inside a
  // literal.
  EXPECT_EQ(t.sql, "select 1 from v where 1=1 and level = $1 order by sysdate() ':subst'");
  EXPECT_EQ(t.binds, (std::vector<std::string>{"LVL"}));
}

TEST(Translate, ClassifiesStatements) {
  struct Case {
    const char* sql;
    StatementKind kind;
  };
  // A leading comment does not hide the first keyword. Row-locking selects and WITH clauses that
  // hold a data-changing statement count as kStatement, not kQuery. SET TRANSACTION is a
  // transaction setting, while any other SET is a plain statement.
  const Case cases[] = {
      {"  -- lead\n select 1", StatementKind::kQuery},
      {"with a as (select 1) select * from a", StatementKind::kQuery},
      {"select * from t for update nowait", StatementKind::kStatement},
      {"select * from t for no key update", StatementKind::kStatement},
      {"select * from t for share", StatementKind::kStatement},
      {"with d as (delete from t returning *) select * from d", StatementKind::kStatement},
      {"call p()", StatementKind::kStatement},
      {"UPDATE t SET a = 1", StatementKind::kDml},
      {"begin null; end;", StatementKind::kBlock},
      {"declare x int; begin null; end;", StatementKind::kBlock},
      {"commit", StatementKind::kTransactionEnd},
      {"rollback work", StatementKind::kTransactionEnd},
      {"rollback to savepoint a", StatementKind::kSavepointRelease},
      {"savepoint a", StatementKind::kSavepoint},
      {"set transaction read only", StatementKind::kTransactionSetting},
      {"set search_path = x", StatementKind::kStatement},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.sql).kind, c.kind) << c.sql;
}

// A LOCK TABLE takes the mode that blocks what Oracle's blocks, and never one that blocks reads.
TEST(Translate, LockTableTakesOraclesModes) {
  struct Case {
    const char* oracle;
    std::string postgres;
    // For example, "wait 10" strips the clause and sets 10 here.
    int wait_seconds;  // lock_timeout the session sends around it; -1: none
  };
  // The bracket a block gets around a LOCK with WAIT, built for the 5 seconds used in the block
  // row below.
  const std::string set = "PERFORM " + LockWaitSet(5) + "; ";
  const std::string back = std::string(" PERFORM ") + kLockWaitBack + ";";
  // SHARE UPDATE becomes ROW SHARE, even with a comment between the words. WAIT 0 becomes NOWAIT,
  // and a wait too large for the field is capped at the value the overflow row expects. Inside a
  // block the wait is bracketed in the text instead, so lock_wait_seconds stays -1.
  const Case cases[] = {
      {"lock table contacts in exclusive mode", "lock table contacts in exclusive mode", -1},
      {"LOCK TABLE a, b.c IN ROW SHARE MODE NOWAIT", "LOCK TABLE a, b.c IN ROW SHARE MODE NOWAIT", -1},
      {"lock table t in share update mode", "lock table t in ROW SHARE mode", -1},
      {"lock table t in Share /* old */ Update mode", "lock table t in ROW SHARE mode", -1},
      {"lock table t in row exclusive mode", "lock table t in row exclusive mode", -1},
      {"lock table t in share mode", "lock table t in share mode", -1},
      {"lock table t in share row exclusive mode", "lock table t in share row exclusive mode", -1},
      {"lock table t in access share mode", "lock table t in access share mode", -1},
      {"lock table doc#x in share mode", "lock table \"doc#x\" in share mode", -1},
      {"lock table t in exclusive mode wait 10", "lock table t in exclusive mode ", 10},
      {"lock table t in exclusive mode wait 0", "lock table t in exclusive mode NOWAIT", -1},
      {"lock table t in exclusive mode wait 99999999999", "lock table t in exclusive mode ", 2147483},
      // What the database would not parse is its to refuse.
      {"lock table t in exclusive mode wait 1.5", "lock table t in exclusive mode wait 1.5", -1},
      {"lock table t in pretty exclusive mode", "lock table t in pretty exclusive mode", -1},
      // Not a LOCK statement.
      {"select lock from t where lock in (1)", "select lock from t where lock in (1)", -1},
      {"begin lock := 1; x.lock := 2; end;", "begin lock := 1; x.lock := 2; end;", -1},
      // In a block: lock_timeout around the statement.
      {"begin lock table t in share mode wait 5; end;",
       "begin " + set + "lock table t in share mode ;" + back + " end;", -1},
      {"begin if x then lock table t in share update mode; end if; end;",
       "begin if x then lock table t in ROW SHARE mode; end if; end;", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    const Translation t = Plain(c.oracle);
    EXPECT_EQ(t.sql, c.postgres);
    EXPECT_EQ(t.lock_wait_seconds, c.wait_seconds);
  }
  // Modes that would also block reads are refused, as is a LOCK with no mode, even when the mode
  // is split by a comment, when the LOCK sits inside a block or handler, or when it follows
  // another statement.
  const char* refused[] = {
      "lock table contacts in access exclusive mode",
      "LOCK contacts",
      "lock table t",
      "lock table t in share update exclusive mode",
      "lock table t in ACCESS  /* x */ EXCLUSIVE mode nowait",
      "begin lock table t; end;",
      "begin null; exception when others then lock table t in access exclusive mode; end;",
      "select 1; lock table t",
  };
  for (const char* sql : refused) {
    try {
      Plain(sql);
      ADD_FAILURE() << "not refused: " << sql;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1737) << sql;
      // rfind from position 0 returns 0 only when the message starts with kRefusedLockMode
      // followed by ": ".
      EXPECT_EQ(std::string(e.what()).rfind(std::string(kRefusedLockMode) + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(Translate, RefusesMalformedText) {
  struct Case {
    const char* sql;
    const char* error;
  };
  // An E-string backslash escapes the closing quote, a dollar quote needs its full closing tag,
  // and block comments nest, so one close leaves the comment open. Text that is empty or holds
  // only a comment is refused as empty.
  const Case cases[] = {
      {"select 'abc from dual", "Unterminated quoted string in SQL text"},
      {"select E'abc\\' from dual", "Unterminated quoted string in SQL text"},
      {"select $q$ abc $ from dual", "Unterminated quoted string in SQL text"},
      {"select \"abc from dual", "Unterminated quoted identifier in SQL text"},
      {"select 1 /* /* */", "Unterminated comment in SQL text"},
      {"  -- only a comment", "SQL text is empty"},
      {"", "SQL text is empty"},
  };
  for (const Case& c : cases) {
    try {
      Plain(c.sql);
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const DbError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.sql;
    }
  }
}

// A listening session is sent every notification of its channels: the commands are refused
// where they start a statement, a block's too; the words elsewhere, and UNLISTEN, pass.
TEST(Translate, RefusesListenAndNotify) {
  // Covers commands at the start of top-level statements and inside block bodies, IF branches,
  // loops and exception handlers.
  for (const char* sql : {"listen p10n", "  NOTIFY p10n, 'x'", "/* c */ Listen \"p10n\";",
                          "begin listen p10n; end;", "declare n integer; begin n := 1; notify p10n; end;",
                          "begin if true then listen p10n; else notify p10n; end if; end;",
                          "begin loop notify p10n; exit; end loop; end;",
                          "begin null; exception when others then listen p10n; end;"}) {
    try {
      Plain(sql);
      ADD_FAILURE() << "no error for " << sql;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1031) << sql;
      EXPECT_STREQ(e.what(), "ORA-01031: insufficient privileges: LISTEN and NOTIFY are not allowed") << sql;
    }
  }
  // Column names, UNLISTEN, string contents and dynamic SQL held in a literal are not command
  // starts, so none of them throws.
  for (const char* sql : {"select notify, listen from (select 1 as notify, 2 as listen) t", "unlisten *",
                          "select 'listen p10n' from dual", "begin execute 'notify p10n'; end;",
                          "update t set listen = 1 where notify = 2"}) {
    EXPECT_NO_THROW(Plain(sql)) << sql;
  }
}

}  // namespace
}  // namespace talvex::db::internal
