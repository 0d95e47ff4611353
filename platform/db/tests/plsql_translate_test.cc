/*
 * Tests the translation of Oracle-style PL/SQL blocks into the server's dialect, and the wrapper
 * text that PackageCall builds for a packaged routine. A RoutineCatalog maps a (package, routine)
 * pair to one or more Routine overloads; Catalog() builds a small one, afresh for each Rewrite. A
 * BlockTranslator is made from a block: Routines() lists the names it needs looked up, and
 * Rewrite(catalog) returns the rewritten text, the bind variables the block writes and the types
 * of its OUT binds. PackageCall is driven by Reset, an optional SetResultType, then AddParameter
 * in order, and Text() gives a block laid out like the first translator inputs.
 */
#include "platform/db/plsql_translate.h"

#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/package_call.h"

namespace talvex::db::internal {
namespace {

// Going by the cases, mode 'i' is IN, 'o' is OUT and 'b' is IN OUT: binds passed to 'o' and 'b'
// parameters end up in Result::written. An empty type adds no cast to IN arguments, as with
// pkg.add's b => pkg.c.
Routine::Parameter P(const char* name, char mode, const char* type = "") { return {name, mode, type}; }

// The leading false marks a function. defaults counts the parameters a call may leave out: with 1,
// pkg.add(1) is accepted without b.
Routine Function(std::vector<Routine::Parameter> parameters, int defaults = 0) {
  return {false, std::move(parameters), defaults};
}
// A procedure here never has parameters that may be left out.
Routine Procedure(std::vector<Routine::Parameter> parameters) { return {true, std::move(parameters), 0}; }

// What the catalog of a small schema says.
RoutineCatalog Catalog() {
  // Keys are lower-case package and routine names, while the blocks quote or upper-case them, so
  // the lookup must ignore case.
  RoutineCatalog c;
  // No parameters: a bare "DOCUMENTS"."GET_ROLE_ID" in a block gains "()".
  c[{"documents", "get_role_id"}] = {Function({})};
  c[{"documents", "get_effective_permissions"}] = {
      Function({P("owner_type", 'i', "integer"), P("get_force", 'i', "boolean")})};
  c[{"documents", "get_user_folder"}] = {
      Procedure({P("docfolder_id$", 'b', "numeric"), P("children_count", 'o', "integer"), P("permissions", 'o')})};
  // Stands for an Oracle function with OUT parameters: its result goes to the OUT parameter named
  // "return", which the translator fills with :function_result.
  c[{"documents", "docf_get_status"}] = {
      Procedure({P("document_id$", 'i'), P("docevent_id$", 'o'), P("return", 'o', "numeric")})};
  // Two overloads that only their argument names tell apart: the function takes docprop_id$, the
  // procedure takes perm.
  c[{"documents", "docf_get_permissions"}] = {
      Function({P("dockind_id$", 'i'), P("docprop_id$", 'i'), P("userrole_id$", 'i')}),
      Procedure({P("dockind_id$", 'i'), P("userrole_id$", 'i'), P("perm", 'o')})};
  c[{"docf_calc_call_stack_cover", "free_stack"}] = {Function({P("stack_id", 'i')})};
  c[{"diutil", "int_to_bool"}] = {Function({P("i", 'i', "integer")})};
  c[{"types_criteries", "get_criteries"}] = {Function({})};
  c[{"pkg", "add"}] = {Function({P("a", 'i', "numeric"), P("b", 'i')}, 1)};
  c[{"pkg", "split"}] = {Procedure({P("full_name", 'i'), P("first_part", 'o'), P("rest", 'b')})};
  // A function with an OUT parameter, which Rewrite refuses.
  c[{"pkg", "pair"}] = {Function({P("a", 'i'), P("b", 'o')})};
  // The empty package holds unqualified built-ins. Both length overloads take one argument and
  // differ only in type, so the call is left for the database to resolve.
  c[{"", "length"}] = {Function({P("s", 'i', "text")}), Function({P("b", 'i', "bytea")})};
  c[{"", "raise_application_error"}] = {Function({P("num", 'i'), P("msg", 'i')})};
  return c;
}

TEST(BlockTranslator, CallsBecomePerformCallOrExpressionsAsTheCatalogSays) {
  // written holds upper-cased bind names: :function_result is expected as FUNCTION_RESULT.
  struct Case {
    const char* block;
    const char* body;
    std::set<std::string> written;
  };
  const Case cases[] = {
      // Functions with a result: unchanged, but a call without parentheses gains them.
      {"begin\n  :function_result := \"DOCUMENTS\".\"GET_ROLE_ID\";\nend;",
       "begin\n  :function_result := \"DOCUMENTS\".\"GET_ROLE_ID\"();\nend;", {"FUNCTION_RESULT"}},
      // IN arguments are cast to the parameter's type.
      {"declare\n  GET_FORCE boolean;\nbegin\n  GET_FORCE := sys.diutil.int_to_bool(:GET_FORCE);\n"
       "  :function_result := \"DOCUMENTS\".\"GET_EFFECTIVE_PERMISSIONS\"(\n    OWNER_TYPE => :OWNER_TYPE,\n"
       "    GET_FORCE => GET_FORCE);\nend;",
       "declare\n  GET_FORCE boolean;\nbegin\n  GET_FORCE := sys.diutil.int_to_bool((:GET_FORCE)::integer);\n"
       "  :function_result := \"DOCUMENTS\".\"GET_EFFECTIVE_PERMISSIONS\"(\n    OWNER_TYPE => (:OWNER_TYPE)::integer,\n"
       "    GET_FORCE => (GET_FORCE)::boolean);\nend;",
       {"FUNCTION_RESULT"}},
      // A function called as a statement, and an unknown routine: PERFORM.
      {"begin\n  \"DOCF_CALC_CALL_STACK_COVER\".\"FREE_STACK\"(STACK_ID => :STACK_ID);\nend;",
       "begin\n  perform \"DOCF_CALC_CALL_STACK_COVER\".\"FREE_STACK\"(STACK_ID => :STACK_ID);\nend;", {}},
      {"begin TYPES_CRITERIES.CLEAR; dbms_output.put_line('a.b; c'); end;",
       "begin perform TYPES_CRITERIES.CLEAR(); perform dbms_output.put_line('a.b; c'); end;", {}},
      {"begin raise_application_error(-20001, 'no'); end;",
       "begin perform raise_application_error(-20001, 'no'); end;", {}},
      // Procedures: CALL, and their OUT and IN OUT arguments are written, named or positional.
      {"begin \"DOCUMENTS\".\"GET_USER_FOLDER\"(DOCFOLDER_ID$ => :DOCFOLDER_ID$, CHILDREN_COUNT => :CC, "
       "PERMISSIONS => :P); end;",
       "begin call \"DOCUMENTS\".\"GET_USER_FOLDER\"(DOCFOLDER_ID$ => :DOCFOLDER_ID$, CHILDREN_COUNT => :CC, "
       "PERMISSIONS => :P); end;",
       {"DOCFOLDER_ID$", "CC", "P"}},
      {"begin pkg.split(:full, :first, :rest); end;", "begin call pkg.split(:full, :first, :rest); end;",
       {"FIRST", "REST"}},
      // An Oracle function with OUT parameters is a procedure whose "return" takes the result.
      {"begin\n  :function_result := \"DOCUMENTS\".\"DOCF_GET_STATUS\"(\n    DOCUMENT_ID$ => :DOCUMENT_ID$,\n"
       "    DOCEVENT_ID$ => :DOCEVENT_ID$);\nend;",
       "begin\n  call \"DOCUMENTS\".\"DOCF_GET_STATUS\"(\n    DOCUMENT_ID$ => :DOCUMENT_ID$,\n"
       "    DOCEVENT_ID$ => :DOCEVENT_ID$, \"return\" => :function_result);\nend;",
       {"FUNCTION_RESULT", "DOCEVENT_ID$"}},
      // Overloads are told apart by their arguments.
      {"begin :r := documents.docf_get_permissions(dockind_id$ => 1, docprop_id$ => 2, userrole_id$ => 3); "
       "documents.docf_get_permissions(dockind_id$ => 1, userrole_id$ => 3, perm => :perm); end;",
       "begin :r := documents.docf_get_permissions(dockind_id$ => 1, docprop_id$ => 2, userrole_id$ => 3); "
       "call documents.docf_get_permissions(dockind_id$ => 1, userrole_id$ => 3, perm => :perm); end;",
       {"R", "PERM"}},
      // Overloads that the arguments' names and count do not tell apart: the database chooses.
      {"begin :n := length(:c); end;", "begin :n := length(:c); end;", {"N"}},
      // Defaults may be left out; a bare function name as an argument gains parentheses.
      {"begin :r := pkg.add(a => types_criteries.get_criteries, b => pkg.c); :s := pkg.add(1); end;",
       "begin :r := pkg.add(a => (types_criteries.get_criteries())::numeric, b => pkg.c); "
       ":s := pkg.add((1)::numeric); end;",
       {"R", "S"}},
      // SELECT INTO is strict; other INTOs are not touched, but their binds are written.
      {"begin select name into :n from docs where id = (select max(id) from docs); end;",
       "begin select name into strict :n from docs where id = (select max(id) from docs); end;", {"N"}},
      {"begin insert into t select 1; open :c for select 1; fetch c into :a, :b; "
       "select x bulk collect into y from t; end;",
       "begin insert into t select 1; open :c for select 1; fetch c into :a, :b; "
       "select x bulk collect into y from t; end;",
       {"C", "A", "B"}},
      // Statements inside IF, LOOP and EXCEPTION branches; NULL stays a statement.
      {"begin if :x > 0 then pkg.p(1); else null; end if; loop pkg.q; exit; end loop; "
       "exception when others then pkg.r; end;",
       "begin if :x > 0 then perform pkg.p(1); else null; end if; loop perform pkg.q(); exit; end loop; "
       "exception when others then perform pkg.r(); end;",
       {}},
      // Oracle's type names in declarations.
      {"declare\n empty clob; emptystr varchar2(1); n number(10,2); i pls_integer; b blob; t docs.id%type;\n"
       "begin :x := n; end;",
       "declare\n empty text; emptystr varchar2(1); n numeric(10,2); i integer; b bytea; t docs.id%type;\n"
       "begin :x := n; end;",
       {"X"}},
  };
  // Each case gets a fresh catalog from Catalog(), so no case can see what another did to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const BlockTranslator translator(c.block);
    const BlockTranslator::Result result = translator.Rewrite(Catalog());
    EXPECT_EQ(result.text, c.body);
    // written is a std::set, so the order and repetition of writes in the block do not matter.
    EXPECT_EQ(result.written, c.written);
  }
}

// Only OUT binds whose parameter has a type get an entry. R takes numeric from "return", F and C
// take numeric and integer from get_user_folder, while E and P stay untyped because docevent_id$
// and permissions have no type, though all five are written.
TEST(BlockTranslator, OutArgumentsTakeTheTypesOfTheirParameters) {
  const BlockTranslator translator(
      "begin :r := \"DOCUMENTS\".\"DOCF_GET_STATUS\"(DOCUMENT_ID$ => 1, DOCEVENT_ID$ => :E); "
      "documents.get_user_folder(:f, :c, :p); end;");
  const BlockTranslator::Result result = translator.Rewrite(Catalog());
  EXPECT_EQ(result.types, (std::map<std::string, std::string>{{"R", "numeric"}, {"F", "numeric"}, {"C", "integer"}}));
  EXPECT_EQ(result.written, (std::set<std::string>{"R", "E", "F", "C", "P"}));
}

// sys.diutil is looked up as diutil, the quoted and bare documents.x give one entry, pkg.f counts
// even as an argument, and the unqualified local_var is not listed.
TEST(BlockTranslator, NamesTheRoutinesToLookUpOnce) {
  const BlockTranslator translator(
      "begin :a := sys.diutil.int_to_bool(:x); \"DOCUMENTS\".\"X\"(p => pkg.f, q => 1); documents.x; "
      "y := local_var; end;");
  EXPECT_EQ(translator.Routines(),
            (std::vector<RoutineName>{{"diutil", "int_to_bool"}, {"documents", "x"}, {"pkg", "f"}}));
}

// The refusal comes from Rewrite, when the catalog is consulted, not from the constructor.
TEST(BlockTranslator, RefusesFunctionsWithOutParameters) {
  const BlockTranslator translator("begin :r := pkg.pair(a => 1, b => :b); end;");
  try {
    translator.Rewrite(Catalog());
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Routine pkg.pair has OUT parameters: it must be a procedure (a function's result its OUT parameter "
              "\"return\")");
  }
}

// Each case is checked against the exact text, so any change in spacing or line breaks fails.
TEST(PackageCallText, FollowsTheWrapperLayout) {
  struct Param {
    const char* name;
    DataType type;
  };
  struct Case {
    const char* package;
    const char* routine;
    bool function;
    std::vector<Param> parameters;
    const char* text;
  };
  // A function with no parameters gets no parentheses. An otFloat parameter is passed as its bind,
  // and an otBoolean one is declared as a local boolean set through sys.diutil.int_to_bool from
  // its bind, then passed by that local name.
  const Case cases[] = {
      {"DOCUMENTS", "GET_ROLE_ID", true, {}, "begin\n  :function_result := \"DOCUMENTS\".\"GET_ROLE_ID\";\nend;"},
      {"DOCF_CALC_CALL_STACK_COVER", "FREE_STACK", false, {{"STACK_ID", otFloat}},
       "begin\n  \"DOCF_CALC_CALL_STACK_COVER\".\"FREE_STACK\"(STACK_ID => :STACK_ID);\nend;"},
      {"DOCUMENTS",
       "GET_EFFECTIVE_PERMISSIONS",
       true,
       {{"OWNER_TYPE", otInteger}, {"INHERITED_ONLY", otFloat}, {"GET_FORCE", otBoolean}},
       "declare\n  GET_FORCE boolean;\nbegin\n  GET_FORCE := sys.diutil.int_to_bool(:GET_FORCE);\n"
       "  :function_result := \"DOCUMENTS\".\"GET_EFFECTIVE_PERMISSIONS\"(\n    OWNER_TYPE => :OWNER_TYPE,\n"
       "    INHERITED_ONLY => :INHERITED_ONLY,\n    GET_FORCE => GET_FORCE);\nend;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    PackageCall call;
    call.Reset(c.package, c.routine);
    // The result type does not appear in the text: a function's result always goes to
    // :function_result.
    if (c.function) call.SetResultType(otFloat);
    for (const Param& p : c.parameters) call.AddParameter(p.name, p.type);
    EXPECT_EQ(call.Text(), c.text);
  }
}

}  // namespace
}  // namespace talvex::db::internal
