#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/core/packages/package_routine.h"
#include "server/core/packages/tests/all_routines.h"

namespace talvex::core {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const PackageRoutine& routine) {
  Lines lines;
  std::istringstream text(BlockText(routine));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

struct BlockCase {
  const char* package;
  const char* routine;
  Lines lines;
};

TEST(BlockText, ExactLinesForNoOneSeveralAndBooleanParameters) {
  const BlockCase cases[] = {
      // A function without parameters: three lines, the call ends in ";".
      {"DOCUMENTS",
       "GET_ROLE_ID",
       {"begin", "  :function_result := \"DOCUMENTS\".\"GET_ROLE_ID\";", "end;"}},
      {"TYPES_CRITERIES",
       "GET_REFRESH_LIST",
       {"begin", "  :function_result := \"TYPES_CRITERIES\".\"GET_REFRESH_LIST\";", "end;"}},
      // One parameter stays on the call line.
      {"DOCF_CALC_CALL_STACK_COVER",
       "FREE_STACK",
       {"begin", "  \"DOCF_CALC_CALL_STACK_COVER\".\"FREE_STACK\"(STACK_ID => :STACK_ID);",
        "end;"}},
      {"PKG_PROPERTIES",
       "REBUILD_TREE",
       {"begin",
        "  :function_result := \"PKG_PROPERTIES\".\"REBUILD_TREE\"(DOCKIND_ID$ => :DOCKIND_ID$);",
        "end;"}},
      // Several: one per line, the last closes the call; "#" and "$" kept as declared.
      {"DOCUMENTS",
       "MOVE_FOLDER",
       {"begin", "  \"DOCUMENTS\".\"MOVE_FOLDER\"(", "    DOCFOLDER_ID$ => :DOCFOLDER_ID$,",
        "    NEW_PARENT$ => :NEW_PARENT$);", "end;"}},
      {"DOCF_CALC_CALL_STACK_COVER",
       "ADD_CALL",
       {"begin", "  \"DOCF_CALC_CALL_STACK_COVER\".\"ADD_CALL\"(", "    STACK_ID => :STACK_ID,",
        "    FUNC_NAME => :FUNC_NAME,", "    DOCUMENT_ID => :DOCUMENT_ID,", "    PATH# => :PATH#,",
        "    DOCPROP_ID => :DOCPROP_ID,", "    PASS_CALL_STACK => :PASS_CALL_STACK,",
        "    FATAL_EXCEPTION => :FATAL_EXCEPTION,", "    LOCKED => :LOCKED);", "end;"}},
      // BOOLEANs: declared locals converted from the integer binds, passed by name.
      {"DOCUMENTS",
       "GET_EFFECTIVE_PERMISSIONS",
       {"declare", "  GET_FORCE boolean;", "begin",
        "  GET_FORCE := sys.diutil.int_to_bool(:GET_FORCE);",
        "  :function_result := \"DOCUMENTS\".\"GET_EFFECTIVE_PERMISSIONS\"(",
        "    OWNER_TYPE => :OWNER_TYPE,", "    OWNER_ID => :OWNER_ID,",
        "    DOCOBJECT_TYPE => :DOCOBJECT_TYPE,", "    DOCOBJECT_ID => :DOCOBJECT_ID,",
        "    INHERITED_ONLY => :INHERITED_ONLY,", "    GET_FORCE => GET_FORCE);", "end;"}},
      {"DOCUMENTS",
       "DOCF_DELETE",
       {"declare", "  DEL_IMMEDIATE boolean;", "  SYSTEMUSER boolean;", "begin",
        "  DEL_IMMEDIATE := sys.diutil.int_to_bool(:DEL_IMMEDIATE);",
        "  SYSTEMUSER := sys.diutil.int_to_bool(:SYSTEMUSER);", "  \"DOCUMENTS\".\"DOCF_DELETE\"(",
        "    DOCUMENT_ID$ => :DOCUMENT_ID$,", "    DEL_IMMEDIATE => DEL_IMMEDIATE,",
        "    SYSTEMUSER => SYSTEMUSER);", "end;"}},
      // OUT parameters are written like IN ones.
      {"RESOURCES_PKG",
       "CHANGE_NAME_PARAMS",
       {"begin", "  \"RESOURCES_PKG\".\"CHANGE_NAME_PARAMS\"(", "    RS_DESCR$ => :RS_DESCR$,",
        "    ERRM => :ERRM);", "end;"}},
  };
  for (const BlockCase& c : cases) {
    const PackageRoutine* routine = FindRoutine(c.package, c.routine);
    ASSERT_NE(routine, nullptr) << c.package << "." << c.routine;
    EXPECT_EQ(LinesOf(*routine), c.lines) << c.package << "." << c.routine;
  }
}

TEST(BlockText, EveryDeclaredRoutineGivesCleanLines) {
  std::set<std::string> seen;
  for (const PackageRoutine* r : AllRoutines()) {
    Lines lines = LinesOf(*r);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "end;");
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty());
      EXPECT_NE(line.back(), ' ') << r->package << "." << r->name;
    }
    // Each overload of a name differs in its parameters.
    std::string key = r->package + "." + r->name + "/" + std::to_string(r->params.size());
    EXPECT_TRUE(seen.insert(key).second) << key;
  }
}

TEST(BlockText, LockRulesFollowThePackages) {
  const std::set<std::string> locking = {"DOCUMENTS", "PKG_HIERARCHY", "DOCF_CALC_CALL_STACK_COVER",
                                         "PKG_REPLICATION", "PKG_XML_REPL"};
  for (const PackageRoutine* r : AllRoutines()) {
    bool expected = locking.count(r->package) > 0 && r->name != "DOCF_GET_DOCUMENT_STATUSES_2";
    EXPECT_EQ(r->locking, expected) << r->package << "." << r->name;
  }
}

}  // namespace
}  // namespace talvex::core
