// Every fixed statement of the server, from every registered statement set, and every PL/pgSQL
// function of the schema, checked against the reference schema: placeholders and declared
// variables agree, each text prepares, each block and function passes plpgsql_check. A failure
// names the set, the entry and the database's message.
#include <gtest/gtest.h>

#include <iostream>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_check.h"
#include "platform/db/statement_set.h"
#include "platform/testing/test_database.h"
#include "server/core/sessions/registration_key.h"

namespace talvex {
namespace {

std::string Lines(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& p : problems) text += p + "\n";
  return text;
}

TEST(StatementCheck, EveryStatementPreparesAndEveryFunctionPassesPlpgsqlCheck) {
  testing::TestDatabase database;
  database.RunAsSuperuser("create extension plpgsql_check");
  core::TakeRegistrationKeysAtLogOn();
  db::Session session;
  session.LogOn(testing::ServerRole(), "", database.conninfo());
  // As on the server's sessions, a user is registered in DOCUMENTS: the planner evaluates the
  // functions that read that user when it estimates a condition on them.
  db::Query registration(&session);
  registration.SetSQL("select documents.register_user(user_id$ => 1002, register_regime$ => 1,"
                      " key$ => '" + session.LogOnKey() + "')");
  registration.Execute();
  session.Commit();

  const std::vector<const db::StatementSet*> sets = db::RegisteredStatementSets();
  ASSERT_FALSE(sets.empty());
  std::vector<std::string> problems;
  std::size_t statements = 0;
  for (const db::StatementSet* set : sets) {
    statements += set->Entries().size();
    for (std::string& p : db::CheckStatementSet(session, *set)) problems.push_back(std::move(p));
  }
  for (std::string& p : db::CheckSchemaFunctions(session)) problems.push_back(std::move(p));
  EXPECT_EQ(problems.size(), 0u) << Lines(problems);
  std::cout << sets.size() << " statement sets, " << statements << " statements\n";
}

}  // namespace
}  // namespace talvex
