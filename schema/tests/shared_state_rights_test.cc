// What the schema lets the server's role reach of the state every session shares, as the catalog
// of a fresh clone of the template shows it and its sessions meet it: sequences it takes values
// from but never sets (setval would push one to its end, failing every user's inserts, or back
// onto keys in use), also those the owner makes later; pg_notify, nobody's.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/errors.h"
#include "platform/testing/session_suite.h"

namespace talvex::schema {
namespace {

class SharedStateRightsTest : public talvex::testing::SessionSuite {
 protected:
  static std::string Run(const std::string& sql) { return database_->RunAsSuperuser(sql); }
  // How many of the owner's sequences, but user_log's (the guard's alone:
  // rights/020_identity.sql), `role` holds `right` on; all of them for an empty role.
  static std::string Sequences(const std::string& role = "", const std::string& right = "") {
    return Run("select count(*) from pg_class c where c.relowner = '" + talvex::testing::SchemaOwner() +
               "'::regrole and c.oid <> pg_get_serial_sequence('user_log', 'ulog_id')::regclass and case when"
               " c.relkind <> 'S' then false" +
               (role.empty() ? " else true" : " else has_sequence_privilege('" + role + "', c.oid, '" + right + "')") +
               " end");
  }
  // The error the server's role meets running `sql`; "none" when it runs.
  static std::string ErrorOf(const std::string& sql) {
    try {
      db::Query q(session_.get());
      q.SetSQL(sql);
      q.Execute();
    } catch (const db::OracleError& e) {
      session_->Rollback();
      return e.what();
    }
    return "none";
  }
};

TEST_F(SharedStateRightsTest, SequencesGiveValuesAndAreNeverSet) {
  const std::string role = talvex::testing::ServerRole();
  const std::string all = Sequences();
  ASSERT_GT(std::stoi(all), 10);
  EXPECT_EQ(Sequences(role, "USAGE"), all);
  EXPECT_EQ(Sequences(role, "SELECT"), all);
  EXPECT_EQ(Sequences(role, "UPDATE"), "0");
  for (const char* sequence :
       {"documents_tree_document_id_seq", "doc_folders_forest_docfolder_id_seq", "clients_tree_ct_item_id_seq"}) {
    EXPECT_EQ(ErrorOf(std::string("select setval('") + sequence + "', 2147483647)").substr(0, 9), "ORA-01031")
        << sequence;
  }
  // One the owner makes later, through its default privileges.
  Run("set role " + talvex::testing::SchemaOwner() + "; create sequence public.made_later; reset role");
  EXPECT_EQ(Run("select has_sequence_privilege('" + role + "', 'public.made_later', 'USAGE')::text || "
                "has_sequence_privilege('" + role + "', 'public.made_later', 'UPDATE')::text"),
            "truefalse");
}

TEST_F(SharedStateRightsTest, PgNotifyIsNobodys) {
  for (const std::string& role : {talvex::testing::ServerRole(), talvex::testing::GuardRole(),
                                 talvex::testing::ScriptRole(), talvex::testing::SchemaOwner(),
                                 std::string("public")}) {
    EXPECT_EQ(Run("select has_function_privilege('" + role + "', 'pg_notify(text, text)', 'EXECUTE')::text"), "false")
        << role;
  }
  EXPECT_EQ(ErrorOf("select pg_notify('p10n', 'x')").substr(0, 9), "ORA-01031");
}

}  // namespace
}  // namespace talvex::schema
