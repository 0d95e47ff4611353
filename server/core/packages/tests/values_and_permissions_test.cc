// What the services' own statements and PKG_VALUES agree on in the reference schema: a value
// is one row per part (multi 0, 1, 2) that PKG_VALUES hands over as one T_DOCF_PROP_VALUE,
// references are added and removed by their action, and the permission functions answer in
// every form the statements call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/tests/packages_fixture.h"

namespace talvex::core {
namespace {

constexpr int kDoc = 103;                  // a document of kind 20 without values
constexpr int kValueProp = 1, kRefProp = 2;
constexpr const char* kNull = nullptr;

// The three parts of one value; nullptr is NULL.
struct Parts {
  const char* multi[3];
};

std::string Text(const db::Value& v) { return v.IsNull() ? "NULL" : v.AsString(); }

class ValuesAndPermissionsTest : public PackagesTest {
 protected:
  static void SetUpTestSuite() {
    PackagesTest::SetUpTestSuite();
    // Beside the fixture's rows (status 10: kind 263, property 1 3): the kind in status 14,
    // property 1 in every status, and another role.
    Run("insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
        " docprop_id, userrole_id, permission) values (903, 20, 14, null, 30, 16),"
        " (904, 20, null, 1, 30, 8), (905, 20, 10, null, 31, 1)");
    session_->Commit();
  }
  ValuesAndPermissionsTest() { values_.SetSession(session_.get()); }
  void TearDown() override { session_->Rollback(); }

  static db::ObjectValue Object(const char* type) { return db::ObjectValue(*session_, type); }

  // Writes the values (the index is the plural) of the value property through INS_VAL_CLOB.
  void Write(const std::vector<Parts>& values, int repeat = 0,
             const std::vector<std::string>& pieces = {}) {
    db::ObjectValue vals = Object("\"T_DOCF_PROP_VALUES\"");
    for (size_t plural = 0; plural < values.size(); ++plural) {
      db::ObjectValue& v = vals.AppendObject();
      v.SetAttr("document_id", kDoc);
      v.SetAttr("docprop_id", kValueProp);
      v.SetAttr("plural", static_cast<int>(plural));
      for (int m = 0; m < 3; ++m)
        if (values[plural].multi[m])
          v.SetAttr("doc_prop_value#multi_" + std::to_string(m), values[plural].multi[m]);
    }
    db::ObjectValue clobs = Object("\"T_DOCF_PROP_VAR_LIST\"");
    for (size_t i = 0; i < pieces.size(); ++i) {
      db::ObjectValue& piece = clobs.AppendObject();
      piece.SetAttr("document_id", kDoc);
      piece.SetAttr("docprop_id", kValueProp);
      piece.SetAttr("plural", 0);
      piece.SetAttr("order_num", static_cast<int>(i + 1));
      piece.SetAttr("doc_prop_clob", pieces[i]);
    }
    db::ObjectValue refs = Object("\"T_DOCF_REF_VALUE_LIST\"");
    db::ObjectValue dlist;
    std::string err;
    ASSERT_EQ(values_.InsValClob(vals, refs, clobs, dlist, err, repeat, false, true), 0);
    EXPECT_EQ(err, "");
  }

  // Adds a reference of the reference property through INS_VAL_CLOB with that action.
  void WriteRef(int action, int target, int repeat) {
    db::ObjectValue vals = Object("\"T_DOCF_PROP_VALUES\"");
    db::ObjectValue clobs = Object("\"T_DOCF_PROP_VAR_LIST\"");
    db::ObjectValue refs = Object("\"T_DOCF_REF_VALUE_LIST\"");
    db::ObjectValue& ref = refs.AppendObject();
    ref.SetAttr("docsource_id$", kDoc);
    ref.SetAttr("docpropsource_id$", kRefProp);
    ref.SetAttr("doctarget_id$", target);
    ref.SetAttr("action", action);
    db::ObjectValue dlist;
    std::string err;
    ASSERT_EQ(values_.InsValClob(vals, refs, clobs, dlist, err, repeat, false, true), 0);
  }

  // The value property's rows of a value set as "plural/multi=value", in that order.
  static std::string Rows(int repeat = 0) {
    return One("select string_agg(plural || '/' || multi || '=' || coalesce(doc_prop_value,"
               " 'NULL'), ' ' order by plural, multi) from doc_properties where document_id = " +
               std::to_string(kDoc) + " and docprop_id = " + std::to_string(kValueProp) +
               " and repeat = " + std::to_string(repeat))
        .AsString();
  }

  // The value property's values through DOCF_GET_VALUES_CLOB as "plural:m0|m1|m2".
  std::string ReadObjects() {
    db::ObjectValue ids = Object("\"T_NUMBER_LIST\"");
    ids.AppendElement(kValueProp);
    db::ObjectValue pieces;
    db::ObjectValue got = values_.DocfGetValuesClob(kDoc, ids, pieces, false);
    std::string all;
    for (int i = 0; i < got.ElementCount(); ++i) {
      const db::ObjectValue& v = got.ObjElement(i);
      all += (all.empty() ? "" : " ") + v.Attr("plural").AsString() + ":" +
             Text(v.Attr("doc_prop_value#multi_0")) + "|" + Text(v.Attr("doc_prop_value#multi_1")) +
             "|" + Text(v.Attr("doc_prop_value#multi_2"));
    }
    return all;
  }

  // The values as the form's list statement reads them: value, upper and lower value by plural.
  static std::string ReadStatement() {
    db::Query q(session_.get());
    q.SetSQL(
        "select a.plural, a.doc_prop_value as v, b.doc_prop_value as v_up,"
        " c.doc_prop_value as v_down from doc_properties a"
        " left join doc_properties b on b.docprop_id = a.docprop_id and b.document_id ="
        " a.document_id and b.plural = a.plural and b.repeat = a.repeat and b.multi = 1"
        " left join doc_properties c on c.docprop_id = a.docprop_id and c.document_id ="
        " a.document_id and c.plural = a.plural and c.repeat = a.repeat and c.multi = 2"
        " where a.multi = 0 and a.docprop_id = :DOCPROP_ID and a.document_id = :DOCUMENT_ID"
        " and a.repeat = :REPEAT order by a.plural");
    q.DeclareVariable("DOCPROP_ID", db::otInteger);
    q.DeclareVariable("DOCUMENT_ID", db::otInteger);
    q.DeclareVariable("REPEAT", db::otInteger);
    q.SetVariable("DOCPROP_ID", kValueProp);
    q.SetVariable("DOCUMENT_ID", kDoc);
    q.SetVariable("REPEAT", 0);
    std::string all;
    for (q.Execute(); !q.Eof(); q.Next())
      all += (all.empty() ? "" : " ") + q.Field(0).AsString() + ":" + Text(q.Field(1)) + "|" +
             Text(q.Field(2)) + "|" + Text(q.Field(3));
    return all;
  }

  // The reference property's targets as "target/repeat".
  static std::string Refs() {
    return One("select coalesce(string_agg(doctarget_id || '/' || repeat, ' ' order by"
               " doctarget_id, repeat), '') from doc_references where docsource_id = " +
               std::to_string(kDoc) + " and docpropsource_id = " + std::to_string(kRefProp))
        .AsString();
  }

  TPkgValues values_;
};

TEST_F(ValuesAndPermissionsTest, ValueWrittenAsObjectIsOneRowPerPartAndReadsBackWhole) {
  struct Case {
    std::vector<Parts> values;
    const char* rows;     // doc_properties rows as "plural/multi=value"
    const char* objects;  // what DOCF_GET_VALUES_CLOB and the list statement read back
  };
  const Case cases[] = {
      {{{"5", "9", "1"}}, "0/0=5 0/1=9 0/2=1", "0:5|9|1"},
      {{{"red", kNull, kNull}}, "0/0=red", "0:red|NULL|NULL"},
      {{{kNull, "up", kNull}}, "0/0=NULL 0/1=up", "0:NULL|up|NULL"},
      // A value whose three parts are NULL keeps its plural with a NULL first part.
      {{{kNull, kNull, kNull}, {"b", kNull, "low"}}, "0/0=NULL 1/0=b 1/2=low",
       "0:NULL|NULL|NULL 1:b|NULL|low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Write(c.values);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(ReadObjects(), c.objects);
    EXPECT_EQ(ReadStatement(), c.objects);
  }
  // Another value set leaves the document's own values alone.
  Write({{"tmp", kNull, kNull}}, -1);
  EXPECT_EQ(Rows(-1), "0/0=tmp");
  EXPECT_EQ(Rows(0), "0/0=NULL 1/0=b 1/2=low");
}

TEST_F(ValuesAndPermissionsTest, RowsWrittenByStatementsReadBackAsObjects) {
  db::Query insert(session_.get());
  insert.SetSQL(
      "insert into doc_properties (docprop_id, document_id, multi, plural, repeat,"
      " doc_prop_value) values (:DOCPROP_ID, :DOCUMENT_ID, :MULTI, :PLURAL, :REPEAT,"
      " :DOC_PROP_VALUE)");
  for (const char* name : {"DOCPROP_ID", "DOCUMENT_ID", "MULTI", "PLURAL", "REPEAT"})
    insert.DeclareVariable(name, db::otInteger);
  insert.DeclareVariable("DOC_PROP_VALUE", db::otString);
  struct Row {
    int plural, multi;
    const char* value;
  };
  for (const Row& r : {Row{0, 0, "a"}, Row{0, 1, "b"}, Row{0, 2, "c"}, Row{1, 0, "d"},
                       Row{2, 2, "lower only"}}) {
    insert.SetVariable("DOCPROP_ID", kValueProp);
    insert.SetVariable("DOCUMENT_ID", kDoc);
    insert.SetVariable("MULTI", r.multi);
    insert.SetVariable("PLURAL", r.plural);
    insert.SetVariable("REPEAT", 0);
    insert.SetVariable("DOC_PROP_VALUE", r.value);
    insert.Execute();
  }
  EXPECT_EQ(ReadObjects(), "0:a|b|c 1:d|NULL|NULL 2:NULL|NULL|lower only");
  // The list statement needs a first part, as the forms do.
  EXPECT_EQ(ReadStatement(), "0:a|b|c 1:d|NULL|NULL");
}

TEST_F(ValuesAndPermissionsTest, LongValueKeepsItsHeadInTheRowAndComesBackWhole) {
  std::string whole;
  for (int i = 0; i < 1501; ++i) whole += static_cast<char>('a' + i % 26);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < whole.size(); at += 256) pieces.push_back(whole.substr(at, 256));
  ASSERT_EQ(pieces.size(), 6u);
  std::string head = whole.substr(0, 1500);
  Write({{head.c_str(), "u", kNull}}, 0, pieces);

  EXPECT_EQ(One("select length(doc_prop_value) || '/' || length(doc_prop_clob) from"
                " doc_properties where document_id = 103 and multi = 0")
                .AsString(),
            "1500/1501");
  db::ObjectValue ids = Object("\"T_NUMBER_LIST\"");
  ids.AppendElement(kValueProp);
  db::ObjectValue back;
  db::ObjectValue got = values_.DocfGetValuesClob(kDoc, ids, back, false);
  ASSERT_EQ(got.ElementCount(), 1);
  EXPECT_EQ(got.ObjElement(0).Attr("doc_prop_value#multi_0").AsString(), head);
  EXPECT_EQ(got.ObjElement(0).Attr("doc_prop_value#multi_1").AsString(), "u");
  std::string joined;
  for (int i = 0; i < back.ElementCount(); ++i)
    joined += back.ObjElement(i).Attr("doc_prop_clob").AsString();
  EXPECT_EQ(joined, whole);
}

TEST_F(ValuesAndPermissionsTest, ReferenceIsAddedByAction1AndRemovedByActionMinus1) {
  // The form's own insert leaves repeat at its default.
  EXPECT_EQ(One("select repeat from doc_references where docsource_id = 100").AsInteger(), 0);
  struct Step {
    int action, target, repeat;
    const char* refs;  // the property's references afterwards, "target/repeat"
  };
  const Step steps[] = {
      {1, 101, 0, "101/0"},
      {1, 104, 0, "101/0 104/0"},
      {1, 101, 0, "101/0 104/0"},  // already there
      {1, 101, -1, "101/-1 101/0 104/0"},
      {-1, 101, 0, "101/-1 104/0"},
      {0, 104, 0, "101/-1 104/0"},  // neither adds nor removes
      {2, 104, 0, "101/-1 104/0"},
      {-1, 100, 0, "101/-1 104/0"},  // not there
      {-1, 101, -1, "104/0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.action) + " " + std::to_string(s.target) + " " +
                 std::to_string(s.repeat));
    WriteRef(s.action, s.target, s.repeat);
    EXPECT_EQ(Refs(), s.refs);
  }
}

TEST_F(ValuesAndPermissionsTest, PermissionFunctionsAnswerInEveryForm) {
  // The registered user's role is 30. Rows of kind 20: status 10 kind 263, status 10 property
  // 1 3, status 14 kind 16, every status property 1 8; role 31 status 10 kind 1.
  struct Case {
    const char* call;
    int expected;
  };
  const Case cases[] = {
      // (kind, status, property, role): a status's rows and those of every status.
      {"docf_get_permissions(20, 10, null, null)", 263},
      {"docf_get_permissions(20, 14, null, null)", 16},
      {"docf_get_permissions(20, 12, null, null)", 0},
      {"docf_get_permissions(20, null, null, null)", 279},
      {"docf_get_permissions(20, 10, 1, null)", 11},
      {"docf_get_permissions(20, 14, 1, 30)", 8},
      {"docf_get_permissions(20, 10, null, 31)", 1},
      {"docf_get_permissions(21, null, null, null)", 0},
      // (kind, property, role): over all statuses.
      {"docf_get_permissions(20, null, null)", 279},
      {"docf_get_permissions(20, 1, 30)", 11},
      {"docf_get_permissions(20, null, 31)", 1},
      // (mask, kind, status, property, role): 1 when every bit of the mask is there.
      {"docf_check_permissions(1, 20, 10, null, null)", 1},
      {"docf_check_permissions(256, 20, 10, null, null)", 1},
      {"docf_check_permissions(16, 20, 10, null, null)", 0},
      {"docf_check_permissions(16, 20, 14, null, null)", 1},
      {"docf_check_permissions(1, 20, 12, null, null)", 0},
      {"docf_check_permissions(3, 20, 14, 1, null)", 0},
      {"docf_check_permissions(8, 20, 14, 1, null)", 1},
      {"docf_check_permissions(2, 20, 10, null, 31)", 0},
      // (mask, kind, property, role): over all statuses.
      {"docf_check_permissions(1, 20, 1, null)", 1},
      {"docf_check_permissions(4, 20, 1, null)", 0},
      {"docf_check_permissions(16, 20, null, null)", 1},
      {"docf_check_permissions(254, 20, null, null)", 0},
      {"docf_check_permissions(1, 21, null, null)", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(One(std::string("select documents.") + c.call).AsInteger(), c.expected) << c.call;

  // As the statements call them: over integer columns of a query.
  EXPECT_EQ(One("select count(*) from doc_kind_properties where"
                " documents.docf_check_permissions(1, dockind_id, docprop_id, null) = 1")
                .AsInteger(),
            1);
  EXPECT_EQ(One("select documents.docf_get_permissions(dt.dockind_id, de.doceventkind_id, null,"
                " null) from documents_tree dt join doc_events de on de.document_id ="
                " dt.document_id where de.docevent_id = 1002")
                .AsInteger(),
            263);
  EXPECT_EQ(One("select count(*) from doc_kind_properties p where p.dockind_id = 20 and"
                " documents.docf_check_permissions(1, 20, 10, p.docprop_id, null) = 1")
                .AsInteger(),
            1);
}

}  // namespace
}  // namespace talvex::core
