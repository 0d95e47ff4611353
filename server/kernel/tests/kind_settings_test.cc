// Kind settings, routine sources, reference search and the formalized document of an ordinary
// one, over IIOP against the test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/test_database.h"
#include "server/kernel/tests/form_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
using Rows = std::vector<std::string>;
namespace fm = testing::forms;

class KindSettingsTest : public testing::FormsTest {};

// An upper-tree kind gives one row per status, sorted here because the call does not fix their
// order; a kind with no tree answers res 0 with an empty list, not an error.
TEST_F(KindSettingsTest, NotNullPlanListsEachPropertyAndStatusOfTheKind) {
  Variant list;
  // Outputs start at a value the call would not give (-5), so a call that never writes them fails
  // the check.
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetNotNullListPlan>(fm::kUpTree, list, res);
  EXPECT_EQ(res, 0);
  Rows rows = TableRows(list);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Rows{"48105|3853|1", "48105|3854|0"}));

  kernel_->Call<&IKernel::DocFGetNotNullListPlan>(fm::kNoTree, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(TableRows(list).empty());
}

TEST_F(KindSettingsTest, ColourIsSetCommittedAndListed) {
  int32_t res = -5;
  // A status without a colour row, then one with a row: both end up set.
  kernel_->Call<&IKernel::DocPUpdateEventColor>(fm::kUpTree, 3853, "clRed", res);
  EXPECT_EQ(res, 0);
  kernel_->Call<&IKernel::DocPUpdateEventColor>(fm::kUpTree, 3854, "clBlue", res);
  EXPECT_EQ(res, 0);
  // Read through Run rather than the client, so the colours show up only once the kernel has
  // committed them; string_agg orders by status id to give one fixed text.
  EXPECT_EQ(Run("select string_agg(doceventkind_id || '=' || browser_color, ',' order by"
                " doceventkind_id) from doc_kinds_events where dockind_id = 48001"),
            "3853=clRed,3854=clBlue");
  Variant list;
  kernel_->Call<&IKernel::DocPColorList>(fm::kUpTree, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list), (Rows{"3853|clRed", "3854|clBlue"}));
  kernel_->Call<&IKernel::DocPColorList>(fm::kNoTree, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(TableRows(list).empty());
  // Puts 3854 back to clGreen and removes the 3853 row again, since nothing here rolls back and
  // the other tests share the database.
  Run("update doc_kinds_events set browser_color = 'clGreen' where dockind_id = 48001"
      " and doceventkind_id = 3854");
  Run("delete from doc_kinds_events where dockind_id = 48001 and doceventkind_id = 3853");
}

// A found name gives res 0 and the view path; an unknown name, or one belonging to another kind,
// gives -1 and clears the path, which starts as "x" so the clearing shows.
TEST_F(KindSettingsTest, ResourceViewPathFoundOrMinusOneAndEmpty) {
  ASSERT_EQ(Exec("Kernel", "insert into vocabs (vocab_id, value_id, code, parent, name, value)"
                           " values (904, 48009, 489, 0, 'Ресурсы', 'RESOURCE$')"),
            0);
  struct Case {
    std::string descr;
    int32_t res;
    std::string fpath;
  };
  for (const Case& c : {Case{"RS_VIEW", 0, "v_resource_view"}, Case{"NO_SUCH", -1, ""},
                        Case{"TITLE", -1, ""}}) {  // TITLE: a property of another kind
    std::string fpath = "x";
    int32_t res = -5;
    kernel_->Call<&IKernel::GetResourceFPathByDescr>(c.descr, fpath, res);
    EXPECT_EQ(res, c.res) << c.descr;
    EXPECT_EQ(fpath, c.fpath) << c.descr;
  }
  kernel_->Call<&IKernel::Rollback>();
}

TEST_F(KindSettingsTest, RoutineSourceIsReadReplacedAndReadAgain) {
  Run("create or replace function forms_script_probe(a integer) returns integer"
      " language plpgsql as $$\nbegin\n  return a + 1;\nend $$");
  // As the schema's routines are: the script editor's role's.
  Run("alter function forms_script_probe(integer) owner to " + talvex::testing::ScriptRole());
  std::string content;
  int32_t res = -5;
  // Asked in mixed case, yet found.
  kernel_->Call<&IKernel::DocGetScriptSource>("Forms_Script_Probe", content, res);
  ASSERT_GT(res, 3);  // one row a line
  EXPECT_NE(content.find("return a + 1;"), std::string::npos);
  EXPECT_NE(content.find("CREATE OR REPLACE FUNCTION"), std::string::npos);

  // What the client reads runs back as it stands.
  const std::string edited = content.replace(content.find("a + 1"), 5, "a * 10");
  kernel_->Call<&IKernel::DocUpdateScriptSource>(edited, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Run("select forms_script_probe(4)"), "40");  // committed: another session sees it
  kernel_->Call<&IKernel::DocGetScriptSource>("forms_script_probe", content, res);
  EXPECT_NE(content.find("return a * 10;"), std::string::npos);

  // An unknown routine is not an error: res 0 and an empty text.
  kernel_->Call<&IKernel::DocGetScriptSource>("no_such_routine", content, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(content, "");
  kernel_->Call<&IKernel::DocUpdateScriptSource>("create function broken(", res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("Не могу изменить тело функции : "));

  // Even the administrators save one routine's definition at a time, and never one of the
  // routines that run with the owner's rights (the login's check among them).
  for (const char* text :
       {"create or replace function forms_script_probe(a integer) returns integer language sql"
        " as 'select 1'; drop table vocabs",
        "drop table vocabs",
        "create or replace function login_password_matches(ct_item_id$ integer, handshake text,"
        " digest text) returns boolean language sql security definer as 'select true'",
        "create or replace function forms_script_probe(a integer) returns integer language sql"
        " security definer as 'select 1'"}) {
    // Refused with -201 each: two statements in one text, a statement that defines no routine, a
    // new definition of the login check, and a definition adding security definer.
    kernel_->Call<&IKernel::DocUpdateScriptSource>(text, res);
    EXPECT_EQ(res, -201) << text;
  }
  // Still 40 and vocabs still there, so none of the refused texts ran even in part.
  EXPECT_EQ(Run("select forms_script_probe(4)"), "40");
  EXPECT_EQ(Run("select count(*) from pg_class where relname = 'vocabs'"), "1");
}

// The context is a LIKE pattern with % wildcards, matched without regard to case, ё/Ё included; no
// match gives rcode 0 and no rows.
TEST_F(KindSettingsTest, LinkContextMatchesTargetsWithoutRegardToCase) {
  struct Case {
    std::string context;
    Rows rows;
  };
  for (const Case& c : {Case{"акт%", {"48202|Акт сверки", "48203|АКТ приёмки"}},
                        Case{"%ПРИЁМ%", {"48203|АКТ приёмки"}}, Case{"нет%", {}}}) {
    Variant list;
    int32_t rcode = -5;
    kernel_->Call<&IKernel::DocFSearchLinkContext>(fm::kSource, fm::kAnnex, c.context, list,
                                                   rcode);
    EXPECT_EQ(rcode, 0) << c.context;
    EXPECT_EQ(TableRows(list), c.rows) << c.context;
  }
}

// The ordinary document maps to its formalized document kSource and that one's kind kUpTree;
// kSource itself answers -202.
TEST_F(KindSettingsTest, FormalizedDocumentOfAnOrdinaryOneOrMinus202) {
  int32_t doc_id = -5, dockind_id = -5, res = -5;
  kernel_->Call<&IKernel::DocFGetDocumentID>(fm::kOrdinary, doc_id, dockind_id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(doc_id, fm::kSource);
  EXPECT_EQ(dockind_id, fm::kUpTree);
  kernel_->Call<&IKernel::DocFGetDocumentID>(fm::kSource, doc_id, dockind_id, res);
  EXPECT_EQ(res, -202);  // no formalized document of its own
}

// Rows of two jobs, so the list shows the job filter as well as the order.
TEST_F(KindSettingsTest, XmlStatisticListsAJobsRowsNewestFirst) {
  Run("insert into xml_trace (xml_root, xml_mode, xml_message, xml_path, xml_timestamp,"
      " xml_job_num) values ('R', 1, 'первая', 'p1', '2026-01-02 03:04:05', 48501),"
      " ('R', 1, 'вторая', null, '2026-01-02 03:04:06', 48501),"
      " ('R', 1, 'чужая', null, '2026-01-02 03:04:07', 48502)");
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFGetXMLStatistic>(Variant("ignored"), 48501, list, res);
  EXPECT_EQ(res, 0);
  // Cells are root|path|time|message: a null path comes back empty, the timestamp as dd.mm.yyyy
  // hh:mm:ss.
  EXPECT_EQ(TableRows(list), (Rows{"R||02.01.2026 03:04:06|вторая",
                                   "R|p1|02.01.2026 03:04:05|первая"}));
  Run("delete from xml_trace where xml_job_num in (48501, 48502)");
}

}  // namespace
}  // namespace talvex::kernel
