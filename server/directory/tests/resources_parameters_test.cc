// The parameters of resources through the resources object, over IIOP: kinds, lists, new
// parameters, the parameter editor's save and the permitted values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/resources_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

// Resources 301 > 302 > 303 and 301 > 304, 305. Kinds 31, 32 (no name) of group 21; unit 310.
// 301's own parameters: 321 (with permitted values, in use), 322, 323 (deleted); 302's: 324.
// 304's: 341, 342 (unused), 343 (in use), and a name row for the inherited 322. 325 is the
// parameter of process 1 (zone 1) with the code name PROC.
class ResourceParametersTest : public ResourcesTest {
 protected:
  // Runs once before the suite's first test and seeds every row the expectations below rely on.
  // The vocabs rows give parameter 321 a head entry, 20930, named by the parameter's id, with one
  // permitted value under it (parent 20930). That is why 321's loaded rows carry 20930 in their
  // ninth column, while 322 shows 0 there. Parameter 325 belongs to a process and not to a
  // resource, so its code name PROC is one a resource parameter may not take.
  static void SetUpTestSuite() {
    Prepare({
        "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
        " (301, 0, 'Станок', 21, 'MACHINE'), (302, 301, 'Фреза', 21, 'MILL'),"
        " (303, 302, 'Шпиндель', 21, 'SPINDLE'), (304, 301, 'Пресс', 21, 'PRESS'),"
        " (305, 301, 'Токарный', 21, 'LATHE')",
        "insert into parameter_kind (class_id, enterprise_group_id, descr) values"
        " (31, 21, 'Размеры'), (32, 21, null), (33, 22, 'Чужая')",
        "insert into measuring_unit (mu_id, mu_name, pattern, parent) values (310, 'мм', 3, 0)",
        "insert into allparameters (param_id, parameter_kind, mu_id, name, descr, inuse,"
        " code_name, docprop_kind, docprop_object, docprop_multi) values"
        " (321, 31, 310, 'Длина', 'длина станка', 1, 'LEN', null, null, null),"
        " (322, 31, null, 'Вес', null, 0, 'WEIGHT', null, null, null),"
        " (323, 32, 310, 'Скрытый', null, -1, 'HIDDEN', null, null, null),"
        " (324, 32, null, 'Скорость', null, 0, 'SPEED', 5, 'obj', 1),"
        " (341, 31, null, 'Старое', null, 0, 'OLD341', null, null, null),"
        " (342, 31, null, 'Лишнее', null, 0, 'DEL342', null, null, null),"
        " (343, 31, null, 'Занятое', null, 2, 'USED343', null, null, null),"
        " (325, null, null, 'Процесс', null, 0, 'PROC', null, null, null)",
        "insert into resources_parameters (param_id, rs_id, rs_ident, rs_ident_order,"
        " name_prefix, show_null, null_value, mu_visible, native) values"
        " (321, 301, 1, 2, 'L=', 1, '-', 1, 1), (322, 301, null, null, null, null, null, null, 1),"
        " (323, 301, null, null, null, null, null, null, 1),"
        " (324, 302, null, null, null, null, null, null, 1),"
        " (341, 304, 0, 1, null, null, null, null, 1), (342, 304, 0, 2, null, null, null, null, 1),"
        " (343, 304, 0, 3, null, null, null, null, 1), (322, 304, 1, 1, 'W', 0, null, 0, 0),"
        " (321, 305, 1, 1, null, 0, null, 0, 0)",
        "insert into zones (zone_id, zone_name) values (1, 'Зона процесса')",
        "insert into processes (process_id, zone_id) values (1, 1)",
        "insert into processes_parameters (process_id, param_id) values (1, 325)",
        "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
        " (908, 20930, 1, 0, '321', 'Длина'), (908, 20931, 2, 20930, null, '5;1;10;0')",
    });
  }

  // What one LoadParameters call answered. rcode starts at -5, a value none of the expectations
  // use. own and inherited are the decoded rows of list and listparent.
  struct Loaded {
    int32_t rcode = -5;
    Rows_ own;
    Rows_ inherited;
  };
  // Decodes the two lists only when rcode is zero or more, so a failing call leaves both row
  // vectors empty.
  Loaded Load(int32_t rs_id) {
    Loaded r;
    Variant list, listparent;
    resources_->Call<&IResources::LoadParameters>(rs_id, list, listparent, r.rcode);
    if (r.rcode >= 0) {
      r.own = Rows(list);
      r.inherited = Rows(listparent);
    }
    return r;
  }
  // Sends every editor row as one variant array. The answer is the server's rcode, or -5 if
  // nothing was written to it.
  int32_t Save(const std::vector<Variant>& rows, std::string& emsg) {
    int32_t rcode = -5;
    resources_->Call<&IResources::SaveParameters>(Variant::VariantArray(rows), emsg, rcode);
    return rcode;
  }
  // Run under a name that states its use: the tests read through it what the database holds, apart
  // from the client's pending work (see the checks of pending rows below).
  static std::string Committed(const std::string& sql) { return Run(sql); }
};

// An editor's row: its code, then elements 1 to 14 (15 to 23 for an update).
Variant EditorRow(std::vector<Variant> values) { return Variant::VariantArray(std::move(values)); }

// Kinds 31 and 32 belong to group 21 and 33 to group 22, so two rows come back and rcode counts
// them. Kind 32 has no description, and ArrayRows shows that null as "~".
TEST_F(ResourceParametersTest, KindsOfAGroupAreARowArrayWithNullsUnassigned) {
  Variant list;
  int32_t rcode = -5;
  resources_->Call<&IResources::GetEntGroup>(21, list, rcode);
  EXPECT_EQ(rcode, 2);
  EXPECT_EQ(ArrayRows(list), (Rows_{"31|Размеры", "32|~"}));
}

// 301 is a root, so nothing is inherited. Of its own rows, 323 has inuse -1 and is left out. In
// own rows a null docprop_kind reads as -1 in the nineteenth column, and a missing unit as 0 with
// an empty unit name, as in 322's row.
TEST_F(ResourceParametersTest, OwnAndInheritedParametersAreLoaded) {
  Loaded machine = Load(301);
  EXPECT_EQ(machine.rcode, 2);  // 323 is deleted
  EXPECT_EQ(machine.own,
            (Rows_{"321|31|Размеры|310|мм|Длина|длина станка|301|20930|1|2|3|LEN|L=||1|-|1|-1|||0|"
                   "0|0|0|",
                   "322|31|Размеры|0||Вес||301|0|0|0|0|WEIGHT|||0||0|-1|||0|0|0|0|"}));
  EXPECT_TRUE(machine.inherited.empty());

  // 302 owns only 324, which carries docprop_kind 5 and object 'obj'. Its ancestor 301 contributes
  // 321 and 322, with the deleted 323 again left out.
  Loaded mill = Load(302);
  EXPECT_EQ(mill.rcode, 1);
  EXPECT_EQ(mill.own, Rows_{"324|32||0||Скорость||302|0|0|0|0|SPEED|||0||0|5|obj||1|0|0|0|"});
  // The ancestors' own parameters: 19 columns, docprop_kind as stored.
  EXPECT_EQ(mill.inherited, (Rows_{"321|31|Размеры|310|мм|Длина|длина станка|301|20930|1|2|3|LEN|"
                                   "L=||1|-|1|0",
                                   "322|31|Размеры|0||Вес||301|0|0|0|0|WEIGHT|||0||0|0"}));

  // Every seeded id has three digits, so the first three characters are the id. 324 comes from the
  // parent 302, then 321 and 322 from the grandparent 301.
  Loaded spindle = Load(303);
  EXPECT_EQ(spindle.rcode, 0);
  Rows_ ids;
  for (const std::string& row : spindle.inherited) ids.push_back(row.substr(0, 3));
  EXPECT_EQ(ids, (Rows_{"324", "321", "322"}));  // nearest ancestor first
}

// code_name and emsg start as "x" so the test can see the server overwrite them. The database
// names the new parameter "P" followed by its id. It stores inuse 0, docprop_kind 1 and mu_id -1.
TEST_F(ResourceParametersTest, NewParameterGetsItsIdAndTheDatabasesCodeName) {
  std::string code_name = "x", emsg = "x";
  int32_t id = -5;
  resources_->Call<&IResources::NewResourceParameter>(305, 32, code_name, emsg, id);
  ASSERT_GT(id, 0);
  const std::string param = std::to_string(id);
  EXPECT_EQ(code_name, "P" + param);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Committed("select parameter_kind || '|' || inuse || '|' || docprop_kind || '|' ||"
                      " mu_id || '|' || code_name from allparameters where param_id = " + param),
            "32|0|1|-1|P" + param);
  // The new row is at once in 305's own list, with -1 as unit and 1 as docprop_kind.
  const Loaded lathe = Load(305);
  EXPECT_EQ(Only(lathe.own, {id}),
            Rows_{param + "|32||-1||||305|0|0|0|0|P" + param + "|||0||0|1|||0|0|0|0|"});

  // Resource 999 does not exist, so the insert breaks a foreign key (ORA-02291). id comes back as
  // -201, emsg starts with the Oracle code, and protocol entry 1125 is written.
  resources_->Call<&IResources::NewResourceParameter>(999, 32, code_name, emsg, id);
  EXPECT_EQ(id, -201);
  EXPECT_EQ(emsg.rfind("ORA-02291", 0), 0u) << emsg;
  EXPECT_TRUE(ProtocolHas("1125. SQL Не могу добавить новый параметр ресурса : ORA-02291"));
}

// Traced row by row. Code 1 inserts a parameter for resource 304 (element 6); element 8, 3,
// becomes both rs_ident_order and show_order, and element 11, "шт", becomes name_suffix. Code 2
// updates 341; element 8, 5, becomes its show_order, element 15, 7, its docprop_kind, and element
// 23, "fp", its docprop_fpath. Code 4 writes a name row for 321 on 304. Code 3 deletes 342 and
// 343.
TEST_F(ResourceParametersTest, SaveAppliesTheFourCodesAndLeavesDeletionsPending) {
  const Variant e;  // an element the code does not read
  const std::vector<Variant> rows = {
      EditorRow({1, e, 31, "Новый", "новый параметр", -1, 304, 1, 3, "NEWCODE", "N=", "шт", 0,
                 "", 1}),
      EditorRow({2, 341, 32, "Изменённый", "d", 310, e, 0, 5, "UPD341", "p", "s", 1, "нет", 0, 7,
                 "o", "q", 1, 2, 3, 4, "dv", "fp"}),
      EditorRow({4, 321, e, e, e, e, 304, 1, 4, e, "pre", "suf", 1, "пусто", 1}),
      EditorRow({9}),  // not an editor's code: skipped
      EditorRow({3, 342}),
      EditorRow({3, 343}),
  };
  // emsg starts as "x" to show that a successful save empties it.
  std::string emsg = "x";
  EXPECT_EQ(Save(rows, emsg), 1);
  EXPECT_EQ(emsg, "");
  // The unit -1 of the inserted row reads back as 0 through coalesce.
  EXPECT_EQ(Committed("select p.parameter_kind || '|' || coalesce(p.mu_id, 0) || '|' || p.name"
                      " || '|' || rp.rs_ident_order || '|' || rp.show_order || '|' ||"
                      " rp.name_suffix from allparameters p join resources_parameters rp"
                      " on rp.param_id = p.param_id where p.code_name = 'NEWCODE'"),
            "31|0|Новый|3|3|шт");
  EXPECT_EQ(Committed("select name || '|' || mu_id || '|' || parameter_kind || '|' ||"
                      " docprop_kind || '|' || docprop_fpath || '|' || rp.show_order"
                      " from allparameters p join resources_parameters rp using (param_id)"
                      " where param_id = 341"),
            "Изменённый|310|32|7|fp|5");
  // The name rows replaced the inherited ones.
  EXPECT_EQ(Committed("select string_agg(param_id || ':' || name_prefix, ',') from"
                      " resources_parameters where rs_id = 304 and native = 0"),
            "321:pre");
  // The deletions are the session's, not yet the database's.
  EXPECT_EQ(Committed("select string_agg(param_id || ':' || inuse, ',' order by param_id)"
                      " from allparameters where param_id in (342, 343)"),
            "342:0,343:2");
  // The new parameter's id may be longer than three digits, so each row is cut at its first '|'.
  // 342 and 343 are already gone from the session's list, while the committed rows above still
  // show them.
  Rows_ ids;
  for (const std::string& row : Load(304).own) ids.push_back(row.substr(0, row.find('|')));
  EXPECT_EQ(Only(ids, {341, 342, 343}), Rows_{"341"});
  // After the commit 342 (inuse 0) is removed from allparameters outright, while 343 (inuse 2)
  // stays with inuse -1.
  Commit();
  EXPECT_EQ(Committed("select string_agg(param_id || ':' || inuse, ',' order by param_id)"
                      " from allparameters where param_id in (342, 343)"),
            "343:-1");
}

// An empty save still answers 1 and leaves the row count of resources_parameters as it was.
TEST_F(ResourceParametersTest, SaveOfNothingAnswersOneAndNameRowsBelowZeroOnlyClear) {
  std::string emsg = "x";
  const std::string before = Committed("select count(*) from resources_parameters");
  EXPECT_EQ(Save({}, emsg), 1);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Committed("select count(*) from resources_parameters"), before);

  const Variant e;
  // A code-4 row with the id -1 only clears resource 305's name rows. Its seeded name row for 321
  // goes, and no row takes its place.
  EXPECT_EQ(Save({EditorRow({4, -1, e, e, e, e, 305, 0, 0, e, e, e, 0, e, 0})}, emsg), 1);
  EXPECT_EQ(Committed("select count(*) from resources_parameters where rs_id = 305"
                      " and native = 0"),
            "0");
}

// The second insert takes PROC, the code name of process parameter 325. The save stops there and
// answers -20020. The first insert is committed and the third never runs.
TEST_F(ResourceParametersTest, SaveStopsAtACodeNameOfAnotherTypeKeepingTheRowsBefore) {
  const Variant e;
  std::string emsg;
  const int32_t rcode =
      Save({EditorRow({1, e, 31, "Первый", e, 310, 305, 0, 0, "FIRSTCODE", e, e, 0, e, 0}),
            EditorRow({1, e, 31, "Второй", e, 310, 305, 0, 0, "PROC", e, e, 0, e, 0}),
            EditorRow({1, e, 31, "Третий", e, 310, 305, 0, 0, "THIRDCODE", e, e, 0, e, 0})},
           emsg);
  EXPECT_EQ(rcode, -20020);
  EXPECT_EQ(emsg.rfind("ORA-20020: same code name of parameter is assigned for other parameter"
                       " type", 0),
            0u)
      << emsg;
  EXPECT_TRUE(ProtocolHas("1114. SQL Не могу сохранить параметры : ORA-20020"));
  EXPECT_EQ(Committed("select string_agg(name, ',' order by name) from allparameters"
                      " where name in ('Первый', 'Второй', 'Третий')"),
            "Первый");

  // An update to a taken code name answers -20021 instead, and the protocol records that code.
  EXPECT_EQ(Save({EditorRow({2, 341, 31, "x", e, e, e, 0, 0, "PROC", e, e, 0, e, 0, e, e, e, e,
                             e, e, e, e, e})},
                 emsg),
            -20021);
  EXPECT_TRUE(ProtocolHas("Код: 20021"));

  // A row of two elements lacks element 2. The answer is -1114 with that text, and the protocol
  // entry ends with "Код: 0".
  EXPECT_EQ(Save({EditorRow({1, e})}, emsg), -1114);  // a row too short
  EXPECT_EQ(emsg, "The row has no element 2");
  EXPECT_TRUE(
      ProtocolHas("1114. SQL Не могу сохранить параметры : The row has no element 2Код: 0"));
}

// An empty CallFailure answer means the call was accepted. Ten thousand rows of 24 empty variants
// are accepted, while a single row of 25 elements in the last place makes the call fail with
// MARSHAL.
TEST_F(ResourceParametersTest, SaveReadsTenThousandRowsOfTwentyFourAndRefusesMore) {
  std::vector<Variant> rows(10000, Variant::VariantArray(std::vector<Variant>(24)));
  EXPECT_EQ(CallFailure("SaveParameters", 0, Variant::VariantArray(rows)), "");
  rows.back() = Variant::VariantArray(std::vector<Variant>(25));
  EXPECT_EQ(CallFailure("SaveParameters", 0, Variant::VariantArray(rows)), "MARSHAL");
}

TEST_F(ResourceParametersTest, PermittedValuesLiveUnderTheParametersHeadEntry) {
  // The head entry of 322's permitted values: vocab 908, parent 0, named by the parameter's id.
  // coalesce turns "no such entry" into an empty string.
  const auto head = [] {
    return Committed("select coalesce(string_agg(value_id || ':' || value, ','), '') from vocabs"
                     " where vocab_id = 908 and parent = 0 and name = '322'");
  };
  int32_t first = -5;
  // The first value also creates the head entry, but neither is committed yet, and the rollback
  // drops both.
  resources_->Call<&IResources::AddCanValue>(322, first);
  ASSERT_GT(first, 0);
  EXPECT_EQ(head(), "");  // pending
  Rollback();

  // Two values under one head. The second id is larger than the first, which is checked before
  // either is used.
  resources_->Call<&IResources::AddCanValue>(322, first);
  int32_t second = -5;
  resources_->Call<&IResources::AddCanValue>(322, second);
  ASSERT_GT(second, first);
  int32_t rcode = -5;
  // The four strings are stored joined by ';', giving "7;1;10;" with an empty last part, in the
  // same form as the seeded "5;1;10;0".
  resources_->Call<&IResources::UpdateCanValue>(second, "7", "1", "10", "", rcode);
  EXPECT_EQ(rcode, 0);
  Commit();
  // The head entry's value is the parameter's name, Вес. The first value, never updated, has a
  // null value, shown as "~".
  const std::string head_row = head();
  ASSERT_NE(head_row, "");
  const std::string head_id = head_row.substr(0, head_row.find(':'));
  EXPECT_EQ(head_row, head_id + ":Вес");
  EXPECT_EQ(Committed("select string_agg(value_id || ':' || coalesce(value, '~'), ','"
                      " order by value_id) from vocabs where parent = " + head_id),
            std::to_string(first) + ":~," + std::to_string(second) + ":7;1;10;");
  // 322's ninth column now holds the head entry's id, where the test on loading found 0.
  const std::string weight = Only(Load(301).own, {322}).at(0);
  EXPECT_EQ(weight.rfind("322|31|Размеры|0||Вес||301|" + head_id + "|", 0), 0u) << weight;

  // The head stays while any value remains under it. Deleting the last value removes the head too.
  resources_->Call<&IResources::DeleteCanValue>(first, rcode);
  EXPECT_EQ(rcode, 0);
  Commit();
  EXPECT_EQ(head(), head_row);  // a value is left under it
  resources_->Call<&IResources::DeleteCanValue>(second, rcode);
  Commit();
  EXPECT_EQ(head(), "");
}

}  // namespace
}  // namespace talvex::directory::testing
