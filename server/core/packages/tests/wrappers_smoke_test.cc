// Every method of the twelve wrappers against its routine in the reference schema: a wrapper
// and its package that disagree (a name, a parameter, a mode, a type) fail here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/object_value.h"
#include "server/core/packages/docf_calc_call_stack_cover.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/packages/pkg_replication.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/packages/send_msg.h"
#include "server/core/packages/tests/packages_fixture.h"
#include "server/core/packages/types_criteries.h"

namespace talvex::core {
namespace {

// Adds two helpers to the package fixture, both working on its static session_.
class WrappersTest : public PackagesTest {
 protected:
  // Builds an empty object or collection value of the named database type on the fixture's
  // session; callers pass the type name with its double quotes included.
  static db::ObjectValue Object(const char* type) { return db::ObjectValue(*session_, type); }
  // Executes the query itself, so callers pass it unexecuted, then steps to Eof; an empty result
  // gives 0.
  static int Rows(db::Query& q) {
    int n = 0;
    for (q.Execute(); !q.Eof(); q.Next()) ++n;
    return n;
  }
};

// Folder and file calls of TDocumentsPackage, checked against the rows they leave in
// doc_folders_forest and documents_tree; the expected ids and counts come from the fixture's data.
TEST_F(WrappersTest, DocumentsFoldersAndFiles) {
  TDocumentsPackage d;
  d.SetSession(session_.get());
  EXPECT_EQ(d.GetArchiveRootCtItemId().AsInteger(), 5);
  // Seeded with -1 so that a check fails if GetUserFolder leaves any output unset.
  int folder = -1, children = -1, permissions = -1;
  d.GetUserFolder(folder, children, permissions);
  EXPECT_EQ(folder, 1);
  EXPECT_EQ(children, 2);
  EXPECT_EQ(permissions, 255);
  // Folder 3 is moved under folder 2; deleting folder 2 must then remove folder 3 with it, since
  // neither id may remain in the forest.
  d.MoveFolder(3, 2);
  EXPECT_EQ(One("select parent from doc_folders_forest where docfolder_id = 3").AsInteger(), 2);
  d.DeleteFolder(2);
  EXPECT_EQ(One("select count(*) from doc_folders_forest where docfolder_id in (2, 3)").AsInteger(),
            0);
  // A null first argument is passed as db::Value(); the copy's new id is read back to check its
  // name and that its parent is 7.
  db::Value copy = d.CopyFile(db::Value(), 1001, 7);  // the document of event 1001
  EXPECT_EQ(One("select doc_name || '/' || parent from documents_tree where document_id = " +
                std::to_string(copy.AsInteger()))
                .AsString(),
            "letter.txt/7");
  // For an event id with no row, such as 999999, GetSettled returns a null value, not 0.
  EXPECT_EQ(d.GetSettled(1001).AsInteger(), 1);
  EXPECT_TRUE(d.GetSettled(999999).IsNull());
}

TEST_F(WrappersTest, DocumentsPermissions) {
  TDocumentsPackage d;
  d.SetSession(session_.get());
  EXPECT_EQ(d.GetRoleId().AsInteger(), kRole);
  d.SetPermissionsModifiers(0, kRole, 0, 1, 5, 1);
  int allow = 0, deny = 0;
  d.GetPermissionsModifiers(0, kRole, 0, 1, allow, deny);
  EXPECT_EQ(allow, 5);
  EXPECT_EQ(deny, 1);
  // The two GetEffectivePermissions checks differ only in their last two arguments: 0 with true
  // gives 8, and 1 with a null gives 0.
  d.SetPermissionsModifiers(0, kRole, 0, 4, 8, 4);
  EXPECT_EQ(d.GetEffectivePermissions(0, kRole, 0, 4, 0, true).AsInteger(), 8);
  EXPECT_EQ(d.GetEffectivePermissions(0, kRole, 0, 4, 1, db::Value()).AsInteger(), 0);

  // Null second and third arguments give 263, while passing 1 and kRole gives 3; the int-returning
  // overload takes three arguments.
  EXPECT_EQ(d.DocfGetPermissions(kKind, db::Value(), db::Value()), 263);
  EXPECT_EQ(d.DocfGetPermissions(kKind, 1, kRole), 3);
  int id = d.DocfSetPermissions(kKind, kSaved, db::Value(), kRole, 9);
  EXPECT_GT(id, 0);
  // The two-argument overload returns an unexecuted query; after DocfSetPermissions the role has 3
  // rows for the kind.
  std::unique_ptr<db::Query> rows = d.DocfGetPermissions(kKind, kRole);
  EXPECT_EQ(Rows(*rows), 3);
  // Only the first row is checked: column 0 holds the role id and column 2 its name.
  std::unique_ptr<db::Query> roles = d.DocfGetPermRoles(kKind);
  roles->Execute();
  ASSERT_FALSE(roles->Eof());
  EXPECT_EQ(roles->Field(0).AsInteger(), kRole);
  EXPECT_EQ(roles->Field(2).AsString(), "Администратор");
  d.DocfDeletePermForRole(kKind, kRole);
  EXPECT_EQ(Rows(*d.DocfGetPermissions(kKind, kRole)), 0);
  // The rollback undoes every change above; RegisterUser runs after it, so this test does not undo
  // its call.
  session_->Rollback();
  d.RegisterUser(kUser, 1);
}

// Status lookup by name, setting and reading a document's status, the kind structure, and the two
// delete calls.
TEST_F(WrappersTest, DocumentsStatusesAndDeletion) {
  TDocumentsPackage d;
  d.SetSession(session_.get());
  EXPECT_EQ(d.GetDoceventkindId("Created").AsInteger(), kCreated);
  // An unknown name gives a null value rather than 0.
  EXPECT_TRUE(d.GetDoceventkindId("no such kind").IsNull());
  // An entry of the same name in another vocabulary, with a lower id, is not a status.
  Run("insert into vocabs (value_id, vocab_id, code, parent, name, value)"
      " values (9, 4, 3, 0, 'CREATED', 'Созданный')");
  // A lower-case name still resolves to kCreated, both through the wrapper and through the SQL
  // function get_doceventkind_id, so the match ignores case and passes over the inserted
  // vocabulary entry.
  EXPECT_EQ(d.GetDoceventkindId("created").AsInteger(), kCreated);
  EXPECT_EQ(One("select get_doceventkind_id('created')").AsInteger(), kCreated);

  // Seeded with -1 so that a result left unset is caught; 0 is expected.
  int result = -1;
  d.DocfSetStatus2(103, kCreated, result, 0, true, 1, false, 0, false);
  EXPECT_EQ(result, 0);
  int event = 0;
  // DocfGetStatus fills event with a positive id, and DocfGetStatusLast must then report that same
  // event.
  EXPECT_EQ(d.DocfGetStatus(103, event).AsInteger(), kCreated);
  EXPECT_GT(event, 0);
  db::DateTime date{};
  int last_event = 0;
  EXPECT_EQ(d.DocfGetStatusLast(103, last_event, date), kCreated);
  EXPECT_EQ(last_event, event);
  // The check only requires date.serial to be above 40000, not a particular date.
  EXPECT_GT(date.serial, 40000);
  // No status: NULL as a variant, 0 and date 0 when converted.
  EXPECT_TRUE(d.DocfGetStatus(104, event).IsNull());
  // The out parameter is overwritten with 0, not left holding the event read for document 103.
  EXPECT_EQ(event, 0);
  EXPECT_EQ(d.DocfGetStatusLast(104, last_event, date), 0);
  EXPECT_EQ(date, db::DateTime{0});

  // With document 103, kKind and kCreated, the first row holds kSaved in column 0 and its name in
  // column 2.
  std::unique_ptr<db::Query> statuses = d.DocfGetDocumentStatuses2(103, kKind, kCreated);
  statuses->Execute();
  ASSERT_FALSE(statuses->Eof());
  EXPECT_EQ(statuses->Field(0).AsInteger(), kSaved);
  EXPECT_EQ(statuses->Field(2).AsString(), "Сохранен");

  // DocfGetSimpleStructure hands back two unexecuted queries through unique_ptr out parameters,
  // giving 2 property rows and 1 row of kinds_statuses, and sets null_status to kCreated.
  std::unique_ptr<db::Query> properties, kinds_statuses;
  int null_status = 0;
  d.DocfGetSimpleStructure(kKind, properties, kinds_statuses, null_status);
  EXPECT_EQ(Rows(*properties), 2);
  EXPECT_EQ(Rows(*kinds_statuses), 1);
  EXPECT_EQ(null_status, kCreated);

  // DocfDelete with both flags false leaves document 103 in place with status kDeleted, while
  // DocfDelete2 with these arguments removes 104 from documents_tree.
  d.DocfDelete(103, false, false);
  EXPECT_EQ(d.DocfGetStatus(103, event).AsInteger(), kDeleted);
  d.DocfDelete2(104, true, true, 0, true, false);
  EXPECT_TRUE(One("select count(*) from documents_tree where document_id = 104").AsInteger() == 0);
  session_->Rollback();
}

// The two list pieces are joined into one statement, and :B1 is replaced by 20, the value resolved
// from the bind entry with DATA_KIND 1 and S_PARAM kind1.
TEST_F(WrappersTest, DocumentsSearchXmlString) {
  TDocumentsPackage d;
  d.SetSession(session_.get());
  db::ObjectValue text = Object("\"T_STRING_LIST\"");
  text.AppendElement("select * from documents_tree where dockind_id = :B1");
  text.AppendElement(" and 1 = 1");
  db::ObjectValue binds = Object("\"T_DOCF_SEARCH_DYN_BIND_DATA\"");
  // AppendObject returns a reference into binds, so the attributes set through kind are stored in
  // the collection.
  db::ObjectValue& kind = binds.AppendObject();
  kind.SetAttr("DATA_KIND", 1);
  kind.SetAttr("S_PARAM", "kind1");
  db::ObjectValue sql = d.DocfSearchXmlString(text, ":B", binds);
  ASSERT_EQ(sql.ElementCount(), 1);
  EXPECT_EQ(sql.Element(0).AsString(),
            "select * from documents_tree where dockind_id = 20 and 1 = 1");
}

// The parts are joined by the separator argument, "/" or " > ", and an unknown resource gives an
// empty string rather than an error.
TEST_F(WrappersTest, Hierarchy) {
  TPkgHierarchy h;
  h.SetSession(session_.get());
  EXPECT_EQ(h.GetResourceName("RESX", "SHOP", "/", 3), "Shop SHOP/Line RESX");
  EXPECT_EQ(h.GetVocabsName(2, 0, "Colors", " > ", 2), "Красный > Тёмный");
  EXPECT_EQ(h.GetResourceName("nothing", "", "/", 1), "");
}

// ChangeNameParams reports through errm without throwing: it clears errm for a known resource and
// sets a message for an unknown one.
TEST_F(WrappersTest, Resources) {
  TResourcesPkg r;
  r.SetSession(session_.get());
  std::string errm = "unset";
  r.ChangeNameParams("RESX", errm);
  EXPECT_EQ(errm, "");
  r.ChangeNameParams("NOPE", errm);
  EXPECT_EQ(errm, "Ресурс NOPE не найден");
  // A null first argument; at least 24 columns are required, and only columns 6 and 10 are checked
  // by position.
  std::unique_ptr<db::Query> list = r.DocfResources(db::Value(), "RESX");
  list->Execute();
  ASSERT_FALSE(list->Eof());
  EXPECT_GE(list->FieldCount(), 24);
  EXPECT_EQ(list->Field(6).AsInteger(), 1);         // the property kind
  EXPECT_EQ(list->Field(10).AsString(), "Colors");  // the property's object
  session_->Rollback();
}

// A stack's whole life: create it, add one call, run it, read its log, then free it, after which
// Log on the same id throws.
TEST_F(WrappersTest, CalcCallStack) {
  TDocfCalcCallStackCover s;
  s.SetSession(session_.get());
  int stack = s.NewStack();
  EXPECT_GT(stack, 0);
  s.AddCall(stack, "calc_sum", 100, "", 1, 1, 1, 0);
  EXPECT_EQ(s.Run(stack, 1), 0);
  db::ObjectValue log = s.Log(stack, 4);
  ASSERT_EQ(log.ElementCount(), 1);
  // The log entry describes the call as calc_sum(100,1), built from the name and two of the
  // arguments given to AddCall.
  EXPECT_EQ(log.ObjElement(0).Attr("FUNCTION_DESCR").AsString(), "calc_sum(100,1)");
  // Each log element carries a nested REFRESH_DOC_LIST collection, which holds one entry here.
  EXPECT_EQ(log.ObjElement(0).ObjAttr("REFRESH_DOC_LIST").ElementCount(), 1);
  s.FreeStack(stack);
  EXPECT_THROW(s.Log(stack, 4), db::OracleError);
}

// Inserting a value with a reference, reading references back, a view field, a nested insert, and
// a list delete.
TEST_F(WrappersTest, Values) {
  TPkgValues v;
  v.SetSession(session_.get());
  db::ObjectValue vals = Object("\"T_DOCF_PROP_VALUES\"");
  db::ObjectValue& value = vals.AppendObject();
  value.SetAttr("document_id", 101);
  value.SetAttr("docprop_id", 1);
  value.SetAttr("plural", 0);
  value.SetAttr("doc_prop_value#multi_0", "blue");
  db::ObjectValue refs = Object("\"T_DOCF_REF_VALUE_LIST\"");
  db::ObjectValue& ref = refs.AppendObject();
  ref.SetAttr("docsource_id$", 101);
  ref.SetAttr("docpropsource_id$", 2);
  ref.SetAttr("doctarget_id$", 100);
  ref.SetAttr("action", 1);
  db::ObjectValue clobs = Object("\"T_DOCF_PROP_VAR_LIST\"");
  // dlist starts as a default ObjectValue with no type; InsValClob fills it, here with the single
  // document id 101.
  db::ObjectValue dlist;
  std::string err = "unset";
  // Returns 0 and clears err on success; clobs is passed empty.
  EXPECT_EQ(v.InsValClob(vals, refs, clobs, dlist, err, 0, true, false), 0);
  EXPECT_EQ(err, "");
  ASSERT_EQ(dlist.ElementCount(), 1);
  EXPECT_EQ(dlist.Element(0).AsInteger(), 101);

  db::ObjectValue ids = Object("\"T_NUMBER_LIST\"");
  ids.AppendElement(2);
  double count = -1;
  // count is a double out parameter; for document 101 and property 2 one reference comes back,
  // carrying doc_name$ and doc_kind_name$.
  db::ObjectValue found = v.DocfGetRefs(101, ids, count, 1, 10, false);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(found.ElementCount(), 1);
  EXPECT_EQ(found.ObjElement(0).Attr("doc_name$").AsString(), "doc one");
  EXPECT_EQ(found.ObjElement(0).Attr("doc_kind_name$").AsString(), "Вид 1");

  db::ObjectValue view = v.DocfGetViewField(100, 1, 0);
  EXPECT_EQ(view.ElementCount(), 2);

  // Source 100 with property 2 and kind kKind holds document 104, which holds one value; after
  // InsValList a doc_references row from 100 to 104 must exist.
  db::ObjectValue nested = Object("\"T_DOCF_NESTED_VAL_LIST\"");
  db::ObjectValue& source = nested.AppendObject();
  source.SetAttr("docsource_id$", 100);
  source.SetAttr("docpropsource_id$", 2);
  source.SetAttr("dockind_id$", kKind);
  db::ObjectValue& doc = source.ObjAttr("docf_list$").AppendObject();
  doc.SetAttr("document_id$", 104);
  db::ObjectValue& nested_value = doc.ObjAttr("val_list$").AppendObject();
  nested_value.SetAttr("document_id", 104);
  nested_value.SetAttr("docprop_id", 1);
  nested_value.SetAttr("doc_prop_value#multi_0", "green");
  EXPECT_EQ(v.InsValList(nested, dlist, err, 0, false, true, false), 0);
  // dlist is reused and still has one element, so InsValList replaces its contents rather than
  // appending to the earlier 101.
  EXPECT_EQ(dlist.ElementCount(), 1);
  EXPECT_EQ(One("select count(*) from doc_references where docsource_id = 100 and"
                " doctarget_id = 104")
                .AsInteger(),
            1);

  // DelDocList removes 104 from documents_tree; the rollback then undoes every change in this
  // test.
  db::ObjectValue doomed = Object("\"T_NUMBER_LIST\"");
  doomed.AppendElement(104);
  EXPECT_EQ(v.DelDocList(doomed, err, true, false), 0);
  EXPECT_EQ(One("select count(*) from documents_tree where document_id = 104").AsInteger(), 0);
  session_->Rollback();
}

// QueryFilter returns an empty string on success and puts the statement in pieces, which are
// joined and run directly.
TEST_F(WrappersTest, Xml) {
  TPkgXml x;
  x.SetSession(session_.get());
  db::ObjectValue sys = Object("\"T_VARCHAR2S\"");
  sys.AppendElement("<FILTER DOCKIND_ID=\"20\"/>");
  db::ObjectValue user = Object("\"T_VARCHAR2S\"");
  db::ObjectValue filter = Object("\"T_VARCHAR2S\"");
  filter.AppendElement("AND dt.parent = 0");
  db::ObjectValue statement;
  EXPECT_EQ(x.QueryFilter(sys, user, filter, 0, statement, 0, 0), "");
  ASSERT_GT(statement.ElementCount(), 0);
  std::string sql;
  for (int i = 0; i < statement.ElementCount(); ++i) sql += statement.Element(i).AsString();
  db::Query rows(session_.get());
  // ORDER BY t.DOCUMENT_ID is appended, so the built statement must expose its row source under
  // the alias t.
  rows.SetSQL(sql + " ORDER BY t.DOCUMENT_ID");
  EXPECT_GE(Rows(rows), 3);
  // FieldCount is read after Rows has already executed the query.
  EXPECT_GE(rows.FieldCount(), 11);

  std::string err = "unset";
  // The returned query is executed here, and its column 0 must be at least the 3 rows counted
  // above.
  std::unique_ptr<db::Query> count = x.QuerySet(sys, user, filter, true, 0, statement, err, 0, 0);
  EXPECT_EQ(err, "");
  count->Execute();
  EXPECT_GE(count->Field(0).AsInteger(), 3);

  db::ObjectValue bad = Object("\"T_VARCHAR2S\"");
  bad.AppendElement("<FILTER");
  // Malformed XML makes QueryFilter return a non-empty error string rather than throw.
  EXPECT_NE(x.QueryFilter(bad, user, filter, 0, statement, 0, 0), "");
  // A filter the database refuses: QUERY_SET fails, freeing its cursor query and statement.
  db::ObjectValue wrong = Object("\"T_VARCHAR2S\"");
  wrong.AppendElement("AND no_such_column = 1");
  EXPECT_THROW(x.QuerySet(sys, user, wrong, true, 0, statement, err, 0, 0), db::OracleError);
}

// voc and prop are seeded with text, so the checks confirm that GetLastData overwrote them with
// empty root elements and gave deleted the type t_number_list with no elements.
TEST_F(WrappersTest, Replication) {
  TPkgReplication r;
  r.SetSession(session_.get());
  db::Value voc = std::string("unset"), prop = std::string("unset");
  db::ObjectValue deleted;
  EXPECT_EQ(r.GetLastData(db::DateTime{45000}, voc, prop, deleted), 0);
  EXPECT_EQ(voc.AsString(), "<VOCABS/>");
  EXPECT_EQ(prop.AsString(), "<PROPERTIES/>");
  EXPECT_EQ(deleted.TypeName(), "t_number_list");
  EXPECT_EQ(deleted.ElementCount(), 0);
}

// Both change calls return 0 and leave emsg empty on success; RebuildTree on kKind returns 2.
TEST_F(WrappersTest, Properties) {
  TPkgProperties p;
  p.SetSession(session_.get());
  db::ObjectValue names = Object("\"T_DOCKINDNAME_LIST\"");
  db::ObjectValue& name = names.AppendObject();
  name.SetAttr("DOCPROP_ID", 1);
  name.SetAttr("NAME_PREFIX", "[");
  name.SetAttr("NAME_SUFFIX", "]");
  std::string emsg = "unset";
  EXPECT_EQ(p.ChangeKindnames(names, emsg), 0);
  EXPECT_EQ(emsg, "");
  db::ObjectValue events = Object("\"T_PROPEVENT_DOC_LIST\"");
  db::ObjectValue& event = events.AppendObject();
  event.SetAttr("docprop_id", 1);
  event.SetAttr("doceventkind_id", kCreated);
  event.SetAttr("dockind_id", kKind);
  event.SetAttr("docprop_visible", 1);
  EXPECT_EQ(p.ChangeProperties(events, emsg), 0);
  EXPECT_EQ(One("select docprop_visible from doc_prop_events where docprop_id = 1").AsInteger(), 1);
  EXPECT_EQ(p.RebuildTree(kKind), 2);
  session_->Rollback();
}

// DocFetch fills the CC collection of the passed T_DOC_FETCH object with XML split into pieces,
// which are joined before searching; streaming xml prints the whole text when a check fails.
TEST_F(WrappersTest, XmlExport) {
  TPkgXmlRepl x;
  x.SetSession(session_.get());
  db::ObjectValue fetch = Object("\"T_DOC_FETCH\"");
  fetch.SetAttr("ID$", 100);
  x.DocFetch(fetch);
  std::string xml;
  for (int i = 0; i < fetch.ObjAttr("CC").ElementCount(); ++i)
    xml += fetch.ObjAttr("CC").Element(i).AsString();
  EXPECT_NE(xml.find("<DOCUMENT ID=\"100\""), std::string::npos) << xml;
  // Each value's first part, a long one whole.
  EXPECT_NE(xml.find("<VALUE DOCPROP_ID=\"1\" PLURAL=\"0\">red</VALUE><VALUE DOCPROP_ID=\"1\""
                     " PLURAL=\"1\">long text</VALUE>"),
            std::string::npos)
      << xml;

  // DocFetchProperties fills CC_P and CC_V on the passed object; only the first piece of CC_V is
  // searched.
  db::ObjectValue kinds = Object("\"T_DOC_FETCH_PROPERTIES\"");
  kinds.SetAttr("DOC_VAL$", kKind);
  x.DocFetchProperties(kinds);
  EXPECT_GT(kinds.ObjAttr("CC_P").ElementCount(), 0);
  EXPECT_NE(kinds.ObjAttr("CC_V").Element(0).AsString().find("Тёмный"), std::string::npos);
}

TEST_F(WrappersTest, MdbReport) {
  TPkgMdbReport m;
  m.SetSession(session_.get());
  // dir is an in-out parameter seeded with a directory name, which each call must hand back
  // unchanged.
  std::string errm = "unset", dir = "UTL_FILE_DIR", file = "unset";
  double job = m.CreateFileJob(7, "crit", errm);
  EXPECT_GT(job, 0);
  EXPECT_EQ(errm, "");
  // Each later job call must return a number above the first job's.
  EXPECT_GT(m.CreateHtmlJob(7, "crit", errm), job);
  EXPECT_GT(m.CreateTablesJob(7, "crit", errm), job);
  EXPECT_GT(m.CreateTablesQueryJob(8, "crit", errm), job);
  // An Access job is queued with its template; ORA_DIR comes back as given.
  EXPECT_GT(m.CreateReportJob(1, 7, dir, "crit", errm), job);
  EXPECT_EQ(errm, "");
  EXPECT_EQ(dir, "UTL_FILE_DIR");
  // A report file is named for the server to fill, each call's name its own.
  db::ObjectValue queries = Object("\"T_QUERY_REP_LIST\"");
  // With an empty query list, CreateReport returns 1 and names file; rfind at position 0 checks
  // that the name starts with report_1_, and a second call must give a different name.
  EXPECT_EQ(m.CreateReport(1, queries, dir, file, errm), 1);
  EXPECT_EQ(dir, "UTL_FILE_DIR");
  const std::string first = file;
  EXPECT_EQ(first.rfind("report_1_", 0), 0u) << first;
  EXPECT_EQ(m.CreateReport(1, queries, dir, file, errm), 1);
  EXPECT_NE(file, first);
  session_->Rollback();
}

TEST_F(WrappersTest, SendMessage) {
  TSendMsg s;
  s.SetSession(session_.get());
  db::ObjectValue to = Object("\"T_NUMBER_LIST\"");
  to.AppendElement(5);
  to.AppendElement(6);
  // Two recipient ids give a return of 2 and two doc_events rows of kind 12 on documents named
  // after the subject.
  EXPECT_EQ(s.SendmailSms(5, to, "subject", "text", "SMS"), 2);
  EXPECT_EQ(One("select count(*) from doc_events e join documents_tree d using (document_id)"
                " where d.doc_name = 'subject' and e.doceventkind_id = 12")
                .AsInteger(),
            2);
  session_->Rollback();
}

// add_refresh_doc, called through SQL, adds an entry that the wrapper then reads, so both share
// the session's package state; the test calls types_criteries.clear at its end.
TEST_F(WrappersTest, TypesCriteries) {
  TTypesCriteries t;
  t.SetSession(session_.get());
  EXPECT_EQ(t.GetRefreshList().ElementCount(), 0);
  Run("begin types_criteries.add_refresh_doc(100, 1); end;");
  db::ObjectValue list = t.GetRefreshList();
  ASSERT_EQ(list.ElementCount(), 1);
  EXPECT_EQ(list.ObjElement(0).Attr("document_id").AsInteger(), 100);
  EXPECT_EQ(list.ObjElement(0).Attr("docprop_id").AsInteger(), 1);
  Run("begin types_criteries.clear; end;");
}

}  // namespace
}  // namespace talvex::core
