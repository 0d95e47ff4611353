// The resource tree through the resources object, over IIOP: lists, changes that commit and
// changes that stay pending, resource properties and their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/resources_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

// Below the seed's root: 201 (202, 204 (205)) and 203; 204's system name holds a quote.
// Groups 7 (202, 203) and 8 (202) of process 7 in zone 7. A property of the kind 'RESOURCE$'
// named after 201.
class ResourceTreeTest : public ResourcesTest {
 protected:
  // Runs once before the suite's first test. The doubled quote in 'O''NEIL' stores the system name
  // O'NEIL. 206 is a root that the update test moves under 201.
  static void SetUpTestSuite() {
    Prepare({
        "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
        " (201, 0, 'Завод', 11, 'PLANT'), (202, 201, 'Цех', 11, 'SHOP'),"
        " (203, 0, 'Склад', 12, 'STORE'), (204, 201, 'Кавычка', 11, 'O''NEIL'),"
        " (205, 204, 'Линия', 11, 'LINE'), (206, 0, 'Старое', 11, 'OLD')",
        "insert into zones (zone_id, zone_name) values (7, 'Зона групп')",
        "insert into processes (process_id, zone_id) values (7, 7)",
        "insert into process_groupresources (pg_id, process_id) values (7, 7), (8, 7)",
        "insert into group_resources (pg_id, rs_id) values (7, 202), (7, 203), (8, 202)",
        "insert into vocabs (vocab_id, value_id, code, parent, name, value)"
        " values (904, 20920, 20, 0, 'Ресурс', 'RESOURCE$')",
        "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr)"
        " values (20921, 20920, 'Завод', 'PLANT')",
    });
  }

  // Reads through Run, so it counts only committed rows; the client's pending additions and
  // deletions do not show.
  static std::string Count(const std::string& where) {
    return Run("select count(*) from resources where " + where);
  }
  // The tree from `start` as the client's session sees it; RCode must count its rows.
  Rows_ Tree(const std::string& start) {
    // rcode must equal the number of rows, and `start` labels any mismatch.
    Variant list;
    int32_t rcode = -5;
    resources_->Call<&IResources::GetResourceList>(start, list, rcode);
    const Rows_ rows = Rows(list);
    EXPECT_EQ(rcode, static_cast<int32_t>(rows.size())) << start;
    return rows;
  }
};

TEST_F(ResourceTreeTest, TreeStartsAtTheRootOrAtABoundSystemName) {
  // Rows are id|parent|name|group|system name, listed depth first: 201, its children 202 and 204,
  // then 204's child 205, then the next root, 203.
  EXPECT_EQ(Only(Tree(""), {0, 201, 202, 203, 204, 205}),
            (Rows_{"201|0|Завод|11|PLANT", "202|201|Цех|11|SHOP", "204|201|Кавычка|11|O'NEIL",
                   "205|204|Линия|11|LINE", "203|0|Склад|12|STORE"}));
  // A start given by system name yields that resource and the ones below it.
  EXPECT_EQ(Tree("O'NEIL"), (Rows_{"204|201|Кавычка|11|O'NEIL", "205|204|Линия|11|LINE"}));
  // The text is matched as a whole system name, so the quote and the "or" in it match nothing.
  EXPECT_TRUE(Tree("x' or descr = 'STORE").empty());
  EXPECT_TRUE(Tree("NOPE").empty());
}

// Only resources of the given enterprise group are listed. The last column is 1 when the resource
// belongs to the process group: for group 11 and pg 7 only 202, for group 12 only 203 under pg 7
// and not under pg 8.
TEST_F(ResourceTreeTest, CheckListMarksTheResourcesOfAGroup) {
  struct Case {
    int32_t ent_grp, pg_id;
    Rows_ rows;
  };
  for (const Case& c :
       {Case{11, 7, {"201|0|Завод|0", "202|201|Цех|1", "204|201|Кавычка|0", "205|204|Линия|0"}},
        Case{12, 7, {"203|0|Склад|1"}}, Case{12, 8, {"203|0|Склад|0"}}}) {
    Variant list;
    int32_t rcode = -5;
    resources_->Call<&IResources::GetResourceCheckList>(list, c.ent_grp, c.pg_id, rcode);
    const Rows_ rows = Rows(list);
    EXPECT_EQ(rcode, static_cast<int32_t>(rows.size()));
    EXPECT_EQ(Only(rows, {0, 201, 202, 203, 204, 205}), c.rows) << c.ent_grp << "/" << c.pg_id;
  }
}

TEST_F(ResourceTreeTest, AddedAndDeletedResourcesStayPendingAndARollbackUndoesThem) {
  std::string descr = "x", emsg = "x";
  int32_t id = -5;
  // The new resource shows as pending: Count reads 0, yet the client's Tree finds it under 201
  // with an empty name and group 0.
  resources_->Call<&IResources::AddResource>(201, 99, descr, emsg, id);
  ASSERT_GT(id, 0);
  EXPECT_EQ(descr, "RS" + std::to_string(id));  // the database's system name
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Count("rs_id = " + std::to_string(id)), "0");
  EXPECT_EQ(Only(Tree(descr), {id}), Rows_{std::to_string(id) + "|201||0|" + descr});

  int32_t rcode = -5;
  // DeleteResource answers with the id it deleted. 203 vanishes from the session's tree while
  // Count still sees it.
  resources_->Call<&IResources::DeleteResource>(id, emsg, rcode);
  EXPECT_EQ(rcode, id);
  resources_->Call<&IResources::DeleteResource>(203, emsg, rcode);
  EXPECT_EQ(rcode, 203);
  EXPECT_TRUE(Tree("STORE").empty());
  EXPECT_EQ(Count("rs_id = 203"), "1");  // still committed
  // The rollback undoes the addition and the deletion together.
  Rollback();
  EXPECT_EQ(Count("rs_id = " + std::to_string(id)), "0");
  EXPECT_EQ(Tree("STORE").size(), 1u);

  // After a commit, the added root is visible to Run.
  resources_->Call<&IResources::AddResource>(0, 0, descr, emsg, id);
  Commit();
  EXPECT_EQ(Count("descr = '" + descr + "' and rs_parent = 0"), "1");
}

// The row is parent, name, enterprise group, system name, then the id of the resource to change.
// The rcode is that id, and the change is committed.
TEST_F(ResourceTreeTest, UpdateTakesARowOfFiveAndCommits) {
  std::string emsg = "x";
  int32_t rcode = -5;
  const Variant row = Variant::VariantArray(
      {Variant(201), Variant("Новое"), Variant(13), Variant("NEWSYS"), Variant(206)});
  resources_->Call<&IResources::UpdateResource>(row, emsg, rcode);
  EXPECT_EQ(rcode, 206);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Run("select rs_parent || '|' || name || '|' || enterprise_group || '|' || descr"
                " from resources where rs_id = 206"),
            "201|Новое|13|NEWSYS");

  // A row of three elements lacks element 3. The answer is -1112, with the message both in emsg
  // and in the protocol.
  const Variant short_row = Variant::VariantArray({Variant(201), Variant("x"), Variant(1)});
  resources_->Call<&IResources::UpdateResource>(short_row, emsg, rcode);
  EXPECT_EQ(rcode, -1112);
  EXPECT_EQ(emsg, "The row has no element 3");
  EXPECT_TRUE(
      ProtocolHas("1112. SQL Не могу изменить параметр ресурса : The row has no element 3"));
}

// A row of eight empty variants is accepted, while nine fail in marshalling.
TEST_F(ResourceTreeTest, UpdateReadsARowOfEightValuesAndRefusesNine) {
  for (const std::size_t count : {8u, 9u}) {
    const Variant row = Variant::VariantArray(std::vector<Variant>(count));
    EXPECT_EQ(CallFailure("UpdateResource", 0, row), count == 8 ? "" : "MARSHAL") << count;
  }
}

// Group 7 holds 202 and 203. For the unknown group 99 the answer is an empty variant array rather
// than a null.
TEST_F(ResourceTreeTest, ResourcesOfAGroupAreARowArray) {
  Variant list;
  int32_t rcode = -5;
  resources_->Call<&IResources::GetCheckResources>(7, list, rcode);
  EXPECT_EQ(rcode, 2);
  EXPECT_EQ(ArrayRows(list), (Rows_{"202", "203"}));
  resources_->Call<&IResources::GetCheckResources>(99, list, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_TRUE(list.IsVariantArray() && list.Elements().empty());
}

// PLANT names resource 201, whose name Завод matches property 20921. SHOP has no such property and
// "" matches nothing; both answer -1 in both outputs.
TEST_F(ResourceTreeTest, ResourceIdIsThePropertyOfTheSystemNameOrMinusOne) {
  struct Case {
    const char* descr;
    int32_t res, resource_id;
  };
  for (const Case& c : {Case{"PLANT", 0, 20921}, Case{"SHOP", -1, -1}, Case{"", -1, -1}}) {
    int32_t resource_id = 5, res = 5;
    resources_->Call<&IResources::GetResourceIDByDescr>(c.descr, resource_id, res);
    EXPECT_EQ(res, c.res) << c.descr;
    EXPECT_EQ(resource_id, c.resource_id) << c.descr;
  }
}

TEST_F(ResourceTreeTest, NameChangeCommitsOrRollsBackWithThePackagesMessage) {
  // Gives the property a stale name, so the call below must restore it.
  Prepare({"update doc_kind_properties set docprop_name = 'было' where docprop_id = 20921"});
  int32_t rcode = -5;
  // The property takes the resource's name Завод again.
  resources_->Call<&IResources::ChangeResName>("PLANT", rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(Run("select docprop_name from doc_kind_properties where docprop_id = 20921"),
            "Завод");

  // A message from the package rolls the session back, pending work of the client's included.
  std::string descr, emsg;
  int32_t id = -5;
  // A pending resource, added to show that the failing call rolls it back.
  resources_->Call<&IResources::AddResource>(0, 0, descr, emsg, id);
  resources_->Call<&IResources::ChangeResName>("NOPE", rcode);
  EXPECT_EQ(rcode, -1);
  EXPECT_TRUE(ProtocolHas("Ошибка при обновлении наименования: Ресурс NOPE не найден"));
  EXPECT_TRUE(Tree(descr).empty());
}

}  // namespace
}  // namespace talvex::directory::testing
