#include "platform/db/object_value.h"

#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "platform/db/object_literal.h"
#include "platform/db/package_call.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

// Object types as composite types, collection types as domains over arrays. Names of their own,
// apart from the reference schema's types, so that every kind of attribute is here.
constexpr const char* kTypes[] = {
    "create type test_docf_prop_value as (docprop_id numeric(9,0), \"doc_prop_value#multi_0\" text, "
    "\"doc_prop_value#multi_1\" text, changed date, flag boolean, content bytea)",
    "create domain test_docf_prop_values as test_docf_prop_value[]",
    "create domain test_number_list as numeric[]",
    "create domain test_string_list as text[]",
    "create type test_refresh_doc as (document_id numeric, docprop_id numeric)",
    "create domain test_refresh_doc_list as test_refresh_doc[]",
    "create type test_result_function as (function_descr text, return_code numeric, "
    "refresh_doc_list test_refresh_doc_list, err_prop_list test_number_list)",
    "create domain test_result_function_list as test_result_function[]",
    "create type test_doc_fetch as (id$ numeric, doc_id test_number_list, cc test_string_list)",
    // What a calculation stack's log looks like: nested collections, NULL attributes.
    "create function stack_pkg.log(stack_id numeric, log_level numeric) returns test_result_function_list "
    "language sql as $$ select array[row('f(12, 3)', 0, array[row(12, 7), row(13, null)]::test_refresh_doc[], "
    "'{}'::numeric[])::test_result_function, row(null, 4, null, array[5, null])::test_result_function]"
    "::test_result_function_list $$",
    "create function stack_pkg.first_id(ids test_number_list) returns numeric language sql as $$ select ids[1] $$",
    "create procedure stack_pkg.doc_fetch(inout params test_doc_fetch) language plpgsql as $$ begin "
    "params.cc := array(select 'doc ' || d from unnest(params.doc_id) d); params.id$ := cardinality(params.doc_id); "
    "end $$",
};

class ObjectTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    database_->CreateSchema("stack_pkg");
    auto s = Connect();
    for (const char* sql : kTypes) Run(*s, sql);
    s->Commit();
  }

  void SetUp() override { session_ = Connect(); }

  // Sends the instance through a block and back: "begin :o := :i; end;".
  ObjectValue RoundTrip(ObjectValue& in) {
    ObjectValue out(*session_, in.TypeName());
    Query q(session_.get());
    q.SetSQL("begin :o := :i; end;");
    q.DeclareVariable("i", otObject);
    q.DeclareVariable("o", otObject);
    q.BindObject("i", &in);
    q.BindObject("o", &out);
    q.Execute();
    return out;
  }

  static std::string Text(const ObjectValue& v) { return internal::ObjectLiteral::Write(v).value_or("NULL"); }

  std::unique_ptr<Session> session_;
};

TEST_F(ObjectTest, TypesAreReadFromTheDatabase) {
  ObjectValue values(*session_, "\"TEST_DOCF_PROP_VALUES\"");
  EXPECT_TRUE(values.IsCollection());
  EXPECT_FALSE(values.IsNull());
  EXPECT_EQ(values.TypeName(), "test_docf_prop_values");
  EXPECT_EQ(values.ElementCount(), 0);
  ObjectValue& value = values.AppendObject();
  EXPECT_TRUE(value.IsObject());
  ASSERT_EQ(value.AttrCount(), 6);
  EXPECT_EQ(value.AttrName(1), "doc_prop_value#multi_0");
  EXPECT_TRUE(value.AttrIsNull("DOC_PROP_VALUE#MULTI_0"));
  value.SetAttr("DocProp_Id", "12");
  EXPECT_EQ(value.Attr("docprop_id"), Value(12));  // numeric(9,0) holds integers

  try {
    ObjectValue missing(*session_, "T_NO_SUCH");
    FAIL() << "no error";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 4043);
  }
  EXPECT_THROW(ObjectValue(*session_, "text"), DbError);
  EXPECT_THROW(ObjectValue(*session_, "t_x y"), DbError);
}

TEST_F(ObjectTest, ValuesSurviveTheTripThroughTheDatabase) {
  ObjectValue values(*session_, "TEST_DOCF_PROP_VALUES");
  ObjectValue& tricky = values.AppendObject();
  tricky.SetAttr("docprop_id", 1);
  tricky.SetAttr("doc_prop_value#multi_0", "a \"quoted\", (odd) {value} \\ with NULL");
  tricky.SetAttr("doc_prop_value#multi_1", "NULL");
  tricky.SetAttr("changed", DateTime{45000.25});
  tricky.SetAttr("flag", false);
  tricky.SetAttr("content", Bytes{0, '"', '\\', 255});
  values.AppendElement(Value());  // a NULL element
  ObjectValue& sparse = values.AppendObject();
  sparse.SetAttr("doc_prop_value#multi_0", "");  // the empty text is NULL
  sparse.SetAttr("flag", true);

  const ObjectValue back = RoundTrip(values);
  EXPECT_EQ(Text(back), Text(values));
  ASSERT_EQ(back.ElementCount(), 3);
  EXPECT_EQ(back.ObjElement(0).Attr("doc_prop_value#multi_0").AsString(), "a \"quoted\", (odd) {value} \\ with NULL");
  EXPECT_EQ(back.ObjElement(0).Attr("doc_prop_value#multi_1").AsString(), "NULL");
  EXPECT_EQ(back.ObjElement(0).Attr("changed"), Value(DateTime{45000.25}));
  EXPECT_EQ(back.ObjElement(0).Attr("content"), Value(Bytes{0, '"', '\\', 255}));
  EXPECT_TRUE(back.ElementIsNull(1));
  EXPECT_TRUE(back.ObjElement(2).AttrIsNull("doc_prop_value#multi_0"));
  EXPECT_TRUE(back.ObjElement(2).AttrIsNull("docprop_id"));

  // The database reads the same thing (an object bound in a plain query).
  Query q(session_.get());
  q.SetSQL(
      "select (v[1]).\"doc_prop_value#multi_0\" m, cardinality(v) n, v[2] is null null2 "
      "from (select :v::test_docf_prop_values v) x");
  q.DeclareVariable("v", otObject);
  q.BindObject("v", &values);
  q.Execute();
  EXPECT_EQ(q.Field("M").AsString(), "a \"quoted\", (odd) {value} \\ with NULL");
  EXPECT_EQ(q.Field("N").AsInteger(), 3);
  EXPECT_TRUE(q.Field("NULL2").AsBoolean());

  // Empty and NULL collections, and a NULL instance, stay what they are.
  ObjectValue ids(*session_, "test_number_list");
  EXPECT_EQ(Text(RoundTrip(ids)), "{}");
  ids.SetNull();
  EXPECT_TRUE(RoundTrip(ids).IsNull());
}

TEST_F(ObjectTest, CollectionsOfObjectsWithNestedCollectionsComeBackFromAFunction) {
  ObjectValue log(*session_, "TEST_RESULT_FUNCTION_LIST");
  PackageCall call(session_.get());
  call.Reset("STACK_PKG", "LOG");
  call.SetResultType(otObject);
  call.AddParameter("STACK_ID", otFloat);
  call.AddParameter("LOG_LEVEL", otFloat);
  call.BindObject(PackageCall::kResult, &log);
  call.SetValue("STACK_ID", 1);
  call.SetValue("LOG_LEVEL", 4);
  call.Execute();

  const ObjectValue& entries = log;
  ASSERT_EQ(entries.ElementCount(), 2);
  const ObjectValue& first = entries.ObjElement(0);
  EXPECT_EQ(first.Attr("FUNCTION_DESCR").AsString(), "f(12, 3)");
  EXPECT_EQ(first.Attr("RETURN_CODE").AsInteger(), 0);
  const ObjectValue& refresh = first.ObjAttr("REFRESH_DOC_LIST");
  ASSERT_EQ(refresh.ElementCount(), 2);
  EXPECT_EQ(refresh.ObjElement(0).Attr("DOCUMENT_ID").AsInteger(), 12);
  EXPECT_EQ(refresh.ObjElement(0).Attr("DOCPROP_ID").AsInteger(), 7);
  EXPECT_TRUE(refresh.ObjElement(1).AttrIsNull("DOCPROP_ID"));
  EXPECT_FALSE(first.AttrIsNull("ERR_PROP_LIST"));
  EXPECT_EQ(first.ObjAttr("ERR_PROP_LIST").ElementCount(), 0);

  const ObjectValue& second = entries.ObjElement(1);
  EXPECT_TRUE(second.AttrIsNull("FUNCTION_DESCR"));
  EXPECT_EQ(second.Attr("RETURN_CODE").AsInteger(), 4);
  EXPECT_TRUE(second.ObjAttr("REFRESH_DOC_LIST").IsNull());
  const ObjectValue& errors = second.ObjAttr("ERR_PROP_LIST");
  ASSERT_EQ(errors.ElementCount(), 2);
  EXPECT_EQ(errors.Element(0).AsInteger(), 5);
  EXPECT_TRUE(errors.ElementIsNull(1));
}

TEST_F(ObjectTest, ElementZeroIsTheFirstElementAndInOutObjectsAreFilledInPlace) {
  ObjectValue ids(*session_, "TEST_NUMBER_LIST");
  ids.AppendElement(12);
  ids.AppendElement(13.5);
  PackageCall call(session_.get());
  call.Reset("STACK_PKG", "FIRST_ID");
  call.SetResultType(otFloat);
  call.AddParameter("IDS", otObject);
  call.BindObject("IDS", &ids);
  call.Execute();
  EXPECT_EQ(call.Result().AsFloat(), 12);

  ObjectValue params(*session_, "TEST_DOC_FETCH");
  ObjectValue& doc_ids = params.ObjAttr("DOC_ID");
  doc_ids.AppendElement(7);
  doc_ids.AppendElement(8);
  call.Reset("STACK_PKG", "DOC_FETCH");
  call.AddParameter("PARAMS", otObject, ParamMode::kInOut);
  call.BindObject("PARAMS", &params);
  call.Execute();
  EXPECT_EQ(params.Attr("ID$").AsInteger(), 2);
  const ObjectValue& cc = params.ObjAttr("CC");
  ASSERT_EQ(cc.ElementCount(), 2);
  EXPECT_EQ(cc.Element(0).AsString(), "doc 7");
  EXPECT_EQ(cc.Element(1).AsString(), "doc 8");
  EXPECT_EQ(&doc_ids, &params.ObjAttr("DOC_ID"));
}

TEST_F(ObjectTest, MisuseGivesClearErrors) {
  ObjectValue log(*session_, "test_result_function_list");
  ObjectValue& entry = log.AppendObject();
  auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const DbError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { entry.SetAttr("nope", 1); }), "Type test_result_function has no attribute nope");
  EXPECT_EQ(message([&] { entry.Attr("refresh_doc_list"); }),
            "Attribute refresh_doc_list is an object or collection");
  EXPECT_EQ(message([&] { entry.ObjAttr("return_code"); }), "Attribute return_code is not an object or collection");
  EXPECT_EQ(message([&] { entry.SetAttr("return_code", "x"); }), "Not a number: 'x'");
  EXPECT_EQ(message([&] { log.Element(0); }), "test_result_function_list holds objects or collections, not plain values");
  EXPECT_EQ(message([&] { log.ObjElement(1); }), "Element index out of range: 1");
  EXPECT_EQ(message([&] { log.AppendElement(1); }),
            "test_result_function holds objects or collections, not plain values");
  EXPECT_EQ(message([&] { entry.ElementCount() == 0 ? entry.AppendElement(1) : void(); }),
            "test_result_function is not a collection type");

  Query q(session_.get());
  q.SetSQL("begin :o := :o; end;");
  q.DeclareVariable("o", otObject);
  EXPECT_EQ(message([&] { q.SetVariable("o", 1); }),
            "Variable O takes an instance (BindObject, BindCursor), not a value");
  EXPECT_EQ(message([&] { q.Execute(); }), "Variable O has no object bound");
}

}  // namespace
}  // namespace talvex::db::testing
