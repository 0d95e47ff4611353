// Calculation functions of document kinds, the call stack that runs them, the computed view
// property and temporary calculated values, over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/calc_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
namespace calc = testing::calc;

class CalcStackTest : public testing::CalcDocumentsTest {
 protected:
  struct Managed {
    int32_t result = -5, return_code = -5;
    std::string responce = "x";
    Variant list;
  };
  Managed Manage(int32_t command, int32_t session_num = -1) {
    Managed m;
    kernel_->Call<&IKernel::DocFCalcStackManage>(command, m.responce, m.return_code, m.list,
                                                 session_num, m.result);
    return m;
  }
  int32_t Add(const std::string& function, int32_t document_id, int32_t docprop_id) {
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFCalcStackAdd>(function, document_id, docprop_id, res);
    return res;
  }
  // The stack `back` stacks before the next one the package would hand out, in the package
  // state of "Kernel".
  static std::string StackState(int back) {
    return "compat.package_state_get('docf_calc_call_stack_cover', 'calls:' ||"
           " (compat.package_state_get('docf_calc_call_stack_cover', 'next_stack')::integer - " +
           std::to_string(back) + "))";
  }
  std::string Audit(const std::string& action, const std::string& object) {
    return Run("select count(*) from user_log_events where action_name = '" + action +
               "' and object_name = '" + object + "'");
  }
};

TEST_F(CalcStackTest, FunctionsOfAKindAndOfEveryKindBelowItWithScriptsCutAtTheBar) {
  struct Case {
    int32_t dockind_id;
    std::vector<std::string> rows;
  };
  const std::string total = "Итог|37001|37101|calc_total|19", sum = "Сумма|37002|37102|calc_sum|19",
                    deep = "Глубже|37003|37107|calc_deep|19";
  for (const Case& c : {Case{calc::kTop, {total, sum, deep}}, Case{calc::kMiddle, {sum, deep}},
                        Case{calc::kLeaf, {deep}},
                        Case{calc::kOther, {"Чужой|37004|37105|calc_other|19"}},
                        Case{37999, {}}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocFCalcGetFunctionList>(c.dockind_id, list, res);
    EXPECT_EQ(res, 0) << c.dockind_id;
    EXPECT_EQ(TableRows(list), c.rows) << c.dockind_id;
  }
}

TEST_F(CalcStackTest, AddingBeforeAStackIsCreatedFails) {
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), -201);
  EXPECT_TRUE(ProtocolHas(
      "Error during DocFCalcStackAdd(...) [ошибка при добавлении функции calc_sum в стек "
      "вызовов] : pkgDocfCalcCallStackCover not created"));
}

TEST_F(CalcStackTest, CommandsThatNeedAStackFailWithoutOneAndOthersDoNothing) {
  struct Case {
    int32_t command, result;
  };
  for (const Case& c : {Case{2, -201}, Case{3, -201}, Case{4, -201}, Case{5, -201}, Case{0, 0},
                        Case{9, 0}}) {
    const Managed m = Manage(c.command);
    EXPECT_EQ(m.result, c.result) << c.command;
    EXPECT_EQ(m.return_code, 0) << c.command;
    EXPECT_EQ(m.responce, "") << c.command;
    if (c.result != 0) {
      EXPECT_TRUE(ProtocolHas("Error during DocFCalcStackManage(" + std::to_string(c.command) +
                              ") : pkgDocfCalcCallStackCover not created"))
          << c.command;
    }
  }
}

TEST_F(CalcStackTest, CreatedStackRunsItsCallsLogsThemAndIsFreed) {
  const Managed created = Manage(1);
  EXPECT_EQ(created.result, 0);
  EXPECT_EQ(created.return_code, 0);
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), 0);
  EXPECT_EQ(Add("calc_total", calc::kTarget, calc::kTotal), 0);

  const std::vector<std::string> rows = {"calc_sum(37201,37102)|null||0|[37201|37102]|[]",
                                         "calc_total(37202,37101)|null||0|[37202|37101]|[]"};
  const Managed run = Manage(2);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.return_code, 0);
  EXPECT_EQ(run.responce, "");
  EXPECT_EQ(TableRows(run.list), rows);
  EXPECT_TRUE(ProtocolHas("Start Запуск функций"));
  EXPECT_TRUE(ProtocolHas("Обработано"));
  kernel_->Call<&IKernel::Commit>();  // the audit rows are written on the stack's session
  EXPECT_EQ(Run("select count(*) from user_log_events where action_name = 'Запуск функций'"
                " and object_name like 'stack=%' and sid is not null"),
            "1");
  EXPECT_EQ(Audit("Выполнение функции", "calc_sum(37201,37102):null::0"), "1");
  EXPECT_EQ(Run("select document_id from user_log_events where action_name ="
                " 'Выполнение функции' and object_name = 'calc_total(37202,37101):null::0'"),
            "37202");

  const Managed log = Manage(4);
  EXPECT_EQ(log.result, 0);
  EXPECT_EQ(log.return_code, 0);
  EXPECT_EQ(TableRows(log.list), rows);

  const Managed to_protocol = Manage(5);
  EXPECT_EQ(to_protocol.result, 0);
  EXPECT_EQ(TableRows(to_protocol.list), rows);
  EXPECT_TRUE(ProtocolHas("Results of execute pkgDocfCalcCallStackCover.Log("));
  EXPECT_TRUE(ProtocolHas("[F-0]: calc_sum(37201,37102) ORA_ERR_MESS=null, USER_MESS=[empty],"
                          " RETURN_CODE=0 REFRESH_PATH=37201.37102 ERR_PROP_LIST=[empty]"));
  EXPECT_TRUE(ProtocolHas("[F-1]: calc_total(37202,37101) ORA_ERR_MESS=null"));

  const Managed freed = Manage(3);
  EXPECT_EQ(freed.result, 0);
  EXPECT_EQ(freed.return_code, 0);
  EXPECT_TRUE(Holds("Kernel", StackState(1) + " is null"));
  EXPECT_EQ(Manage(4).result, -201);
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), -201);
}

TEST_F(CalcStackTest, ASecondCreateFreesTheOpenStack) {
  EXPECT_EQ(Manage(1).result, 0);
  EXPECT_TRUE(Holds("Kernel", StackState(1) + " is not null"));
  EXPECT_EQ(Manage(1).result, 0);
  EXPECT_TRUE(Holds("Kernel", StackState(2) + " is null"));  // the first one
  EXPECT_TRUE(Holds("Kernel", StackState(1) + " is not null"));
  EXPECT_EQ(Manage(3).result, 0);
}

TEST_F(CalcStackTest, ViewFieldReadsThePropertyAtTheLevelOfReferences) {
  struct Case {
    int32_t level;
    std::vector<std::string> rows;
  };
  // Past the end of the references there is no value, however deep the level.
  for (const Case& c : {Case{0, {"своё||"}}, Case{1, {"чужое|верх|"}}, Case{2, {}},
                        Case{2147483647, {}}, Case{-5, {"своё||"}}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocfCalcView>(calc::kCard, calc::kValue, c.level, list, res);
    EXPECT_EQ(res, 0) << c.level;
    EXPECT_EQ(TableRows(list), c.rows) << c.level;
  }
}

// References that go round in a loop: a level within the property's references is walked, one
// past them is refused at once instead of walked round the loop.
TEST_F(CalcStackTest, ViewFieldRefusesALevelPastTheReferencesOfALoop) {
  Run("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
      " (37291, 37110, 37292), (37292, 37110, 37291)");
  struct Case {
    int32_t document, level, res;
  };
  // kCard's reference and the loop's two, at least.
  const int32_t refs =
      std::stoi(Run("select count(*) from doc_references where docpropsource_id = 37110"));
  ASSERT_GE(refs, 3);
  for (const Case& c :
       {Case{37291, refs, 0}, Case{37292, refs + 1, -201}, Case{37291, 2147483647, -201}}) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocfCalcView>(c.document, calc::kValue, c.level, list, res);
    EXPECT_EQ(res, c.res) << c.level;
  }
  EXPECT_TRUE(ProtocolHas("784. SQL ошибка при вычислении иностранного поля(frgn) : ORA-20031:"
                          " level 2147483647 is past the references of property 37110"));
  Run("delete from doc_references where docsource_id in (37291, 37292)");
}

TEST_F(CalcStackTest, DeletingCalculatedValuesRemovesOnlyTheirRepeatAndCommits) {
  int32_t res = -5;
  kernel_->Call<&IKernel::DocFDeleteCalcValues>(calc::kCard, -1, res);
  EXPECT_EQ(res, 0);
  // Read by another session: only a committed deletion shows there.
  EXPECT_EQ(Run("select string_agg(repeat || ':' || doc_prop_value, ',' order by docprop_id)"
                " from doc_properties where document_id = 37201"),
            "0:своё,0:второе");
}

TEST_F(CalcStackTest, UnregisteredClientIsRefused) {
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  int32_t res = 0;
  stranger->Call<&IKernel::DocFCalcStackAdd>(std::string("f"), 1, 2, res);
  EXPECT_EQ(res, -202);
  std::string responce;
  int32_t return_code = 0;
  Variant list;
  stranger->Call<&IKernel::DocFCalcStackManage>(1, responce, return_code, list, -1, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
