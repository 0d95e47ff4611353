// Measurement units and their conversion rules through the resources object, over IIOP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/directory/tests/resources_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

// Units 101 > 102 > 103 and 104 > 105, 106 > 107 > 108 (106 under 104); a 'Pub_Pattern' code.
// Rules from 101: into its child 102 (made by the system) and into 104; into 101: from 104
// and 105 with fractional rates. The rules the tests change are those of 111 > 112 and 113.
class ResourceUnitsTest : public ResourcesTest {
 protected:
  // Runs once for the whole suite, so all the tests share these rows. The vocab row with code 2 is
  // what gives unit 101's pattern 2 its MASS value in the unit list, while pattern 5 has no such
  // row.
  static void SetUpTestSuite() {
    // The rule from 104 into 101 carries a negative rate_from, which the back-rule test shows
    // rounded to -3. The rule from 101 into 102 is the rule into 101's own child.
    Prepare({
        "insert into vocabs (vocab_id, value_id, code, parent, name, value)"
        " values (907, 20910, 2, 0, 'Масса', 'MASS')",
        "insert into measuring_unit (mu_id, mu_name, pattern, parent, mu_descr) values"
        " (101, 'кг', 2, 0, 'килограмм'), (102, 'г', 2, 101, 'грамм'),"
        " (103, 'мг', null, 102, null),"
        " (104, 'т', 5, 0, 'тонна'), (105, 'ц', 5, 104, null), (106, 'вагон', 5, 104, null),"
        " (107, 'состав', 5, 106, null), (108, 'поезд', 5, 107, null),"
        " (111, 'ящик', 6, 0, null), (112, 'коробка', 6, 111, null), (113, 'пачка', 6, 0, null)",
        "insert into measuring_unit_convert (mu_id_from, mu_id_to, rate_from, rate_to) values"
        " (101, 102, 1, 1000), (101, 104, 1000, 1), (104, 101, -2.5, 0.5), (105, 101, 2.5, 1)",
    });
  }

  // The committed rules of a unit as "to:rate_from:rate_to", by target.
  static std::string CommittedRules(int from) {
    // Runs on the test's own session, so it sees only what is committed, while Rules goes through
    // the client's session. coalesce turns a unit without rules into an empty string instead of
    // NULL, and ordering by target keeps the text stable, e.g. "111:0.25:4".
    return Run("select coalesce(string_agg(mu_id_to || ':' || rate_from || ':' || rate_to, ','"
               " order by mu_id_to), '') from measuring_unit_convert where mu_id_from = " +
               std::to_string(from));
  }
  // The rules of a unit as the client's session sees them.
  Rows_ Rules(int32_t mu_id) {
    Variant list;
    // The result starts at -5 so that an untouched result fails the check. Each row comes back as
    // its fields joined by '|': target id, name, rate_from and rate_to, as the expected values
    // show.
    int32_t res = -5;
    resources_->Call<&IResources::GetMURules>(mu_id, list, res);
    EXPECT_EQ(res, 0);
    return Rows(list);
  }
};

TEST_F(ResourceUnitsTest, UnitListIsARowArrayWithNullsUnassigned) {
  Variant list;
  int32_t rcode = -5;
  // GetMUList answers the number of rows in rcode rather than 0, and its list is a variant array
  // of rows.
  resources_->Call<&IResources::GetMUList>(list, rcode);
  ASSERT_TRUE(list.IsVariantArray());
  EXPECT_EQ(rcode, static_cast<int32_t>(list.Elements().size()));
  const Rows_ rows = ArrayRows(list);
  // Nulls come out as "~". 103 has no pattern and so no vocab value, and 104's pattern 5 has no
  // vocab row, so its last field is "~" too.
  EXPECT_EQ(Only(rows, {101, 103, 104}),
            (Rows_{"101|кг|2|MASS", "103|мг|~|~", "104|т|5|~"}));
  EXPECT_TRUE(Only(rows, {-1}).empty());  // the nameless unit of new parameters
}

TEST_F(ResourceUnitsTest, AUnitIsAddedAsItsIdUpdatedFromAPackedRowAndDeleted) {
  int32_t id = -5;
  // AddMU commits at once: the count below is read on the test's own session.
  resources_->Call<&IResources::AddMU>(id);
  ASSERT_GT(id, 0);
  const std::string unit = std::to_string(id);
  EXPECT_EQ(Run("select count(*) from measuring_unit where mu_id = " + unit), "1");  // committed

  // The packed row's columns are name, pattern, id, parent and description. The id in the third
  // column picks the unit to change, here giving it pattern 7 and parent 104.
  core::TAnyArray row = core::TAnyArray::CreateTyped(
      {core::akString, core::akInteger, core::akInteger, core::akInteger, core::akString},
      core::NullAware::kOn);
  row.AddRow({"км", 7, id, 104, "километр"});
  int32_t rcode = -5;
  resources_->Call<&IResources::UpdateMU>(row.SaveToVariant(true), rcode);
  // On success UpdateMU answers the changed unit's id, not 0.
  EXPECT_EQ(rcode, id);
  EXPECT_EQ(Run("select mu_name || '|' || pattern || '|' || parent || '|' || mu_descr"
                " from measuring_unit where mu_id = " + unit),
            "км|7|104|километр");

  resources_->Call<&IResources::UpdateMU>(Variant(5), rcode);  // no table
  // The failure code is the negated number that heads the protocol line checked next.
  EXPECT_EQ(rcode, -1104);
  EXPECT_TRUE(ProtocolHas("1104. SQL Не могу изменить единицу измерения : "));

  // Like UpdateMU, DeleteMU answers the id, and the row is gone from the committed table.
  resources_->Call<&IResources::DeleteMU>(id, rcode);
  EXPECT_EQ(rcode, id);
  EXPECT_EQ(Run("select count(*) from measuring_unit where mu_id = " + unit), "0");
}

TEST_F(ResourceUnitsTest, SortedListIsTheTreeCutAtTheLevel) {
  struct Case {
    int32_t level;
    Rows_ rows;
  };
  // Level 0 lists none of these units. Level n keeps the units down to the n-th level of the tree:
  // 1 gives the roots 101 and 104, 2 adds 102, 105 and 106, and 3 adds 103 and 107.
  for (const Case& c : {Case{0, {}}, Case{1, {"101", "104"}},
                        Case{2, {"101", "102", "104", "105", "106"}},
                        Case{3, {"101", "102", "103", "104", "105", "106", "107"}}}) {
    Variant list;
    int32_t res = -5;
    resources_->Call<&IResources::GetSortedMUList>(list, c.level, res);
    ASSERT_EQ(res, 0);
    Rows_ ids;
    // 108 and -1 are in the filter so that their absence is checked at every level; 108 sits on
    // the fourth level.
    for (const std::string& row : Only(Rows(list), {101, 102, 103, 104, 105, 106, 107, 108, -1})) {
      // The id is the field before the first '|'.
      ids.push_back(row.substr(0, row.find('|')));
    }
    EXPECT_EQ(ids, c.rows) << c.level;
  }
}

TEST_F(ResourceUnitsTest, RulesAreListedBothWaysWithTheBackRatesRounded) {
  EXPECT_EQ(Rules(101), (Rows_{"102|г|1|1000", "104|т|1000|1"}));
  Variant list;
  int32_t res = -5;
  // GetBackMURules lists the rules whose target is 101, keyed by their source unit, with the two
  // rates swapped: 104's stored pair (-2.5, 0.5) shows as 1|-3.
  resources_->Call<&IResources::GetBackMURules>(101, list, res);
  EXPECT_EQ(res, 0);
  // Turned round, the rates rounded half away from zero: 0.5 gives 1, -2.5 gives -3.
  EXPECT_EQ(Rows(list), (Rows_{"104|т|1|-3", "105|ц|1|3"}));
}

TEST_F(ResourceUnitsTest, AvailableUnitsLeaveOutTheUnitItsChildrenAndLinkedUnits) {
  struct Case {
    int32_t mu_id, parent;
    Rows_ ids;
  };
  for (const Case& c : {// 101 itself and its child 102 are left out; 103 is a grandchild.
                        // The second argument picks the subtree that is listed. The first picks
                        // the unit whose own item, children and rule partners are taken out of it.
                        Case{101, 101, {"103"}},
                        // 104 and 105 have rules with 101; 108 is the fourth level.
                        Case{101, 104, {"106", "107"}},
                        Case{103, 104, {"104", "105", "106", "107"}}}) {
    Variant list;
    int32_t res = -5;
    resources_->Call<&IResources::GetAvailableMUList>(c.mu_id, c.parent, list, res);
    EXPECT_EQ(res, 0);
    Rows_ ids;
    // There is no filter here, so any other unit in the list fails the comparison.
    for (const std::string& row : Rows(list)) ids.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(ids, c.ids) << c.mu_id << " from " << c.parent;
  }
}

TEST_F(ResourceUnitsTest, AddedRuleStaysPendingUntilTheClientCommits) {
  int32_t res = -5;
  // The rates go over as floats; 0.25 and 4 are exact in binary, so the committed text reads
  // "111:0.25:4".
  resources_->Call<&IResources::AddMURule>(113, 111, 0.25f, 4.0f, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Rules(113), Rows_{"111|ящик|0.25|4"});  // the client's session sees it
  EXPECT_EQ(CommittedRules(113), "");
  // Rollback drops the pending rule from the client's session, which shows it was never committed.
  Rollback();
  EXPECT_TRUE(Rules(113).empty());

  resources_->Call<&IResources::AddMURule>(113, 111, 0.25f, 4.0f, res);
  // Only the client's own Commit makes the rule visible to the test's session.
  Commit();
  EXPECT_EQ(CommittedRules(113), "111:0.25:4");

  resources_->Call<&IResources::AddMURule>(113, 111, 1.0f, 1.0f, res);  // the pair again
  // A second rule for the same pair breaks the table's uniqueness whatever its rates. The call
  // answers -1, and the database's ORA-00001 text goes into the protocol.
  EXPECT_EQ(res, -1);
  EXPECT_TRUE(ProtocolHas("ORA-00001"));
}

TEST_F(ResourceUnitsTest, UpdatedRuleIsAddedWhenAbsentElseChangedAndCommitted) {
  int32_t res = -5;
  // The second argument is the current target. 112 has no rule into 999, so the call inserts a
  // rule from 112 into 113 and commits it without a Commit from the client.
  resources_->Call<&IResources::UpdateMURule>(112, 999, 113, 1.5, 2.5, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(CommittedRules(112), "113:1.5:2.5");
  // With the current target 113 present, the same rule moves to target 111 and takes the new
  // rates.
  resources_->Call<&IResources::UpdateMURule>(112, 113, 111, 3.0, 4.0, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(CommittedRules(112), "111:3:4");
}

TEST_F(ResourceUnitsTest, RuleIntoAChildUnitIsNotDeleted) {
  // 112 is 111's child, so the rule into it counts as made by the system; 113 is no child of 111.
  Prepare({"insert into measuring_unit_convert values (111, 112, 1, 10), (111, 113, 1, 2)"});
  int32_t res = -5;
  resources_->Call<&IResources::DeleteMURule>(111, 112, res);
  // The database refuses with ORA-20010, and the call answers -1 and leaves the rule.
  EXPECT_EQ(res, -1);
  EXPECT_TRUE(ProtocolHas("ORA-20010: Автоматически созданное правило не может быть удалено."));
  // The rule into the unrelated unit 113 is deleted, so only the child rule stays committed.
  resources_->Call<&IResources::DeleteMURule>(111, 113, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(CommittedRules(111), "112:1:10");
}

}  // namespace
}  // namespace talvex::directory::testing
