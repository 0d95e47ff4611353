// Every routine the wrappers declare exists in the reference schema with the same parameter
// names, modes and types, so that a wrapper and its package cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/packages/tests/all_routines.h"

namespace talvex::core {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The PostgreSQL type a bind type maps to (objects: their composite type or collection domain).
std::string SchemaType(db::DataType type, const std::string& object_type) {
  switch (type) {
    case db::otInteger: return "integer";
    case db::otFloat: return "numeric";
    case db::otString: return "text";
    case db::otCLOB: return "text";
    case db::otDate: return "oracle.date";
    case db::otBoolean: return "boolean";
    case db::otCursor: return "refcursor";
    case db::otObject: return Lower(object_type);
    default: return "?";
  }
}

std::string ModeWord(ParamMode mode) {
  switch (mode) {
    case ParamMode::kIn: return "IN";
    case ParamMode::kOut: return "OUT";
    case ParamMode::kInOut: return "INOUT";
  }
  return "?";
}

// The signatures the schema may hold: a function "f(...) -> type" when the routine returns
// nothing but its result, otherwise a procedure "p(...)" whose last parameter, "return",
// carries a function's result; a procedure with IN parameters only may also be a function
// returning void.
std::vector<std::string> ExpectedSignatures(const PackageRoutine& r) {
  bool outputs = false;
  std::string args;
  for (const PackageParam& p : r.params) {
    outputs |= p.mode != ParamMode::kIn;
    if (!args.empty()) args += ", ";
    args += ModeWord(p.mode) + " " + Lower(p.name) + " " + SchemaType(p.type, p.object_type);
  }
  if (!r.result && !outputs) return {"p(" + args + ")", "f(" + args + ") -> void"};
  std::string result = r.result ? SchemaType(*r.result, r.result_object_type) : "";
  if (!outputs) return {"f(" + args + ") -> " + result};
  if (r.result) args += (args.empty() ? "" : ", ") + std::string("OUT return ") + result;
  return {"p(" + args + ")"};
}

class SchemaMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = std::make_unique<testing::TestDatabase>();
    session_ = std::make_unique<db::Session>();
    session_->LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
    // Without orafce's schema on the path, its types print qualified ("oracle.date").
    db::Query path(session_.get());
    path.SetSQL("set search_path = public, pg_catalog");
    path.Execute();
  }
  static void TearDownTestSuite() {
    session_.reset();
    database_.reset();
  }

  // The signatures of every routine of that name in that schema.
  static std::set<std::string> Signatures(const std::string& schema, const std::string& name) {
    db::Query q(session_.get());
    q.SetSQL(
        "select p.prokind::text || '(' || coalesce((select string_agg(case coalesce(u.m, 'i')"
        " when 'i' then 'IN' when 'o' then 'OUT' when 'b' then 'INOUT' else u.m::text end"
        " || ' ' || u.a || ' ' || format_type(u.t, null), ', ' order by u.o)"
        " from unnest(p.proargnames, p.proargmodes,"
        " coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality u(a, m, t, o)), '')"
        " || ')' || case when p.prokind = 'f' then ' -> ' || format_type(p.prorettype, null)"
        " else '' end"
        " from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
        " where n.nspname = :S and p.proname = :N");
    q.DeclareVariable("S", db::otString);
    q.DeclareVariable("N", db::otString);
    q.SetVariable("S", schema);
    q.SetVariable("N", name);
    q.Execute();
    std::set<std::string> found;
    for (; !q.Eof(); q.Next()) found.insert(q.Field(0).AsString());
    return found;
  }

  static inline std::unique_ptr<testing::TestDatabase> database_;
  static inline std::unique_ptr<db::Session> session_;
};

TEST_F(SchemaMatch, EveryDeclaredRoutineHasItsSchemaRoutine) {
  for (const PackageRoutine* r : AllRoutines()) {
    std::set<std::string> found = Signatures(Lower(r->package), Lower(r->name));
    std::vector<std::string> expected = ExpectedSignatures(*r);
    int matches = 0;
    for (const std::string& e : expected) matches += static_cast<int>(found.count(e));
    EXPECT_EQ(matches, 1) << r->package << "." << r->name << "\n  expected: " << expected[0]
                          << "\n  found:\n    " << [&] {
                               std::string all;
                               for (const std::string& s : found) all += s + "\n    ";
                               return all.empty() ? std::string("nothing") : all;
                             }();
  }
}

}  // namespace
}  // namespace talvex::core
