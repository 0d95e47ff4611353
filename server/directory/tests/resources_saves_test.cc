// The three-list saves of processes, process parameters, resource-group parameters and
// resource groups through the resources object, over IIOP.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/directory/tests/process_model_fixture.h"

namespace talvex::directory::testing {
namespace {

using core::akInteger;
using core::akString;
using remote::IResources;
using Rows_ = std::vector<std::string>;

// Rows of the lists, by position.
Variant InsertedProcesses(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Six columns in row order: zone, execution order, description, notes, intype, outtype. {401, 4,
  // "Отливка", "новая", 1, 1} reads back through ProcessesOf(401) as "id:4:Отливка:новая:1:1".
  return Packed({akInteger, akInteger, akString, akString, akInteger, akInteger}, rows);
}
Variant ModifiedProcesses(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Process id, description, notes, intype, outtype. The execution order is not part of the row,
  // so 412 keeps order 2.
  return Packed({akInteger, akString, akString, akInteger, akInteger}, rows);
}
Variant InsertedParameters(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Owner id (a process or a group), name, description, unit id, an integer, code name.
  return Packed({akInteger, akString, akString, akInteger, akInteger, akString}, rows);
}
Variant ModifiedParameters(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Parameter id, name, description, unit id, code name.
  return Packed({akInteger, akString, akString, akInteger, akString}, rows);
}
Variant ModifiedGroups(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Group id and its new description.
  return Packed({akInteger, akString}, rows);
}

class ResourceSavesTest : public ProcessModelTest {
 protected:
  // SaveProcesses takes inserted, deleted, modified, while the two parameter saves take inserted,
  // modified, deleted; the wrappers keep each server order. Each answer starts at -5.
  int32_t SaveProcesses(const Variant& inserted, const Variant& deleted, const Variant& modified) {
    int32_t res = -5;
    resources_->Call<&IResources::SaveProcesses>(inserted, deleted, modified, res);
    return res;
  }
  int32_t SaveProcParams(const Variant& inserted, const Variant& modified, const Variant& deleted) {
    int32_t res = -5;
    resources_->Call<&IResources::SaveProcParams>(inserted, modified, deleted, res);
    return res;
  }
  int32_t SaveResParams(const Variant& inserted, const Variant& modified, const Variant& deleted) {
    int32_t res = -5;
    resources_->Call<&IResources::SaveResParams>(inserted, modified, deleted, res);
    return res;
  }
  // Groups are only deleted or renamed; this save has no inserted list.
  int32_t SaveResources(const Variant& deleted, const Variant& modified) {
    int32_t res = -5;
    resources_->Call<&IResources::SaveResources>(deleted, modified, res);
    return res;
  }
  // One line per process of the zone, ordered by execution order and then by id. The expected
  // strings show the lines joined by commas. A null note reads as "~" and a null intype or outtype
  // as -1.
  static std::string ProcessesOf(int zone) {
    return Committed("select process_id || ':' || execution_order || ':' || process_descr ||"
                     " ':' || coalesce(process_notes, '~') || ':' || coalesce(intype, -1) || ':'"
                     " || coalesce(outtype, -1) from processes where zone_id = " +
                     std::to_string(zone) + " order by execution_order, process_id");
  }
  // An empty string when the parameter no longer exists.
  static std::string Parameter(int id) {
    return Committed("select name || ':' || coalesce(descr, '~') || ':' || coalesce(mu_id, 0) ||"
                     " ':' || code_name || ':' || inuse from allparameters where param_id = " +
                     std::to_string(id));
  }
};

// The second insert names zone 9999, which does not exist. It fails on a foreign key and the save
// answers -8881, yet the first insert, the deletion of 411 and the change to 412 are all applied.
TEST_F(ResourceSavesTest, ProcessesAreDeletedInsertedAndModifiedGoingOnAfterAFailingRow) {
  const int32_t res =
      SaveProcesses(InsertedProcesses({{401, 4, "Отливка", "новая", 1, 1},
                                       {9999, 1, "Без зоны", "", 0, 0}}),
                    Ids({411}), ModifiedProcesses({{412, "Заливка форм", "в формы", 5, 6}}));
  EXPECT_EQ(res, -8881);
  EXPECT_TRUE(ProtocolHas(
      "Ошибка при сохранении технологической операции. Ошибка вставки : ORA-02291"));
  // The new process's id is read from the database, because the server chose it.
  const std::string inserted = Committed("select process_id::text from processes"
                                         " where process_descr = 'Отливка'");
  EXPECT_EQ(ProcessesOf(401), "412:2:Заливка форм:в формы:5:6,413:3:Охлаждение:~:-1:-1," +
                                  inserted + ":4:Отливка:новая:1:1");
  // 411 with its own parameters and roles; its groups go too, their parameters stay.
  EXPECT_EQ(Committed("select param_id::text from allparameters where param_id < 4300"
                      " order by param_id"),
            "4201");
  // Deleting 411 removed every role row.
  EXPECT_EQ(Committed("select count(*)::text from roles_process"), "0");
  EXPECT_EQ(Committed("select pg_id::text from process_groupresources"), "-421");
}

// The deleted list starts with -401. The save answers -20001 before any row is applied, the insert
// and the change to 412 included, and no protocol entry is written.
TEST_F(ResourceSavesTest, ARefusedDeletionFirstEndsSaveProcessesWithNoOtherRowApplied) {
  const std::string before = ProcessesOf(401) + "/" + ProcessesOf(402);
  EXPECT_EQ(SaveProcesses(InsertedProcesses({{401, 4, "Отливка", "", 1, 1}}), Ids({-401, 414}),
                          ModifiedProcesses({{412, "Заливка форм", "", 5, 6}})),
            -20001);
  EXPECT_EQ(ProcessesOf(401) + "/" + ProcessesOf(402), before);
  EXPECT_FALSE(ProtocolHas("технологической операции"));
}

// The inserted code name RESCODE is taken by a resource parameter, so the save answers -20020. The
// change to 4101 and the deletion of 4102 still go through.
TEST_F(ResourceSavesTest, ProcessParametersGive20020ForACodeNameTakenWhileTheOtherRowsRun) {
  EXPECT_EQ(SaveProcParams(InsertedParameters({{411, "Новый", "d", 410, 5, "RESCODE"}}),
                           ModifiedParameters({{4101, "Температура металла", "", 410, "TEMP2"}}),
                           Ids({4102})),
            -20020);
  EXPECT_TRUE(ProtocolHas("Ошибка при сохранении параметров тенологической операции. Ошибка"
                          " вставки : ORA-20020: same code name of parameter is assigned for"
                          " other parameter type"));
  EXPECT_EQ(Committed("select count(*)::text from allparameters where name = 'Новый'"), "0");
  EXPECT_EQ(Parameter(4101), "Температура металла:~:410:TEMP2:0");
  EXPECT_EQ(Parameter(4102), "");

  // An empty packed list, sent where a save has nothing to do.
  const Variant none = Ids({});
  EXPECT_EQ(SaveProcParams(InsertedParameters({{411, "Давление", "", 410, 4, "PRESS"}}), none,
                           none),
            0);
  Variant list;
  int32_t rcode = -5;
  // 411 now has three parameters, and the new one is the third row. The substr drops the id the
  // server chose.
  resources_->Call<&IResources::LoadParametersPP>(411, list, rcode);
  ASSERT_EQ(rcode, 3);
  const std::string pressure = Rows(list)[2];
  EXPECT_EQ(pressure.substr(pressure.find('|')), "|410|градус|Давление||0|4|0|4|PRESS");

  // A modified row whose code name a resource parameter has.
  EXPECT_EQ(SaveProcParams(none, ModifiedParameters({{4103, "Время", "", 410, "RESCODE"}}), none),
            -20020);
  EXPECT_TRUE(ProtocolHas("тенологической операции. Ошибка модифицирования : ORA-20020"));
  EXPECT_EQ(Parameter(4103), "Время:~:410:TIME:1");
}

// One parameter is inserted into group 421 while 4201 is renamed. LoadResParams then returns both
// rows, ordered so that 4201, with order 1, comes before the new one with 2.
TEST_F(ResourceSavesTest, GroupParametersAreInsertedModifiedAndDeleted) {
  const Variant none = Ids({});
  EXPECT_EQ(SaveResParams(InsertedParameters({{421, "Напряжение", "", 410, 2, "VOLT"}}),
                          ModifiedParameters({{4201, "Мощность печи", "кВт", 410, "POWER"}}), none),
            0);
  Variant data;
  int32_t res = -5;
  resources_->Call<&IResources::LoadResParams>(421, data, res);
  EXPECT_EQ(res, 2);
  Rows_ names;
  for (const std::string& row : Rows(data)) names.push_back(row.substr(row.find('|') + 1));
  EXPECT_EQ(names, (Rows_{"410|градус|Мощность печи|кВт|0|1|0|4|POWER",
                          "410|градус|Напряжение||0|2|0|4|VOLT"}));

  // Deleting 4201 removes it from allparameters altogether.
  EXPECT_EQ(SaveResParams(none, none, Ids({4201})), 0);
  EXPECT_EQ(Parameter(4201), "");
  // TEMP is a process parameter's code name.
  EXPECT_EQ(SaveResParams(InsertedParameters({{421, "Температура", "", 410, 3, "TEMP"}}), none,
                          none),
            -20020);
  // The insert is refused with -20020, and the protocol entry names the insertion.
  EXPECT_TRUE(ProtocolHas("Ошибка сохранения параметров ресурсов. Ошибка вставки : ORA-20020"));
}

TEST_F(ResourceSavesTest, GroupsAreDeletedKeepingTheirParametersAndRenamed) {
  // Deleting group 421 leaves a -421 row behind, and its parameter 4201 stays with inuse -1.
  EXPECT_EQ(SaveResources(Ids({421}), ModifiedGroups({{422, "Ковши литейные"}})), 0);
  EXPECT_EQ(Committed("select pg_id || ':' || descr from process_groupresources"
                      " order by pg_id"),
            "-421:Краны,422:Ковши литейные");
  EXPECT_EQ(Parameter(4201), "Мощность:~:410:POWER:-1");

  // A negative id first in the deleted list answers -20001. The rename of 422 is not applied
  // either, and no protocol entry is written.
  EXPECT_EQ(SaveResources(Ids({-421, 422}), ModifiedGroups({{422, "Ковши"}})), -20001);
  EXPECT_EQ(Committed("select pg_id || ':' || descr from process_groupresources"
                      " order by pg_id"),
            "-421:Краны,422:Ковши литейные");
  EXPECT_FALSE(ProtocolHas("групп ресурсов. Ошибка"));

  // A row that cannot be read: its entry ends with the error's number, 0 for none.
  EXPECT_EQ(SaveResources(Ids({}), Packed({akString}, {{"422"}})), -8888);
  // The protocol file is read line by line, because the message and the ending " код возврата: 0"
  // must be found on the same entry.
  bool found = false;
  for (const std::string& line :
       kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), usernum_))) {
    if (line.find("Ошибка сохранения модификаций групп ресурсов. Ошибка модифицирования : ") !=
            std::string::npos &&
        line.ends_with(" код возврата: 0")) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// A second session locks group 421 with select for update. Renaming 421 answers -541, yet 422's
// rename is committed, and no protocol entry is written.
TEST_F(ResourceSavesTest, AGroupRenameAnotherSessionHoldsAnswers541WithoutAnEntry) {
  db::Session holder;
  holder.LogOn(talvex::testing::ServerRole(), "", server_.Conninfo());
  db::Query hold(&holder);
  hold.SetSQL("select pg_id from process_groupresources where pg_id = 421 for update");
  hold.Execute();
  EXPECT_EQ(SaveResources(Ids({}), ModifiedGroups({{421, "Занятая"}, {422, "Свободная"}})), -541);
  holder.Rollback();
  EXPECT_EQ(Committed("select pg_id || ':' || descr from process_groupresources"
                      " where pg_id > 0 order by pg_id"),
            "421:Печи,422:Свободная");
  EXPECT_FALSE(ProtocolHas("Ошибка модифицирования"));
}

// Each save with three (two) packed lists of no rows changes nothing and answers 0; with a
// list that is no packed table among lists of rows, it answers its failure, writes its entry
// and applies none of them.
TEST_F(ResourceSavesTest, EmptyListsSaveNothingAndAListThatIsNoTableFailsBeforeAnyRow) {
  // Row counts and aggregates of the three tables. Any insert, deletion or change in them alters
  // this string.
  const auto state = [] {
    return Committed("select count(*) || ':' || sum(coalesce(execution_order, 0)) from processes") +
           "/" + Committed("select count(*) || ':' || max(name) from allparameters") + "/" +
           Committed("select count(*) || ':' || max(descr) from process_groupresources");
  };
  const Variant none = Ids({});
  // A default Variant, which is no packed table.
  const Variant empty;
  struct Case {
    const char* what;
    std::function<int32_t()> nothing;             // every list without rows
    std::function<int32_t(const Variant&)> save;  // lists of rows and, in one place, `v`
    int32_t failure;
    const char* entry;
  };
  const std::vector<Case> cases = {
      {"SaveProcesses", [&] { return SaveProcesses(none, none, none); },
       [&](const Variant& v) {
         return SaveProcesses(InsertedProcesses({{401, 9, "Отливка", "", 0, 0}}), Ids({413}), v);
       },
       -8881, "Сбой в процедуре сохранения технологических операций : "},
      {"SaveProcParams", [&] { return SaveProcParams(none, none, none); },
       [&](const Variant& v) {
         return SaveProcParams(InsertedParameters({{411, "Новый", "", 410, 9, "NEWP"}}), v,
                               Ids({4102}));
       },
       -8885, "Сбой в процедуре сохранения параметров технологической операции : "},
      {"SaveResParams", [&] { return SaveResParams(none, none, none); },
       [&](const Variant& v) {
         return SaveResParams(v, ModifiedParameters({{4201, "Иная", "", 410, "POWER"}}),
                              Ids({4201}));
       },
       -88811, "Сбой в процедуре сохранения параметров ресурсов. : "},
      {"SaveResources", [&] { return SaveResources(none, none); },
       [&](const Variant& v) { return SaveResources(Ids({421}), v); }, -8888,
       "Сбой в процедуре сохранения модификаций групп ресурсов. : "},
  };
  const std::string before = state();
  // For each save: with empty lists it answers 0. With `empty` in one place and rows in the other
  // lists, it answers its own failure code, writes its entry and leaves all three tables as they
  // were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.nothing(), 0);
    EXPECT_EQ(c.save(empty), c.failure);
    EXPECT_TRUE(ProtocolHas(c.entry));
    EXPECT_EQ(state(), before);
  }
}

}  // namespace
}  // namespace talvex::directory::testing
