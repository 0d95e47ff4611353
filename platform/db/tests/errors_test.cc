#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class ErrorsTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table parent (id integer primary key, name varchar(5) not null check (name <> 'bad'))");
    Run(*s, "create table child (id integer primary key, parent_id integer references parent)");
    Run(*s, "insert into parent values (1, 'a'), (2, 'b')");
    Run(*s, "insert into child values (1, 1)");
    // SELECT INTO STRICT fails as Oracle's SELECT INTO does.
    Run(*s,
        "create function pick(from_id integer) returns integer language plpgsql as $$ "
        "declare r integer; begin select id into strict r from parent where id >= from_id; return r; end $$");
    Run(*s,
        "create function register_check(registered boolean) returns integer language plpgsql as $$ "
        "begin if not registered then raise exception 'ORA-20007: user must be registred'; end if; return 1; end $$");
    Run(*s,
        "create function refuse(msg text) returns integer language plpgsql as $$ "
        "begin perform raise_application_error(-20010, msg); return 0; end $$");
    s->Commit();
  }

  static OracleError ErrorOf(Session& s, const std::string& sql) {
    try {
      Run(s, sql);
    } catch (const OracleError& e) {
      return e;
    }
    ADD_FAILURE() << "no error from " << sql;
    return OracleError(-1, "");
  }
};

TEST_F(ErrorsTest, DatabaseErrorsCarryOracleNumbersAndTexts) {
  struct Case {
    const char* sql;
    int code;
    const char* text_start;
  };
  const Case cases[] = {
      {"insert into parent values (1, 'x')", 1, "ORA-00001: duplicate key value violates unique constraint"},
      {"insert into parent values (3, null)", 1400, "ORA-01400: null value in column \"name\""},
      {"insert into parent values (3, 'bad')", 2290, "ORA-02290: new row for relation \"parent\" violates check"},
      {"insert into child values (2, 9)", 2291, "ORA-02291: insert or update on table \"child\""},
      {"delete from parent where id = 1", 2292, "ORA-02292: update or delete on table \"parent\""},
      {"select pick(9) from dual", 1403, "ORA-01403: no data found\nORA-06512: at PL/pgSQL function pick"},
      {"select pick(1) from dual", 1422, "ORA-01422: exact fetch returns more than requested number of rows\n"},
      {"select * from no_such_table", 942, "ORA-00942: relation \"no_such_table\" does not exist"},
      {"select no_such_column from parent", 904, "ORA-00904: column \"no_such_column\" does not exist"},
      {"select from where", 900, "ORA-00900: syntax error"},
      {"select 1 / 0 from dual", 1476, "ORA-01476: division by zero"},
      {"insert into parent values (3, 'too long')", 12899, "ORA-12899: value too long"},
      {"select 'x1'::integer from dual", 1722, "ORA-01722: invalid input syntax for type integer"},
      // Unmapped errors keep the database's text.
      {"select ln(0) from dual", 0, "cannot take logarithm of zero"},
  };
  auto s = Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const OracleError e = ErrorOf(*s, c.sql);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.text_start).size()), c.text_start) << e.what();
    EXPECT_FALSE(e.SqlState().empty());
  }
  // Every failure above undid only itself.
  EXPECT_EQ(One(*s, "select count(*) from parent").AsInteger(), 2);
}

TEST_F(ErrorsTest, SchemaErrorsInOracleFormPassUnchanged) {
  auto s = Connect();
  const OracleError registered = ErrorOf(*s, "select register_check(false) from dual");
  EXPECT_EQ(registered.ErrorCode(), 20007);
  const std::string text = registered.what();
  EXPECT_EQ(text.substr(0, text.find('\n')), "ORA-20007: user must be registred");
  EXPECT_NE(text.find("\nORA-06512: at PL/pgSQL function register_check(boolean)"), std::string::npos) << text;

  // raise_application_error's own frame is not part of the stack the caller sees.
  const OracleError refused = ErrorOf(*s, "select refuse('Документ занят') from dual");
  EXPECT_EQ(refused.ErrorCode(), 20010);
  EXPECT_EQ(std::string(refused.what()),
            "ORA-20010: Документ занят\nORA-06512: at PL/pgSQL function refuse(text) line 1 at PERFORM");

  const OracleError direct = ErrorOf(*s, "select raise_application_error(-20999, 'direct') from dual");
  EXPECT_EQ(direct.ErrorCode(), 20999);
  EXPECT_STREQ(direct.what(), "ORA-20999: direct");

  const OracleError range = ErrorOf(*s, "select raise_application_error(-1, 'x') from dual");
  EXPECT_EQ(range.ErrorCode(), 21000);
  EXPECT_STREQ(range.what(), "ORA-21000: error number argument to raise_application_error of -1 is out of range");
}

TEST_F(ErrorsTest, LockHeldByAnotherSessionGivesResourceBusy) {
  auto holder = Connect();
  auto other = Connect();
  Run(*holder, "select id from parent where id = 1 for update");
  const OracleError e = ErrorOf(*other, "select id from parent where id = 1 for update nowait");
  EXPECT_EQ(e.ErrorCode(), 54);
  holder->Rollback();
  Run(*other, "select id from parent where id = 1 for update nowait");
}

}  // namespace
}  // namespace talvex::db::testing
